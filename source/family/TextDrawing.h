#pragma once

#include <juce_graphics/juce_graphics.h>

namespace family
{

/*  Text as the window draws it, in the graphics context's current font and colour: the same
    arguments and layout as juce::Graphics::drawText and drawFittedText, and the same pixels on
    JUCE 7 and JUCE 8.

    JUCE 7's software renderer fills a glyph from its cached edge table with the coverage raised for
    light colours: by 1 + 1.6 (brightness - 0.5) for colours brighter than half, so white text on
    the dark window is drawn bolder than its outline's bare coverage. JUCE 8 dropped that step, and
    its text came out thinner and paler. On JUCE 8 these functions lay the text out as the framework
    does and fill each glyph as JUCE 7's renderer did; on JUCE 7 they are the framework's own calls. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipsesIfTooBig);
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
               juce::Justification justification, bool useEllipsesIfTooBig);
void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumLines, float minimumHorizontalScale);

/** Fills laid-out glyphs, moved by `origin`, as JUCE 7's software renderer fills cached glyphs:
    each glyph's edge table made at its device height, its coverage raised for a light colour, its
    baseline on a whole pixel row. False, drawing nothing, where the context is not the software
    renderer's or is rotated. What drawText does on JUCE 8, callable on both versions for the tests. */
bool drawAsCachedGlyphs (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Point<float> origin);

} // namespace family
