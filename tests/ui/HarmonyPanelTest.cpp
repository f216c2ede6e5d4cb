/*
 * Checks the harmony panel at three levels: geometry worked out from a panel size and a point,
 * pointer input that ends up in host parameters, and rendered pixels. The geometry tests call
 * static functions and need no panel. The fixture tests mostly aim the simulated pointer at
 * rectangles taken from `layoutFor (760, 520)`, then read the result back from the host by
 * parameter id, while a GestureLog tells which parameters were written as whole gestures. One test
 * puts a second panel on the same parameter tree, where the shared `scale` value links the two.
 */
#include "ui/HarmonyPanel.h"
#include "ui/PulsePanel.h"

#include "ui/PanelTestSupport.h"

#include <gtest/gtest.h>

using veldrin::HarmonyPanel;
using veldrin::PulsePanel;
using namespace veldrin::test;
using Target = HarmonyPanel::Press::Target;

namespace
{
using HarmonyPanelTest = PanelFixture<HarmonyPanel>;
} // namespace

TEST (HarmonyPanelGeometry, NormalSizeLayout)
{
    const auto l = HarmonyPanel::layoutFor (760, 520);
    EXPECT_EQ (l.card, juce::Rectangle<int> (40, 60, 680, 400));
    EXPECT_EQ (l.closeBox, juce::Rectangle<int> (674, 74, 30, 30));
    EXPECT_EQ (l.puritySlider, juce::Rectangle<int> (80, 336, 380, 22));
    EXPECT_EQ (l.scaleList, juce::Rectangle<int> (520, 160, 150, 190));
    // Switches repeat every 62 px, a 54 px switch plus an 8 px gap: 80 + 5 * 62 = 390.
    EXPECT_EQ (l.synthSwitch (5), juce::Rectangle<int> (390, 168, 54, 28));
    EXPECT_EQ (l.worldSwitch (0), juce::Rectangle<int> (80, 250, 54, 28));

    // A smaller panel shrinks the card but keeps every control's offset from its corner.
    const auto small = HarmonyPanel::layoutFor (600, 400);
    EXPECT_EQ (small.card, juce::Rectangle<int> (20, 20, 560, 360));
    EXPECT_EQ (small.puritySlider.getPosition() - small.card.getPosition(), juce::Point<int> (40, 276));
}

TEST (HarmonyPanelGeometry, PressRegionsIncludingTheTwoPixelMargin)
{
    const auto l = HarmonyPanel::layoutFor (760, 520);
    struct Case { juce::Point<int> p; Target target; int index; };
    // Most points sit on either side of an edge. Switch 0 covers x 80 to 133, so with its margin
    // it answers from 78 to 135; switch 1 answers from 140, which leaves four dead pixels between
    // them. The slider's zone grows further, 8 px sideways and 12 px up and down: 80 - 8 = 72 and
    // 336 - 12 = 324. Scale rows are 28 px tall and repeat every 32 px, so y = 188 just misses row
    // 0. A press outside the card, such as (10, 10), counts as close.
    const Case cases[] = {
        { { 10, 10 }, Target::close, -1 },
        { { 689, 89 }, Target::close, -1 },
        { { 100, 182 }, Target::synthSwitch, 0 },
        { { 78, 166 }, Target::synthSwitch, 0 },    // 2 px left of and above the switch
        { { 135, 197 }, Target::synthSwitch, 0 },   // 2 px right of and below it
        { { 77, 182 }, Target::nothing, -1 },
        { { 100, 165 }, Target::nothing, -1 },
        { { 100, 198 }, Target::nothing, -1 },
        { { 137, 182 }, Target::nothing, -1 },      // between two switches
        { { 140, 182 }, Target::synthSwitch, 1 },
        { { 443, 182 }, Target::synthSwitch, 5 },
        { { 78, 248 }, Target::worldSwitch, 0 },
        { { 445, 279 }, Target::worldSwitch, 5 },
        { { 72, 324 }, Target::purity, -1 },
        { { 467, 369 }, Target::purity, -1 },
        { { 71, 347 }, Target::nothing, -1 },
        { { 534, 160 }, Target::scale, 0 },
        { { 663, 187 }, Target::scale, 0 },
        { { 600, 188 }, Target::nothing, -1 },      // the gap between two rows
        { { 600, 330 }, Target::scale, 5 },
        { { 533, 170 }, Target::nothing, -1 },
    };
    for (const auto& c : cases)
    {
        const auto press = HarmonyPanel::pressAt (l, c.p);
        EXPECT_EQ (press.target, c.target) << c.p.toString();
        EXPECT_EQ (press.index, c.index) << c.p.toString();
    }
}

