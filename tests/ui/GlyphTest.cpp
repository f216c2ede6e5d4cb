/*
 * Pins down how a glyph turns mouse, wheel, key and accessibility input into parameter changes,
 * host gestures, label text and pixels. Each test builds a glyph on a real parameter tree, sends
 * it events directly and then reads back the parameters, the gesture counts or a rendered image.
 * Expected values rest on a few shared rates: 90 px up or 170 px sideways spans a whole range, a
 * smoothed drag event covers 45 % of the remaining way, and a wheel nudge moves a quarter of its
 * delta. Many tests also rely on the tree's initial values, often the middle of the range.
 */
#include "ui/ControlTestSupport.h"
#include "ui/DragArithmetic.h"
#include "ui/Glyph.h"

#include <gtest/gtest.h>

using veldrin::Glyph;
using Kind = veldrin::Glyph::Kind;
using namespace veldrin::test;

namespace
{
// The test framework constructs a new fixture for each test, so parameters start from their
// initial values every time. Inside one test they carry over from case to case.
struct GlyphFixture : ::testing::Test
{
    // Glyphs are made in the test bodies and so are destroyed before this tree.
    ParameterTree params;

    // The size matters: the tests press and sample at fixed coordinates within it. The default
    // fits the two-value glyphs; tests that need the smaller size pass 96 × 62.
    std::unique_ptr<Glyph> make (Kind kind, int w = 136, int h = 74)
    {
        auto g = std::make_unique<Glyph> (params.tree, kind);
        g->setSize (w, h);
        return g;
    }

    /** Every parameter a glyph could move, normalised. */
    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;
        // A parameter that a glyph gains must be added here, or the tests that expect nothing to
        // change will not notice it moving.
        for (auto* id : { "world", "still", "space", "depth", "level", "pulse", "pulseMix", "layer", "layerAmt", "tune", "purity" })
            values[id] = params.normalised (id);
        return values;
    }
};

const Kind allKinds[] = { Kind::World, Kind::Space, Kind::Level, Kind::Pulse, Kind::Layer, Kind::Tune, Kind::Harmony };
} // namespace

// Covers the three outcomes of a click: Pulse and Harmony call onClick, Layer steps its own
// choice, and the rest do nothing. Even so, gestures opened by the press must be closed again.
TEST_F (GlyphFixture, ClickWithinFourPixelsOpensPanelOrStepsLayerAndChangesNoValue)
{
    for (auto kind : allKinds)
    {
        SCOPED_TRACE ((int) kind);
        auto glyph = make (kind);
        int clicks = 0;
        glyph->onClick = [&] { ++clicks; };
        GestureCounter gestures (params);
        // Taken anew for each kind, since the Layer case leaves its choice changed in the shared
        // tree.
        const auto before = snapshot();

        Pointer pointer { *glyph };
        pointer.stroke ({ 60, 30 }, { { 62, 31 }, { 63, 29 } }); // |up| + |side| = 4: still a click

        auto after = snapshot();
        if (kind == Kind::Layer)
        {
            EXPECT_EQ (params.value ("layer"), 1.0f); // None → Tine
            // The step is the one change allowed, so it is taken out before the whole snapshots
            // are compared.
            after["layer"] = before.at ("layer");
        }
        EXPECT_EQ (after, before);
        EXPECT_EQ (clicks, kind == Kind::Pulse || kind == Kind::Harmony ? 1 : 0);
        EXPECT_EQ (gestures.totalBegins(), gestures.totalEnds());
        EXPECT_FALSE (glyph->isDragging());
        EXPECT_TRUE (glyph->getReadout().isEmpty());
    }
}

// One pixel past the click limit. 5 px up aims 5/90 higher and one event covers 45 % of it, so the
// value goes from 0.5 to about 0.525.
TEST_F (GlyphFixture, FivePixelsIsADragNotAClick)
{
    auto glyph = make (Kind::Pulse);
    int clicks = 0;
    glyph->onClick = [&] { ++clicks; };
    Pointer pointer { *glyph };
    pointer.stroke ({ 60, 30 }, { { 60, 25 } });
    EXPECT_EQ (clicks, 0);
    EXPECT_GT (params.normalised ("pulse"), 0.5f);
}

