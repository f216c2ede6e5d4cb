/*
 * Drives two small controls, TiltGlyph and KeysGlyph, against a real parameter tree and checks
 * what they write, say and paint. Static functions for captions, zones and positions are tested
 * with plain numbers; the fixtures own a tree and a glyph of fixed size, so pixel positions can be
 * written as constants. Pointer sends the mouse events, GestureCounter shows that each change
 * begins and ends its gesture, and render gives an image to probe. The parameters must outlive the
 * glyph, which is why they are declared first.
 */
#include "ui/ControlTestSupport.h"
#include "ui/KeysGlyph.h"
#include "ui/TiltGlyph.h"

#include <gtest/gtest.h>

using veldrin::KeysGlyph;
using veldrin::TiltGlyph;
using namespace veldrin::test;

TEST (TiltGlyph, Captions)
{
    struct Case { float tilt; const char* caption; };
    const Case cases[] = {
        { 0.0f, "TILT" }, { 0.05f, "TILT" }, { -0.05f, "TILT" },
        { 0.06f, "WORLD +1 dB" }, { -0.06f, "SYNTH +1 dB" },
        { 1.0f, "WORLD +9 dB" }, { -1.0f, "SYNTH +9 dB" }, { -0.5f, "SYNTH +5 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TiltGlyph::captionFor (c.tilt), c.caption) << c.tilt;
}

struct TiltFixture : ::testing::Test
{
    ParameterTree params;
    TiltGlyph glyph { params.tree };
    TiltFixture() { glyph.setSize (150, 58); }
};

TEST_F (TiltFixture, DragRateSmoothingAndOneGesture)
{
    GestureCounter gestures (params);
    Pointer pointer { glyph };
    pointer.press ({ 75, 30 });

    // 15 px right targets 0.75; one event goes half way: 0.625, a tilt of 0.25.
    pointer.drag ({ 90, 30 });
    EXPECT_NEAR (params.value ("tilt"), 0.25f, 0.006f);
    // Each event halves the distance still to go, so repeating the same position lets the value
    // settle on its target.
    for (int i = 0; i < 30; ++i)
        pointer.drag ({ 90, 30 });
    EXPECT_NEAR (params.value ("tilt"), 0.5f, 0.006f);

    // Up counts at six tenths: 25 px up is 15 px right.
    for (int i = 0; i < 30; ++i)
        pointer.drag ({ 75, 5 });
    EXPECT_NEAR (params.value ("tilt"), 0.5f, 0.006f);

    // 60 px covers the whole range; no dead zone.
    for (int i = 0; i < 30; ++i)
        pointer.drag ({ 75 - 60, 30 });
    // From the middle 30 px already reach the end, so 60 px also shows that the value stops at -1.
    EXPECT_FLOAT_EQ (params.value ("tilt"), -1.0f);
    pointer.release ({ 15, 30 });

    EXPECT_EQ (gestures.begins["tilt"], 1);
    EXPECT_EQ (gestures.ends["tilt"], 1);
    EXPECT_FALSE (glyph.isDragging());
}

// A right or Ctrl press opens the menu and must ignore the 45 px of movement that follow it.
TEST_F (TiltFixture, MenuClickStartsNoGestureAndDoubleClickLevels)
{
    int menus = 0;
    glyph.onMenu = [&] { ++menus; };
    params.set ("tilt", 0.7f);
    GestureCounter gestures (params);

    for (auto mods : { right(), ctrlLeft() })
    {
        Pointer pointer { glyph, mods };
        pointer.stroke ({ 75, 30 }, { { 120, 30 } });
    }
    EXPECT_EQ (menus, 2);
    EXPECT_EQ (gestures.totalBegins(), 0);
    EXPECT_FLOAT_EQ (params.value ("tilt"), 0.7f);

    // The framework's order: down, up, down, up, double-click.
    Pointer first { glyph };
    first.click ({ 75, 30 });
    Pointer second { glyph, left(), 2 };
    second.click ({ 75, 30 });
    glyph.mouseDoubleClick (second.event ({ 75, 30 }));
    EXPECT_FLOAT_EQ (params.value ("tilt"), 0.0f);
    // Two clicks and the levelling make three gestures. A depth of 1 shows that each had ended
    // before the next began.
    EXPECT_EQ (gestures.begins["tilt"], 3);
    EXPECT_EQ (gestures.ends["tilt"], 3);
    EXPECT_EQ (gestures.maxDepth, 1);

    juce::MouseWheelDetails wheel { 0.1f, 0.1f, false, false, false };
    glyph.mouseWheelMove (second.event ({ 75, 30 }), wheel);
    EXPECT_NEAR (params.normalised ("tilt"), 0.55f, 1e-4f);
}

TEST_F (TiltFixture, BeamLeansWithTheTilt)
{
    glyph.glow = 1.0f;
    const float cx = 75.0f, cy = 26.0f;
    params.set ("tilt", 1.0f); // right end up by 38 sin 0.26 ≈ 9.8 px
    auto image = render (glyph);
    // The beam leans by 0.26 radians, so 30 px from its centre it has risen 30 tan 0.26, about 8
    // px. The level position there must then be dark.
    EXPECT_GT (brightnessAt (image, cx + 30.0f, cy - 8.0f), 60);
    EXPECT_LT (brightnessAt (image, cx + 30.0f, cy), 30);

    params.set ("tilt", 0.0f);
    image = render (glyph);
    EXPECT_GT (brightnessAt (image, cx + 30.0f, cy), 60);
}

// The value is set in the tilt's own range of -1 to 1, not as 0 to 1, and the write is wrapped in
// a gesture as a drag would be.
TEST_F (TiltFixture, AccessibleValue)
{
    auto handler = glyph.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Tilt");
    GestureCounter gestures (params);
    handler->getValueInterface()->setValue (-0.5);
    EXPECT_FLOAT_EQ (params.value ("tilt"), -0.5f);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "SYNTH +5 dB");
    EXPECT_EQ (gestures.begins["tilt"], 1);
    EXPECT_EQ (gestures.ends["tilt"], 1);
}

//==============================================================================
TEST (KeysGlyph, ZonesFromCuts)
{
    using Zone = KeysGlyph::Zone;
    // A zone is its first key, the key after its last, and its use. Without cuts one zone covers
    // keys 21 to 108, hence the end at 109.
    veldrin::KeySplit none;
    EXPECT_EQ (KeysGlyph::zonesOf (none), (std::vector<Zone> { { 21, 109, 0 } }));

    veldrin::KeySplit three { { 48, 60, 84 }, { 1, 2, 0, 1 } };
    EXPECT_EQ (KeysGlyph::zonesOf (three),
               (std::vector<Zone> { { 21, 48, 1 }, { 48, 60, 2 }, { 60, 84, 0 }, { 84, 109, 1 } }));

    const float w = 150.0f;
    EXPECT_FLOAT_EQ (KeysGlyph::keyX (21, w), 4.0f);
    EXPECT_FLOAT_EQ (KeysGlyph::keyX (108, w), w - 4.0f);
    // The last zone's symbol sits as if the zone ended at 108, not 109.
    EXPECT_FLOAT_EQ (KeysGlyph::symbolX ({ 84, 109, 1 }, w), (KeysGlyph::keyX (84, w) + KeysGlyph::keyX (108, w)) / 2.0f);
    EXPECT_FLOAT_EQ (KeysGlyph::symbolX ({ 21, 48, 1 }, w), (KeysGlyph::keyX (21, w) + KeysGlyph::keyX (48, w)) / 2.0f);
}

struct KeysFixture : ::testing::Test
{
    ParameterTree params;
    KeysGlyph glyph { params.tree };
    KeysFixture() { glyph.setSize (150, 38); }
};

// The distance is taken in whole pixels: 4 still counts as a click, 5 does not.
TEST_F (KeysFixture, AClickOpensThePanelAWanderingPressDoesNot)
{
    int opened = 0;
    glyph.onClick = [&] { ++opened; };
    Pointer pointer { glyph };
    pointer.stroke ({ 70, 20 }, { { 73, 23 } }); // 4.24 → 4
    EXPECT_EQ (opened, 1);
    pointer.stroke ({ 70, 20 }, { { 80, 20 }, { 74, 23 } }); // released 5 px away
    EXPECT_EQ (opened, 1);
}

TEST_F (KeysFixture, PaintsTheSplitAsItIsNow)
{
    glyph.glow = 1.0f;
    // The top edge of the band: probes 3 px below it fall inside the band, 2 px above it only the
    // cut line can be seen.
    const float w = 150.0f, yb = 19.0f - 8.0f;
    params.set ("split1", 60.0f);
    params.set ("zone1", 1.0f); // synth below C4
    params.set ("zone2", 2.0f); // world above

    auto image = render (glyph);
    // Between key bars inside each zone: the synth zone is filled brighter than the world zone.
    const float synthX = (KeysGlyph::keyX (40, w) + KeysGlyph::keyX (41, w)) / 2.0f;
    const float worldX = (KeysGlyph::keyX (88, w) + KeysGlyph::keyX (89, w)) / 2.0f;
    EXPECT_GT (brightnessAt (image, synthX, yb + 3.0f), brightnessAt (image, worldX, yb + 3.0f) + 20);
    // The cut line stands above the band.
    EXPECT_GT (brightnessAt (image, KeysGlyph::keyX (60, w), yb - 2.0f), 150);

    // A split of 0 means no cut, so the line must vanish from the same spot.
    params.set ("split1", 0.0f);
    image = render (glyph);
    EXPECT_LT (brightnessAt (image, KeysGlyph::keyX (60, w), yb - 2.0f), 60);
}

// The same handler is read before and after the change, so its text has to be built anew from the
// parameters. The cut at 60 is the upper zone's first key, so the lower one is read out as ending
// a key earlier, at B3.
TEST_F (KeysFixture, AccessibleDescriptionAndPress)
{
    int opened = 0;
    glyph.onClick = [&] { ++opened; };
    auto handler = glyph.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Keys");
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "whole keyboard: synth and world");
    params.set ("split1", 60.0f);
    params.set ("zone2", 2.0f);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "A0 to B3: synth and world; C4 to C8: world");
    EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (opened, 1);
}

