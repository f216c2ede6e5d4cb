#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing the pop-over panels share: the veil and card, the close cross, small kerned captions,
    the thin slider. */
namespace veldrin::panelPainting
{

/** Caption text: the panel face at height 10 with 0.22 extra kerning. */
juce::Font captionFont();
/** List text (scale names): height 13, no extra kerning. */
juce::Font listFont();

/** White at a 0…1 alpha, or at a byte alpha. */
juce::Colour white (float alpha);
juce::Colour whiteByte (int alpha);

/** Fills the whole panel with the veil, then the card with its outline. */
void backdrop (juce::Graphics&, juce::Rectangle<int> panel, juce::Rectangle<int> card);

/** The panel's title at the card's top left. */
void title (juce::Graphics&, juce::Rectangle<int> card, const juce::String& text);

/** The close cross: both diagonals of the box inset by 9 px. */
void closeCross (juce::Graphics&, juce::Rectangle<int> box, bool hovered);

/** Caption text in white at the given alpha (no dimmer than is readable on the card), at a
    readable size for the scale it is drawn at, fitted to its area (an ellipsis only when even
    that is not enough). */
void caption (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
              juce::Justification, float alpha);

/** A line of list text (a scale's name) in the list font, set up the same way; the colour
    stays set for what is drawn beside it. */
void listText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float alpha);

/** The small line at the foot of the card. */
void footNote (juce::Graphics&, juce::Rectangle<int> card, const juce::String& text);

/** A thin slider track with its filled part and knob for a 0…1 value. */
void slider (juce::Graphics&, juce::Rectangle<int> track, float value);

/** 0…1 position of x along a track, clamped. */
float fractionAlong (juce::Rectangle<int> track, int x);

} // namespace veldrin::panelPainting