// The choice starts at 0, so the first step back wraps to 4, and four more lead down to 0 again.
TEST_F (GlyphFixture, ShiftClickStepsTheLayerBackAndWraps)
{
    auto glyph = make (Kind::Layer, 96, 62);
    GestureCounter gestures (params);
    Pointer pointer { *glyph, shiftLeft() };

    const char* names[] = { "WOOD", "GLASS", "BELL", "TINE", "NO LAYER" };
    for (auto* name : names)
    {
        pointer.click ({ 40, 20 });
        EXPECT_EQ (glyph->idleLabel(), name);
    }
    // Events read mods when they are built, so the same pointer goes on without shift.
    pointer.mods = left();
    pointer.click ({ 40, 20 });
    EXPECT_EQ (glyph->idleLabel(), "TINE");
    // One complete gesture per step on the choice; the amount's press gesture closes every time.
    EXPECT_EQ (gestures.begins["layer"], 6);
    EXPECT_EQ (gestures.ends["layer"], 6);
    EXPECT_EQ (gestures.begins["layerAmt"], gestures.ends["layerAmt"]);
}

// Both a right click and a ctrl-click count as a menu click.
TEST_F (GlyphFixture, MenuClickCallsOnMenuAndStartsNoGesture)
{
    for (auto mods : { right(), ctrlLeft() })
    {
        for (auto kind : allKinds)
        {
            auto glyph = make (kind);
            int menus = 0, clicks = 0;
            glyph->onMenu = [&] { ++menus; };
            glyph->onClick = [&] { ++clicks; };
            GestureCounter gestures (params);
            const auto before = snapshot();

            Pointer pointer { *glyph, mods };
            // Goes well past the click limit, so a menu press must be ignored as a drag for its
            // whole length, not just on the way down.
            pointer.stroke ({ 60, 30 }, { { 60, 0 }, { 90, -20 } });

            EXPECT_EQ (menus, 1);
            EXPECT_EQ (clicks, 0);
            EXPECT_EQ (gestures.totalBegins(), 0);
            EXPECT_EQ (gestures.totalEnds(), 0);
            EXPECT_EQ (snapshot(), before);
        }
    }
}

TEST_F (GlyphFixture, OneGesturePerDragOnEachParameter)
{
    auto glyph = make (Kind::World);
    GestureCounter gestures (params);
    Pointer pointer { *glyph };
    // Each point is diagonal enough to move both values. At the last, 60/90 up is 0.67 and 70/170
    // sideways is 0.41, a ratio of 0.62, above the 0.3 below which the lesser axis is locked.
    pointer.stroke ({ 60, 30 }, { { 70, 20 }, { 90, 0 }, { 120, -10 }, { 130, -30 } });

    EXPECT_EQ (gestures.begins["world"], 1);
    EXPECT_EQ (gestures.ends["world"], 1);
    EXPECT_EQ (gestures.begins["still"], 1);
    EXPECT_EQ (gestures.ends["still"], 1);
    // Several changes inside the one gesture, which is how a host can record the drag as a single
    // action.
    EXPECT_GT (gestures.changes["world"], 1);
    EXPECT_EQ (gestures.maxDepth, 1);
}

TEST_F (GlyphFixture, NinetyPixelsUpReachesTheTopAndTheSmoothingConverges)
{
    for (float start : { 0.0f, 0.37f, 1.0f })
    {
        SCOPED_TRACE (start);
        params.setNormalised ("tune", start);
        auto glyph = make (Kind::Tune, 96, 62);
        Pointer pointer { *glyph };
        // Pressed at y 100 so that the later point at y 10 is exactly 90 px up.
        pointer.press ({ 40, 100 });

        // One event covers 45 % of the way to the target.
        pointer.drag ({ 40, 10 });
        // From 0.37 the remaining way is 0.63, so the first event lands near 0.37 + 0.2835 =
        // 0.6535. From 1 the target is clamped and nothing moves.
        EXPECT_NEAR (params.normalised ("tune"), start + (1.0f - start) * 0.45f, 0.006f);

        for (int i = 0; i < 30; ++i)
            pointer.drag ({ 40, 10 });
        // Each event leaves 55 % of the distance, so after 31 of them about a hundred-millionth is
        // left.
        EXPECT_FLOAT_EQ (params.normalised ("tune"), 1.0f);

        // Far beyond the range stays clamped at both ends.
        for (int i = 0; i < 40; ++i)
            pointer.drag ({ 40, 400 });
        EXPECT_FLOAT_EQ (params.normalised ("tune"), 0.0f);
        pointer.release ({ 40, 400 });
    }
}

