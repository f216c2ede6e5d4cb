#pragma once

#include <juce_graphics/juce_graphics.h>

/** Small text that stays readable at every scale of the window: its capitals never fewer device
    pixels high than a minimum, white text never dimmer than a minimum contrast against what it
    lies on, and a label that grew to stay readable made to fit its box by closing up its letter
    spacing (and at most narrowing it a little) rather than being cut. */
namespace veldrin::legible
{

/** Capital letters are at least this many device pixels high, at any scale: as high as those of
    the window's ordinary 10-px text at its own size (Nimbus Sans, the face used on Linux, draws
    them 5.3 px high there), so no text is ever smaller on screen than that. */
inline constexpr float minCapPixels = 5.25f;
/** Text is at least this much brighter than its background (the contrast ratio of the web's
    accessibility guidelines for ordinary text, level AA). */
inline constexpr double minContrast = 4.5;
/** A label that does not fit is narrowed to no less than this before it is cut. */
inline constexpr float minHorizontalScale = 0.88f;

/** The backgrounds text lies on: the window, and the pop-over panels' card. */
inline const juce::Colour window { 0xFF0B0B0Bu }, card { 0xFF141414u };

/** The height of the window face's capitals as a share of a font's height (measured once). */
float capRatio();
/** Device pixels per design pixel where this context draws now (the window's scale, the
    screen's, a snapshot's). */
float deviceScale (const juce::Graphics&);
/** The font height (in design pixels) for text designed at `nominal`: that, or larger where its
    capitals would come out smaller than the minimum at this scale. */
float height (float nominal, float deviceScale);

/** The window's font for text designed at `nominal` height with this extra kerning, at this
    scale; when `text` is given, fitted into `width` (each line of it). */
juce::Font font (float nominal, float kerning, float deviceScale, const juce::String& text = {}, float width = 0.0f);
/** The same for where g draws now. */
juce::Font font (const juce::Graphics& g, float nominal, float kerning, const juce::String& text = {}, float width = 0.0f);
/** The font with its letter spacing closed up (and, if that is not enough, narrowed down to
    minHorizontalScale) until its widest line of `text` fits `width`. */
juce::Font fitted (juce::Font, const juce::String& text, float width);

/** The contrast ratio of two opaque colours (1 … 21). */
double contrast (juce::Colour a, juce::Colour b);
/** The least alpha of white over this opaque background that reaches minContrast. */
float minAlphaOn (juce::Colour background);
/** White at this alpha, or at the least alpha that is readable on the background. */
juce::Colour white (float alpha, juce::Colour background = window);

} // namespace veldrin::legible