TEST_F (HarmonyPanelTest, SynthAndWorldSwitchesAreIndependent)
{
    GestureLog log (host);
    const auto l = HarmonyPanel::layoutFor (760, 520);

    pointer.click (l.synthSwitch (2).getCentre());
    EXPECT_EQ (host.value ("sh5"), 1.0f);
    EXPECT_EQ (host.value ("wh5"), 0.0f);

    // The outermost corner of the margin has to work through real pointer input too, not just in
    // `pressAt`.
    pointer.click (l.worldSwitch (2).getTopLeft() - juce::Point<int> (2, 2));
    EXPECT_EQ (host.value ("wh5"), 1.0f);

    pointer.click (l.synthSwitch (2).getCentre());
    EXPECT_EQ (host.value ("sh5"), 0.0f);
    EXPECT_EQ (host.value ("wh5"), 1.0f);
    EXPECT_EQ (host.value ("sh3"), 0.0f);
    // Switching on and switching off are separate gestures, so "sh5" is listed twice, in click
    // order.
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "sh5", "wh5", "sh5" }));
}

TEST_F (HarmonyPanelTest, PurityFollowsThePointerUntilReleaseAndClamps)
{
    GestureLog log (host);
    const auto s = HarmonyPanel::layoutFor (760, 520).puritySlider;

    // The value is the distance along the 380 px track: 190 / 380 = 0.5, and 95 / 380 = 0.25
    // below. The tolerance of 0.006 allows about two pixels.
    pointer.press ({ s.getX() + 190, s.getCentreY() });
    EXPECT_TRUE (panel.isDraggingPurity());
    EXPECT_NEAR (host.value ("purity"), 0.5f, 0.006f);
    pointer.drag ({ s.getX() + 95, s.getBottom() + 150 });    // far outside the grown zone
    EXPECT_NEAR (host.value ("purity"), 0.25f, 0.006f);
    pointer.drag ({ 1000, 0 });
    EXPECT_EQ (host.value ("purity"), 1.0f);
    pointer.drag ({ -50, 0 });
    EXPECT_EQ (host.value ("purity"), 0.0f);
    // Releasing where the last drag ended means the release itself gives no reason for the value
    // to change.
    pointer.release ({ -50, 0 });
    EXPECT_FALSE (panel.isDraggingPurity());
    // The press, all three moves and the release count as one gesture.
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "purity" }));

    // After release further drags write nothing.
    pointer.drag ({ s.getRight(), s.getCentreY() });
    EXPECT_EQ (host.value ("purity"), 0.0f);
}

TEST_F (HarmonyPanelTest, AScaleChosenHereIsThePulsePanelsScale)
{
    PulsePanel pulse (host.tree);
    pulse.setSize (760, 520);
    GestureLog log (host);

    // Row 3 covers y 256 to 283, so this lands in its middle at 270.
    pointer.click ({ 560, 160 + 32 * 3 + 14 }); // "Lydian"
    EXPECT_EQ (host.value ("scale"), 3.0f);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "scale" }));

    // The pulse panel marks its Lydian cell (column 1, row 0) and no longer its Minor cell.
    const auto image = snapshot (pulse);
    const auto sg = PulsePanel::layoutFor (760, 520).scaleGrid;
    EXPECT_GT (level (image, sg.getX() + 128 - 9, sg.getY() + 13), 0xC0);
    // 0x14 is the plain card grey, so the old mark must be gone entirely rather than merely
    // dimmed.
    EXPECT_EQ (level (image, sg.getX() + 12 - 9, sg.getY() + 30 + 13), 0x14);
}

TEST_F (HarmonyPanelTest, SnapshotShowsTheCardAndTheSwitchesThatAreOn)
{
    host.set ("sh3", 1.0f);
    host.set ("purity", 0.5f);
    const auto image = snapshot (panel);
    keepPicture (image, "harmony-panel");

    const auto l = HarmonyPanel::layoutFor (760, 520);
    // The card's left edge is at x = 40, so x = 30 and x = 50 fall on either side of it.
    EXPECT_EQ (image.getPixelAt (30, 300).getAlpha(), 0xF0);           // the veil beside the card
    EXPECT_EQ (image.getPixelAt (50, 300).getARGB(), 0xFF141414u);     // the card
    const auto on = l.synthSwitch (1), off = l.synthSwitch (0);
    // White laid over the 0x14 card at alpha 0x33: 20 + 235 * 51 / 255 = 67. The switch that is
    // off uses alpha 0x0D and comes to about 31.
    EXPECT_NEAR (level (image, on.getX() + 4, on.getCentreY()), 0x14 + 0xEB * 0x33 / 255, 3);
    EXPECT_NEAR (level (image, off.getX() + 4, off.getCentreY()), 0x14 + 0xEB * 0x0D / 255, 3);

    // The slider's filled part reaches the middle of the track and no further.
    const auto s = l.puritySlider;
    // At 0.5 the fill ends 190 px along the track; the samples are at 100 px and 360 px.
    EXPECT_GT (level (image, s.getX() + 100, s.getCentreY()), 0x80);
    EXPECT_LT (level (image, s.getRight() - 20, s.getCentreY()), 0x50);
}