// The axes are compared as fractions of their full travel, 90 px up and 170 px sideways, not in
// pixels: 27 up is 0.3 and 170 sideways is 1. Up to a ratio of 0.3 the lesser axis is dropped,
// from 0.8 it counts whole, and in between it is scaled by (ratio - 0.3) × 2. The sign of each
// axis is kept.
TEST (DragArithmetic, AxisLockKeepsOneAxisUntilTheDragIsDiagonal)
{
    struct Case { float up, side, expectUp, expectSide; };
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 90, 0, 90, 0 },
        { 27, 170, 0, 170 },       // smaller component exactly 0.3 of the larger: locked
        { 90, 51, 90, 0 },
        { -90, -136, -90, -136 },  // 0.8: both whole
        { 90, 170, 90, 170 },
        { 45, 170, 45 * 0.4f, 170 },  // half the larger: (0.5 − 0.3) × 2 of it
    };
    for (const auto& c : cases)
    {
        const auto d = veldrin::lockAxes (c.up, c.side);
        EXPECT_NEAR (d.up, c.expectUp, 1e-3f) << c.up << " " << c.side;
        EXPECT_NEAR (d.side, c.expectSide, 1e-3f) << c.up << " " << c.side;
    }
}

TEST_F (GlyphFixture, NearlyHorizontalOrVerticalDragsMoveOneParameterDiagonalMovesBoth)
{
    // Measured against full travel, (120, -8) is 0.09 up to 0.71 sideways, a ratio of 0.13, so the
    // upward part is locked. (100, -55) is 0.61 to 0.59, so both move.
    struct Case { float dx, dy; bool mainMoves, secondMoves; };
    const Case cases[] = {
        { 120, -8, false, true },   // nearly horizontal
        { -120, 6, false, true },
        { 6, -60, true, false },    // nearly vertical
        { -5, 60, true, false },
        { 100, -55, true, true },   // diagonal
    };
    for (auto kind : { Kind::World, Kind::Space, Kind::Pulse })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ((int) kind) + ": " + juce::String (c.dx) + ", " + juce::String (c.dy));
            auto glyph = make (kind);
            const auto mainId = glyph->getMainParameter().getParameterID();
            const auto secondId = glyph->getSecondParameter()->getParameterID();
            // Exactly 0.5, so the comparisons below can be exact: a locked parameter must not move
            // even slightly.
            params.setNormalised (mainId, 0.5f);
            params.setNormalised (secondId, 0.5f);

            Pointer pointer { *glyph };
            pointer.press ({ 68, 30 });
            // Ten equal steps along a straight line keep the ratio of the axes the same
            // throughout, so the lock gives the same answer at each step.
            for (int i = 1; i <= 10; ++i)
                pointer.drag ({ 68 + c.dx * (float) i / 10.0f, 30 + c.dy * (float) i / 10.0f });
            pointer.release ({ 68 + c.dx, 30 + c.dy });

            EXPECT_EQ (params.normalised (mainId) != 0.5f, c.mainMoves);
            EXPECT_EQ (params.normalised (secondId) != 0.5f, c.secondMoves);
        }
    }
}

