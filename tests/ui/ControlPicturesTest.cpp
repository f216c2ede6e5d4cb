// Renders every drawn control in a few states to PNG files beside the test binary
// (control-pictures/), for looking at; the checks are the probes in the other tests.
#include "editor/WavePicker.h"
#include "editor/WorldSlot.h"
#include "ui/ControlTestSupport.h"
#include "ui/Glyph.h"
#include "ui/KeysGlyph.h"
#include "ui/TiltGlyph.h"

#include <gtest/gtest.h>

using namespace veldrin::test;
using Kind = veldrin::Glyph::Kind;

namespace
{
/** Controls laid side by side on one sheet, each with its own size. */
struct Sheet
{
    // The image is three times the logical size, so a 600 × 560 sheet becomes 1800 × 1680 pixels
    // and small details can be seen.
    explicit Sheet (int width, int height) : image (juce::Image::ARGB, width * 3, height * 3, true), g (image)
    {
        g.fillAll (juce::Colour (0xFF0B0B0B));
        // Set once for the sheet's lifetime, so positions and sizes given later are in the
        // controls' own units.
        g.addTransform (juce::AffineTransform::scale (3.0f));
    }

    // Paints one control with its top left corner at (x, y) in sheet units. The control needs its
    // size set beforehand, and its state is read as it stands at this moment.
    void place (juce::Component& c, int x, int y)
    {
        // Restores the origin on return; without it each placement would be offset by the ones
        // before.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, y);
        c.paintEntireComponent (g, true);
        if (frames)
        {
            // Drawn after the control and while the origin is still moved, so the faint outline
            // lands on the control's own bounds.
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.drawRect (c.getLocalBounds());
        }
    }

    // Must stay declared before g: members are constructed in declaration order, and g draws into
    // this image.
    juce::Image image;
    juce::Graphics g;
    bool frames = true;
};
} // namespace

