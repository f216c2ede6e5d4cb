#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veldrin
{

/** Where everything of the editor sits, in its 760-wide design coordinates, for a given height. */
struct EditorLayout
{
    static constexpr int designWidth = 760, designHeight = 520, browserWidth = 250;
    static constexpr int widthWithBrowser = designWidth + browserWidth;

    juce::Rectangle<float> plate;
    juce::Rectangle<int> worldGlyph, spaceGlyph, levelGlyph, pulseGlyph, layerGlyph, tuneGlyph, harmonyGlyph;
    juce::Rectangle<int> panels, wavePicker, worldSlot, browser, tiltGlyph, keysGlyph;

    static EditorLayout forHeight (int height);
};

} // namespace veldrin