TEST_F (GlyphFixture, ReadoutsWhileDragging)
{
    struct Case { Kind kind; const char* mainId; float start; float up; const char* expected; };
    // One event 18 px up from 0.2: 0.2 + 0.45 × 0.2 = 0.29.
    const Case cases[] = {
        { Kind::World,   "world",  0.2f, 18, "MIX 29%\nSTRETCH 50%" },
        { Kind::Space,   "space",  0.2f, 18, "AMOUNT 29%\nDEPTH 50%" },
        { Kind::Pulse,   "pulse",  0.2f, 18, "AMOUNT 29%\nMIX 50%" },
        { Kind::Tune,    "tune",   0.2f, 18, "29%" },
        { Kind::Harmony, "purity", 0.2f, 18, "29%" },
        // −6 dB is 0.5; 9 px up targets 0.6, one event reaches 0.545: −24 + 36 × 0.545 = −4.38.
        { Kind::Level,   "level",  0.5f, 9,  "-4.4 dB" },
        // The layer amount follows the pointer at once: 0.5 + 27/90.
        { Kind::Layer,   "layerAmt", 0.5f, 27, "80%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // Set before the press, because the drag is measured from the value found there.
        params.setNormalised (c.mainId, c.start);
        auto glyph = make (c.kind);
        Pointer pointer { *glyph };
        pointer.press ({ 60, 40 });
        // Straight up, so in the two-line readouts the second value stays at its initial 50 %.
        pointer.drag ({ 60, 40 - c.up });
        EXPECT_EQ (glyph->getReadout(), c.expected);
        pointer.release ({ 60, 40 - c.up });
        EXPECT_TRUE (glyph->getReadout().isEmpty());
    }
}

TEST_F (GlyphFixture, LayerDoubleClickResetsTheAmountAndKeepsTheLayer)
{
    params.set ("layer", 2.0f);
    params.setNormalised ("layerAmt", 0.9f);
    auto glyph = make (Kind::Layer, 96, 62);
    GestureCounter gestures (params);

    // The framework's order: down, up, down, up, double-click.
    Pointer first { *glyph };
    // A single click steps the layer, so this one moves it on from 2. The sequence as a whole must
    // bring it back, which the first expectation below checks.
    first.click ({ 40, 20 });
    Pointer second { *glyph, left(), 2 };
    second.click ({ 40, 20 });
    glyph->mouseDoubleClick (second.event ({ 40, 20 }));

    EXPECT_EQ (params.value ("layer"), 2.0f);
    EXPECT_FLOAT_EQ (params.normalised ("layerAmt"), 0.5f);
    EXPECT_EQ (gestures.totalBegins(), gestures.totalEnds());
    EXPECT_EQ (gestures.maxDepth, 1);
}

TEST_F (GlyphFixture, DoubleClickResetsBothValuesInCompleteGestures)
{
    params.setNormalised ("space", 0.9f);
    params.setNormalised ("depth", 0.1f);
    auto glyph = make (Kind::Space);
    GestureCounter gestures (params);

    // The framework's order: down, up, down, up, double-click; the reset comes after the second
    // press's gesture has ended, as one complete gesture of its own.
    Pointer first { *glyph };
    first.click ({ 60, 30 });
    Pointer second { *glyph, left(), 2 };
    second.click ({ 60, 30 });
    // Drops the counts of the two clicks, whose gestures have ended, so what follows counts the
    // reset alone.
    gestures.reset();
    glyph->mouseDoubleClick (second.event ({ 60, 30 }));

    EXPECT_FLOAT_EQ (params.normalised ("space"), 0.5f);
    EXPECT_FLOAT_EQ (params.normalised ("depth"), 0.5f);
    EXPECT_EQ (gestures.begins["space"], 1);
    EXPECT_EQ (gestures.ends["space"], 1);
    EXPECT_EQ (gestures.begins["depth"], 1);
    EXPECT_EQ (gestures.ends["depth"], 1);
    EXPECT_EQ (gestures.maxDepth, 1);
    EXPECT_FALSE (glyph->isDragging());

    // On its own (no press around it) the reset is a complete gesture.
    params.setNormalised ("level", 0.0f);
    auto level = make (Kind::Level);
    gestures.reset();
    level->mouseDoubleClick (Pointer { *level }.event ({ 10, 10 }));
    // The middle of the range: -24 + 36 × 0.5 = -6 dB.
    EXPECT_FLOAT_EQ (params.value ("level"), -6.0f);
    EXPECT_EQ (gestures.begins["level"], 1);
    EXPECT_EQ (gestures.ends["level"], 1);
}

TEST_F (GlyphFixture, WheelNudgesAsOneCompleteGesture)
{
    auto layer = make (Kind::Layer);
    auto tune = make (Kind::Tune);
    GestureCounter gestures (params);
    // A quarter of the delta is added to the normalised value: 0.5 + 0.1 × 0.25 = 0.525.
    juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };

    layer->mouseWheelMove (Pointer { *layer }.event ({ 10, 10 }), wheel);
    tune->mouseWheelMove (Pointer { *tune }.event ({ 10, 10 }), wheel);
    EXPECT_NEAR (params.normalised ("layerAmt"), 0.525f, 0.006f);
    // On the layer glyph the wheel moves the amount and leaves the choice alone.
    EXPECT_EQ (params.value ("layer"), 0.0f);
    EXPECT_NEAR (params.normalised ("tune"), 0.525f, 0.006f);
    EXPECT_EQ (gestures.begins["layerAmt"], 1);
    EXPECT_EQ (gestures.ends["tune"], 1);

    // Asks for a move of -2.5, far below the range, so the result has to stop at 0.
    wheel.deltaY = -10.0f;
    tune->mouseWheelMove (Pointer { *tune }.event ({ 10, 10 }), wheel);
    EXPECT_EQ (params.normalised ("tune"), 0.0f);
}

