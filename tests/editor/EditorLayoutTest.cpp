/*
 * Checks the rectangles computed for a given window height: all of them at 520, then the plate and
 * its neighbours at other heights. The checked plates are as wide as the height less 134, up to
 * 440, and centred in a width of 760: 520 gives 386, with (760 - 386) / 2 = 187 on the left.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

TEST (EditorLayout, BoundsAtTheDesignHeight)
{
    const auto l = veldrin::EditorLayout::forHeight (520);
    EXPECT_EQ (l.plate, juce::Rectangle<float> (187.0f, 52.0f, 386.0f, 386.0f));

    using R = juce::Rectangle<int>;
    // Each row carries a name, so a failure tells which rectangle is wrong.
    const struct { const char* name; R actual, expected; } table[] = {
        { "worldGlyph", l.worldGlyph, { 19, 140, 136, 74 } },
        { "spaceGlyph", l.spaceGlyph, { 19, 216, 136, 74 } },
        { "levelGlyph", l.levelGlyph, { 39, 298, 96, 62 } },
        { "pulseGlyph", l.pulseGlyph, { 604, 102, 136, 74 } },
        { "layerGlyph", l.layerGlyph, { 624, 184, 96, 62 } },
        { "tuneGlyph", l.tuneGlyph, { 624, 260, 96, 62 } },
        { "harmonyGlyph", l.harmonyGlyph, { 624, 336, 96, 62 } },
        { "panels", l.panels, { 0, 0, 760, 520 } },
        { "wavePicker", l.wavePicker, { 272, 452, 216, 26 } },
        { "worldSlot", l.worldSlot, { 320, 12, 416, 30 } },
        { "browser", l.browser, { 760, 0, 250, 520 } },
        { "tiltGlyph", l.tiltGlyph, { 98, 436, 150, 58 } },
        { "keysGlyph", l.keysGlyph, { 512, 446, 150, 38 } },
    };
    for (const auto& row : table)
        EXPECT_EQ (row.actual, row.expected) << row.name;
}

TEST (EditorLayout, PlateStopsGrowingAboveHeight574)
{
    // Without the limit this would be 566.
    EXPECT_EQ (veldrin::EditorLayout::forHeight (700).plate.getWidth(), 440.0f);
    EXPECT_EQ (veldrin::EditorLayout::forHeight (574).plate.getWidth(), 440.0f);
    const auto small = veldrin::EditorLayout::forHeight (400);
    EXPECT_EQ (small.plate, juce::Rectangle<float> (247.0f, 52.0f, 266.0f, 266.0f));
    // The picker stays 14 px below the plate: 332 here, 452 at height 520.
    EXPECT_EQ (small.wavePicker.getY(), 52 + 266 + 14);
    EXPECT_EQ (small.browser.getHeight(), 400);
}
