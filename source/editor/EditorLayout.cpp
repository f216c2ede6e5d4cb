/*
 * Computes the editor's rectangles from the height alone. The plate is sized first, and the side
 * glyphs and lower controls are then placed from its edges and centre.
 */
#include "editor/EditorLayout.h"

namespace veldrin
{

EditorLayout EditorLayout::forHeight (int h)
{
    EditorLayout l;
    // The plate stops growing at height 574, where it is 440 wide. At 520 it is 386 wide with its
    // left edge at 187.
    const float size = (float) (juce::jmin (h, 574) - 134);
    l.plate = { ((float) designWidth - size) * 0.5f, 52.0f, size, size };

    // Midpoints of the margins beside the plate: 93 and 666 at height 520.
    const int lc = (int) l.plate.getX() / 2;
    const int rc = (int) (l.plate.getX() + size + ((float) designWidth - (l.plate.getX() + size)) * 0.5f);
    const int cy = (int) (size * 0.5f + 52.0f);

    l.worldGlyph   = { lc - 74, cy - 105, 136, 74 };
    l.spaceGlyph   = { lc - 74, cy - 29, 136, 74 };
    l.levelGlyph   = { lc - 54, cy + 53, 96, 62 };
    l.pulseGlyph   = { rc - 62, cy - 143, 136, 74 };
    l.layerGlyph   = { rc - 42, cy - 61, 96, 62 };
    l.tuneGlyph    = { rc - 42, cy + 15, 96, 62 };
    l.harmonyGlyph = { rc - 42, cy + 91, 96, 62 };
    l.panels       = { 0, 0, designWidth, h };
    l.wavePicker   = { 272, (int) (52.0f + size) + 14, 216, 26 };
    l.worldSlot    = { 320, 12, 416, 30 };
    l.browser      = { designWidth, 0, browserWidth, h };
    l.tiltGlyph    = { l.wavePicker.getX() - 174, l.wavePicker.getY() - 16, 150, 58 };
    l.keysGlyph    = { l.wavePicker.getRight() + 24, l.wavePicker.getY() - 6, 150, 38 };
    return l;
}

} // namespace veldrin