TEST_F (GlyphFixture, ChangesFromOutsideShowInTheLabelAndTheFlashDecaysPerPaint)
{
    auto layer = make (Kind::Layer);
    params.set ("layer", 4.0f);
    EXPECT_EQ (layer->idleLabel(), "WOOD");

    auto pulse = make (Kind::Pulse);
    pulse->flash = 1.0f;
    // The flash fades by 0.86 per paint, not by elapsed time, so two renders leave 0.7396 however
    // fast the test runs.
    render (*pulse, 1.0f);
    render (*pulse, 1.0f);
    EXPECT_NEAR (pulse->flash, 0.86f * 0.86f, 1e-6f);
}

TEST_F (GlyphFixture, PulseDotsLightWithTheAmountAndTheStepFlashes)
{
    // Three sevenths of the range lights three of the seven dots.
    params.setNormalised ("pulse", 3.0f / 7.0f);
    auto glyph = make (Kind::Pulse);
    glyph->glow = 1.0f;
    // The dots are 6 px apart and centred on cx, from cx - 18 to cx + 18, and their row lies 7 px
    // above the middle of the 74 px glyph.
    const float cx = 68.0f, cy = 37.0f - 7.0f;

    auto image = render (*glyph);
    for (int i = 0; i < 7; ++i)
    {
        const int b = brightnessAt (image, cx - 18.0f + 6.0f * (float) i, cy);
        if (i < 3)
            EXPECT_GT (b, 200) << i;
        else
            EXPECT_LT (b, 80) << i;
    }

    glyph->flash = 1.0f;
    glyph->flashScale = 1.0f;
    // Steps wrap around the seven dots: 12 - 7 = 5. Dot 5 is sampled at cx - 18 + 30, and its
    // unlit neighbour, dot 4, at 24.
    glyph->step = 12; // dot 5
    image = render (*glyph);
    EXPECT_GT (brightnessAt (image, cx - 18.0f + 30.0f, cy), 190);
    EXPECT_LT (brightnessAt (image, cx - 18.0f + 24.0f, cy), 80);
}

// Samples to the left of the disc's centre. 7.5 px out is inside radius 9 but outside 4.5, so that
// point goes from bright to dark, while 3.5 px out is still inside the small disc.
TEST_F (GlyphFixture, WorldDiscShrinksAsTheWorldGrows)
{
    auto glyph = make (Kind::World);
    glyph->glow = 1.0f;
    const float discX = 68.0f - 13.0f, cy = 30.0f;

    params.setNormalised ("world", 0.0f); // radius 9
    auto image = render (*glyph);
    EXPECT_GT (brightnessAt (image, discX - 7.5f, cy), 180);

    params.setNormalised ("world", 1.0f); // radius 4.5
    image = render (*glyph);
    EXPECT_LT (brightnessAt (image, discX - 7.5f, cy), 40);
    EXPECT_GT (brightnessAt (image, discX - 3.5f, cy), 180);
}