// Three sheets vary the controls' states and a fourth lays them out as in the window. Controls are
// built on a parameter tree, put into a state by parameters, public fields or pointer events, and
// painted at once.
TEST (ControlPictures, RenderEveryControl)
{
    ParameterTree params;
    const std::pair<Kind, juce::Point<int>> kinds[] = {
        { Kind::World, { 136, 74 } }, { Kind::Space, { 136, 74 } }, { Kind::Level, { 96, 62 } },
        { Kind::Pulse, { 136, 74 } }, { Kind::Layer, { 96, 62 } }, { Kind::Tune, { 96, 62 } },
        { Kind::Harmony, { 96, 62 } },
    };
    const float values[] = { 0.0f, 0.5f, 1.0f };

    {
        // One row per glyph: the main value at 0, ½, 1 (second at ½), then a drag readout.
        Sheet sheet (4 * 150, 7 * 80);
        int row = 0;
        for (auto [kind, size] : kinds)
        {
            veldrin::Glyph glyph (params.tree, kind);
            glyph.setSize (size.x, size.y);
            glyph.glow = 0.6f;
            auto& main = glyph.getMainParameter();
            for (int col = 0; col < 3; ++col)
            {
                // The layer glyph's main parameter is its amount, so its columns vary the choice
                // instead: 0, 2 and 4.
                if (kind == Kind::Layer)
                    params.set ("layer", (float) col * 2.0f); // none, bell, wood
                else
                    main.setValueNotifyingHost (values[col]);
                if (kind == Kind::Pulse && col == 1)
                {
                    // The flash fades with each paint, so it is set just before the paint that
                    // should show it at full strength.
                    glyph.flash = 1.0f;
                    glyph.flashScale = 1.0f;
                    glyph.step = 2;
                }
                sheet.place (glyph, col * 150, row * 80);
            }
            // Fixes the value the drag starts from, since the columns left it at the top of its
            // range. For the smoothed glyphs, 30 px up is a third of the range and one event
            // covers 45 % of that: 0.5 becomes 0.65. The layer amount follows at once: 0.25 +
            // 30/90 is about 58 %.
            main.setValueNotifyingHost (kind == Kind::Layer ? 0.25f : 0.5f);
            Pointer pointer { glyph };
            pointer.press ({ 48, 40 });
            pointer.drag ({ 80, 10 });
            // Painted between drag and release, because the readout is gone once the button is up.
            sheet.place (glyph, 3 * 150, row * 80);
            pointer.release ({ 80, 10 });
            ++row;
        }
        savePicture (sheet.image, "glyphs");
    }

    {
        Sheet sheet (3 * 160, 4 * 64);
        veldrin::TiltGlyph tilt (params.tree);
        tilt.setSize (150, 58);
        tilt.glow = 0.6f;
        const float tilts[] = { -1.0f, 0.0f, 0.6f };
        for (int col = 0; col < 3; ++col)
        {
            params.set ("tilt", tilts[col]);
            sheet.place (tilt, col * 160, 0);
        }
        Pointer pointer { tilt };
        pointer.press ({ 75, 30 });
        pointer.drag ({ 80, 30 });
        sheet.place (tilt, 0, 64); // lit while dragged: caption shows
        pointer.release ({ 80, 30 });

        veldrin::KeysGlyph keys (params.tree);
        keys.setSize (150, 38);
        keys.glow = 0.6f;
        // Painted before the splits are set, so this one shows the keys with the tree's initial
        // splits and the next one with two splits and three zones.
        sheet.place (keys, 0, 128);
        params.set ("split1", 72.0f);
        params.set ("split2", 48.0f);
        params.set ("zone1", 1.0f);
        params.set ("zone2", 0.0f);
        params.set ("zone3", 2.0f);
        sheet.place (keys, 160, 128);

        veldrin::WavePicker picker (params.tree);
        picker.setSize (216, 26);
        picker.glow = 0.6f;
        // A move without a press, so the picture shows the picker with the pointer resting over it
        // at x 170 of 216.
        picker.mouseMove (Pointer { picker }.event ({ 170, 10 }));
        sheet.place (picker, 0, 192);
        savePicture (sheet.image, "tilt-keys-wave");
    }

    {
        Sheet sheet (420, 3 * 36);
        veldrin::WorldSlot slot;
        slot.setSize (416, 30);
        slot.text = "WORLD";
        sheet.place (slot, 0, 0);
        slot.hasSound = true;
        // The three escaped bytes are one UTF-8 ellipsis, so the text must go through fromUTF8
        // rather than the plain character constructor.
        slot.text = juce::String::fromUTF8 ("field recording at du\xe2\x80\xa6   A3");
        sheet.place (slot, 0, 36);
        // hasSound stays true from the row above, so this is a drag over a slot that is already
        // filled.
        slot.dragOver = true;
        slot.text = "LET IT IN";
        sheet.place (slot, 0, 72);
        savePicture (sheet.image, "world-slot");
    }

    {
        // Every control at its place in the 760 × 520 window, at resting glow, around an empty
        // plate outline; Pulse flashing, the world slot with a sound, one split.
        ParameterTree fresh;
        Sheet sheet (760, 520);
        sheet.frames = false;
        sheet.g.setColour (juce::Colour (0xFF161616));
        sheet.g.fillEllipse (185.0f, 50.0f, 390.0f, 390.0f);

        const std::pair<Kind, juce::Rectangle<int>> places[] = {
            { Kind::World, { 19, 140, 136, 74 } }, { Kind::Space, { 19, 216, 136, 74 } },
            { Kind::Level, { 39, 298, 96, 62 } },  { Kind::Pulse, { 604, 102, 136, 74 } },
            { Kind::Layer, { 624, 184, 96, 62 } }, { Kind::Tune, { 624, 260, 96, 62 } },
            { Kind::Harmony, { 624, 336, 96, 62 } },
        };
        // This tree is separate from the one used above, whose values the earlier sheets have
        // moved.
        fresh.set ("layer", 1.0f);
        for (auto [kind, r] : places)
        {
            veldrin::Glyph glyph (fresh.tree, kind);
            glyph.setSize (r.getWidth(), r.getHeight());
            glyph.glow = 0.3f;
            if (kind == Kind::Pulse)
            {
                glyph.flash = 0.6f;
                glyph.flashScale = 0.9f;
                glyph.step = 3;
            }
            sheet.place (glyph, r.getX(), r.getY());
        }

        veldrin::WavePicker picker (fresh.tree);
        picker.setSize (216, 26);
        picker.glow = 0.3f;
        sheet.place (picker, 272, 452);
        veldrin::TiltGlyph tilt (fresh.tree);
        tilt.setSize (150, 58);
        tilt.glow = 0.3f;
        fresh.set ("tilt", -0.3f);
        sheet.place (tilt, 98, 436);
        veldrin::KeysGlyph keys (fresh.tree);
        keys.setSize (150, 38);
        keys.glow = 0.3f;
        fresh.set ("split1", 60.0f);
        fresh.set ("zone1", 1.0f);
        sheet.place (keys, 512, 446);
        veldrin::WorldSlot slot;
        slot.setSize (416, 30);
        slot.hasSound = true;
        slot.text = "harbour at dusk   D3";
        sheet.place (slot, 320, 12);
        savePicture (sheet.image, "controls-in-place");
    }

    // savePicture deletes the old file before writing, so a picture left by an earlier run does
    // not satisfy this.
    EXPECT_TRUE (pictureFolder().getChildFile ("glyphs.png").existsAsFile());
}