// Uses a glyph of its own, destroyed at the end of the inner block without a release. Its
// destructor has to close the gesture, or the host would go on seeing the parameter as held.
TEST_F (TiltFixture, ClosedMidDragEndsItsGesture)
{
    GestureCounter gestures (params);
    {
        TiltGlyph closing { params.tree };
        closing.setSize (150, 58);
        Pointer pointer { closing };
        pointer.press ({ 75, 30 });
        pointer.drag ({ 95, 30 });
    }
    EXPECT_EQ (gestures.begins["tilt"], 1);
    EXPECT_EQ (gestures.ends["tilt"], 1);
}

// 30 px would move the value by 0.5; with Shift it is 0.05, so the drag settles at 0.55.
TEST_F (TiltFixture, ShiftMovesATenthAsFarAndTheWheelToo)
{
    Pointer fine { glyph, shiftLeft() };
    fine.press ({ 75, 30 });
    for (int i = 0; i < 40; ++i)
        fine.drag ({ 105, 30 });   // 30 px: half the range at full rate
    EXPECT_NEAR (params.normalised ("tilt"), 0.55f, 0.003f);
    fine.release ({ 105, 30 });

    params.setNormalised ("tilt", 0.5f);
    juce::MouseWheelDetails wheel { 0.0f, 0.4f, false, false, false };
    glyph.mouseWheelMove (Pointer { glyph, juce::ModifierKeys (juce::ModifierKeys::shiftModifier) }.event ({ 75, 30 }), wheel);
    EXPECT_NEAR (params.normalised ("tilt"), 0.51f, 1e-4f);
    EXPECT_TRUE (glyph.showsCaption()) << "the new value is not shown";
}

TEST_F (TiltFixture, TheArrowKeysShowTheCaptionTheyMove)
{
    EXPECT_FALSE (glyph.showsCaption());
    ASSERT_TRUE (glyph.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (glyph.showsCaption());
    const auto image = render (glyph, 3.0f);
    int brightest = 0;
    // Searches the bottom 13 px at three times the size for the brightest pixel, so the check does
    // not depend on where the letters fall.
    for (int y = (58 - 13) * 3; y < 58 * 3; ++y)
        for (int x = 0; x < 150 * 3; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());
    EXPECT_GT (brightest, 150) << "the caption is drawn";
}