TEST_F (GlyphFixture, AccessibleNameValueTextAndSettingThroughAGesture)
{
    // setTo is in the parameter's real units, which is why Level takes decibels while the others
    // take fractions.
    struct Case { Kind kind; const char* title; const char* id; double setTo; const char* text; };
    const Case cases[] = {
        { Kind::World,   "World",   "world",    0.25, "MIX 25%, STRETCH 50%" },
        { Kind::Space,   "Space",   "space",    0.75, "AMOUNT 75%, DEPTH 50%" },
        { Kind::Level,   "Level",   "level",    -12.5, "-12.5 dB" },
        { Kind::Pulse,   "Pulse",   "pulse",    0.1,  "AMOUNT 10%, MIX 50%" },
        { Kind::Layer,   "Layer",   "layerAmt", 0.3,  "NO LAYER 30%" },
        { Kind::Tune,    "Tune",    "tune",     1.0,  "100%" },
        { Kind::Harmony, "Harmony", "purity",   0.6,  "60%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto glyph = make (c.kind);
        // Made directly, so no window or screen reader is needed. The value interface fetched
        // below belongs to this handler and must not be used after it.
        auto handler = glyph->createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_TRUE (glyph->getWantsKeyboardFocus());

        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        GestureCounter gestures (params);
        value->setValue (c.setTo);
        EXPECT_NEAR (params.value (c.id), c.setTo, 1e-4);
        // A value set by assistive technology has to reach the host as a complete gesture, like a
        // drag.
        EXPECT_EQ (gestures.begins[c.id], 1);
        EXPECT_EQ (gestures.ends[c.id], 1);
        // The same wording as the drag readout, but two values are joined by a comma instead of a
        // line break.
        EXPECT_EQ (value->getCurrentValueAsString(), c.text);
    }
}

TEST_F (GlyphFixture, AccessiblePressDoesWhatAClickDoes)
{
    auto harmony = make (Kind::Harmony);
    int opened = 0;
    harmony->onClick = [&] { ++opened; };
    EXPECT_TRUE (harmony->createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (opened, 1);

    auto layer = make (Kind::Layer);
    // Layer needs no callback here: the press steps its choice directly, from none to the first
    // layer.
    layer->createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (layer->idleLabel(), "TINE");

    auto pulse = make (Kind::Pulse);
    // An arrow key moves a value by 0.01: up and down act on the main value, left and right on the
    // second.
    pulse->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (params.normalised ("pulse"), 0.51f, 1e-4f);
    pulse->keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_NEAR (params.normalised ("pulseMix"), 0.49f, 1e-4f);
}

// The strip sits at the bottom, 14 px high for one line and 26 px for two: 74 - 14 = 60 and 74 -
// 26 = 48. When the glyph is lower than that, the strip takes its whole height and starts at 0
// rather than above the top edge.
TEST (Glyph, LabelStripGrowsForTwoLinesWithinTheGlyph)
{
    EXPECT_EQ (Glyph::labelStrip (136, 74, false), juce::Rectangle<int> (0, 60, 136, 14));
    EXPECT_EQ (Glyph::labelStrip (136, 74, true), juce::Rectangle<int> (0, 48, 136, 26));
    EXPECT_EQ (Glyph::labelStrip (96, 20, true), juce::Rectangle<int> (0, 0, 96, 20));
    EXPECT_EQ (Glyph::labelStrip (96, 10, false), juce::Rectangle<int> (0, 0, 96, 10));
}

TEST_F (GlyphFixture, TwoLineReadoutIsDrawnInTheTallerStrip)
{
    auto glyph = make (Kind::Space);
    Pointer pointer { *glyph };
    pointer.press ({ 68, 30 });
    pointer.drag ({ 68, 0 });
    // Stops the test here if there is no second line, since the pixels below would then prove
    // nothing about the taller strip.
    ASSERT_TRUE (glyph->getReadout().containsChar ('\n'));

    // Text in the upper half of the 26-px strip (y 52…58, below the outer ring and the hints), above where a one-line label sits.
    auto image = render (*glyph);
    int brightest = 0;
    // Rows are multiplied by 4 to match render's default scale. The brightest pixel of the band is
    // enough, as it shows text without depending on the shapes of the letters.
    for (int y = 52 * 4; y < 58 * 4; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            brightest = std::max (brightest, (int) image.getPixelAt (x, y).getGreen());
    EXPECT_GT (brightest, 150);
    pointer.release ({ 68, 0 });

    // After the release the one-line label starts at y 60, so the same band has to be dark.
    image = render (*glyph);
    brightest = 0;
    for (int y = 52 * 4; y < 58 * 4; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            brightest = std::max (brightest, (int) image.getPixelAt (x, y).getGreen());
    EXPECT_LT (brightest, 60);
}

//==============================================================================
TEST_F (GlyphFixture, ClosedMidDragEndsItsGestures)
{
    for (auto kind : allKinds)
    {
        SCOPED_TRACE ((int) kind);
        // Declared outside the inner block so that it outlives the glyph and still hears the
        // gestures ended during its destruction.
        GestureCounter gestures (params);
        {
            auto glyph = make (kind);
            Pointer pointer { *glyph };
            pointer.press ({ 60, 40 });
            pointer.drag ({ 60, 20 });
            // Without an open gesture the comparison below would be 0 against 0 and pass for
            // nothing.
            ASSERT_GT (gestures.totalBegins(), 0);
        }   // the host closes the window under the pointer
        EXPECT_EQ (gestures.totalEnds(), gestures.totalBegins());
    }
}

TEST_F (GlyphFixture, ShiftMovesATenthAsFarAndPressingItMidDragDoesNotJump)
{
    // Converged values after a held pointer: the smoothing reaches the target.
    const auto dragTo = [] (Pointer& pointer, juce::Point<float> p)
    {
        // Repeating one point lets the smoothing settle: 0.55 to the power 40 leaves next to
        // nothing of the distance.
        for (int i = 0; i < 40; ++i)
            pointer.drag (p);
    };

    params.setNormalised ("level", 0.2f);
    auto level = make (Kind::Level);
    Pointer fine { *level, shiftLeft() };
    fine.press ({ 60, 60 });
    dragTo (fine, { 60, 15 });   // 45 px up: half the range at full rate
    // 45 of 90 px is 0.5 of the range, and a tenth of that is 0.05.
    EXPECT_NEAR (params.normalised ("level"), 0.2f + 0.05f, 0.003f);
    fine.release ({ 60, 15 });

    params.setNormalised ("level", 0.2f);
    Pointer plain { *level };
    plain.press ({ 60, 60 });
    dragTo (plain, { 60, 15 });
    EXPECT_NEAR (params.normalised ("level"), 0.2f + 0.5f, 0.003f);
    // Shift pressed here (same press): further travel counts a tenth, from where the value is.
    dragTo (fine, { 60, 15 });
    // This pointer has shift set and aims at the same glyph, so its events continue the press made
    // by `plain`. The point has not moved, so neither may the value, although the whole 45 px
    // measured at a tenth would give 0.25.
    EXPECT_NEAR (params.normalised ("level"), 0.7f, 0.003f);
    // Another 45 px up from where shift came in, which adds 0.05.
    dragTo (fine, { 60, -30 });
    EXPECT_NEAR (params.normalised ("level"), 0.75f, 0.003f);
    fine.release ({ 60, -30 });

    // The second value and the layer amount slow down the same way.
    params.setNormalised ("still", 0.5f);
    auto world = make (Kind::World);
    Pointer sideways { *world, shiftLeft() };
    sideways.press ({ 20, 40 });
    // 85 of the 170 px sideways span is 0.5, reduced to 0.05 by shift.
    dragTo (sideways, { 20 + 85, 40 });   // half the sideways span
    EXPECT_NEAR (params.normalised ("still"), 0.55f, 0.003f);
    sideways.release ({ 105, 40 });

    params.setNormalised ("layerAmt", 0.5f);
    auto layer = make (Kind::Layer, 96, 62);
    Pointer amount { *layer, shiftLeft() };
    amount.press ({ 40, 50 });
    // 45 px up again, so the amount gains 0.05 as Level did.
    dragTo (amount, { 40, 5 });
    EXPECT_NEAR (params.normalised ("layerAmt"), 0.55f, 0.003f);
    amount.release ({ 40, 5 });
}

// A delta of 0.4 normally moves the value by 0.1; with shift held it moves by 0.01.
TEST_F (GlyphFixture, ShiftWheelNudgesATenthAsFar)
{
    params.setNormalised ("tune", 0.5f);
    auto tune = make (Kind::Tune);
    juce::MouseWheelDetails wheel { 0.0f, 0.4f, false, false, false };
    tune->mouseWheelMove (Pointer { *tune }.event ({ 10, 10 }), wheel);
    EXPECT_NEAR (params.normalised ("tune"), 0.6f, 1e-4f);
    tune->mouseWheelMove (Pointer { *tune, juce::ModifierKeys (juce::ModifierKeys::shiftModifier) }.event ({ 10, 10 }), wheel);
    EXPECT_NEAR (params.normalised ("tune"), 0.61f, 1e-4f);
}

TEST_F (GlyphFixture, TheValueShowsForAMomentAfterAWheelNudgeOrAReset)
{
    params.setNormalised ("space", 0.5f);
    auto space = make (Kind::Space);
    EXPECT_EQ (space->shownText(), "SPACE");

    juce::MouseWheelDetails wheel { 0.0f, 0.4f, false, false, false };
    space->mouseWheelMove (Pointer { *space }.event ({ 10, 10 }), wheel);
    // Taken after the nudge, so the measured time leaves out the handling of the event itself.
    const auto shownAt = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (space->shownText(), "AMOUNT 60%\nDEPTH 50%");

    // Polls the text until the idle label is back. The 3000 ms limit makes a label that never
    // returns fail the check below instead of hanging the test.
    while (space->shownText() != "SPACE" && juce::Time::getMillisecondCounterHiRes() - shownAt < 3000.0)
        juce::Thread::yield();
    const auto shownFor = juce::Time::getMillisecondCounterHiRes() - shownAt;
    EXPECT_EQ (space->shownText(), "SPACE");
    // The wide bounds leave room for a busy machine.
    EXPECT_GT (shownFor, 800.0);
    EXPECT_LT (shownFor, 1500.0);

    // The reset brings the amount back from 60 % to 50 %, and the text must show the new value.
    space->mouseDoubleClick (Pointer { *space }.event ({ 10, 10 }));
    EXPECT_EQ (space->shownText(), "AMOUNT 50%\nDEPTH 50%");
}

TEST_F (GlyphFixture, SpaceGoesToTheHostAndReturnPresses)
{
    for (auto kind : allKinds)
    {
        auto glyph = make (kind);
        int clicks = 0;
        glyph->onClick = [&] { ++clicks; };
        const auto before = snapshot();
        // Returning false tells the framework the key was not used, so it can travel on to the
        // parents and the host.
        for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
            EXPECT_FALSE (glyph->keyPressed (juce::KeyPress (key))) << (int) kind;
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (clicks, 0);

        const bool presses = kind == Kind::Pulse || kind == Kind::Harmony || kind == Kind::Layer;
        // Checked last because return changes state, as stepping the layer does. It is taken by
        // the three kinds that have a click action and passed on by the others.
        EXPECT_EQ (glyph->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)), presses) << (int) kind;
    }
}

//==============================================================================
TEST (GlyphKeys, TheKeysShowTheValueTheyMoveInTheLabelStrip)
{
    ParameterTree params;
    struct Case { Kind kind; int key; const char* shows; };
    const Case cases[] = {
        { Kind::Level, juce::KeyPress::upKey, " dB" },
        { Kind::Tune, juce::KeyPress::downKey, "%" },
        { Kind::World, juce::KeyPress::rightKey, "STRETCH " },
        { Kind::Space, juce::KeyPress::upKey, "AMOUNT " },
        { Kind::Layer, juce::KeyPress::upKey, "%" },
    };
    for (const auto& c : cases)
    {
        veldrin::Glyph glyph (params.tree, c.kind);
        glyph.setSize (96, 62);
        // A new glyph starts with its idle label, so the text seen after the key is due to the
        // key.
        EXPECT_EQ (glyph.shownText(), glyph.idleLabel());
        ASSERT_TRUE (glyph.keyPressed (juce::KeyPress (c.key)));
        EXPECT_TRUE (glyph.shownText().contains (c.shows)) << glyph.getLabel() << ": " << glyph.shownText();
        EXPECT_NE (glyph.shownText(), glyph.idleLabel());
    }

    // Stepping the layer with the arrows shows the layer's name, which is its readout.
    veldrin::Glyph layer (params.tree, Kind::Layer);
    layer.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // The key before this one showed the amount; stepping the choice must replace that at once
    // instead of waiting for it to time out.
    layer.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (layer.shownText(), layer.idleLabel());
}
