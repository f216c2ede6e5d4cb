/*
 * Checks PulsePanel in two ways: its static functions are called with plain numbers, and a live
 * panel is driven by a simulated pointer while parameters and gestures are read back. The static
 * tests pin down the geometry, the target a press finds and the rules for switches and highlight.
 * The fixture tests take points from a Layout, click or drag there, then compare the host's values
 * and the gestures in a GestureLog. What the log holds depends on where a test creates or clears
 * it, so that order matters. The snapshot tests read single pixels of the painted panel.
 */
#include "ui/PulsePanel.h"

#include "engine/Synth.h"
#include "ui/PanelTestSupport.h"

#include <gtest/gtest.h>

using veldrin::PulsePanel;
using veldrin::Synth;
using namespace veldrin::test;
using Target = PulsePanel::Press::Target;

namespace
{
// The order matters: a position here is also the switch's index in a press and in the array from
// harmonySwitchesFor, so 4 is hm7. Reordering changes what the expected strings of ones and zeros
// mean.
const char* const switchIds[6] = { "hm2", "hm3", "hm5", "hm6", "hm7", "hm8" };

struct PulsePanelTest : PanelFixture<PulsePanel>
{
    // Clicks are aimed with these rectangles, not with the panel's own, so they hit only while the
    // panel under test is 760 by 520 too.
    PulsePanel::Layout layout = PulsePanel::layoutFor (760, 520);

    // One digit per switch in the order of switchIds: "011001" means hm3, hm5 and hm8 are on. The
    // values are read from the host, so a change that stayed inside the panel would not show.
    std::string switchesOn()
    {
        std::string on;
        for (auto* id : switchIds)
            on += host.value (id) > 0.5f ? '1' : '0';
        return on;
    }

    // Cells are 40 by 54 px, eight to a row. Cell 9 is column 1 of row 1, centred 40 + 20 = 60 px
    // right of and 54 + 27 = 81 px below the grid's corner. The argument is a place in the grid,
    // not a rhythm number; cellOf converts between them.
    juce::Point<int> rhythmCellCentre (int cell) const
    {
        return layout.rhythmGrid.getTopLeft() + juce::Point<int> (40 * (cell % 8) + 20, 54 * (cell / 8) + 27);
    }

    // The first 66 px of the row belong to the BY NOTE switch. Nine cells of 29 px follow, 0 for
    // ALL and 1 to 8 for the zones, so cell 4 is centred 66 + 116 + 14 = 196 px from the left.
    juce::Point<int> zoneCellCentre (int k) const
    {
        return { layout.zoneRow.getX() + 66 + 29 * k + 14, layout.zoneRow.getY() + 20 };
    }

    // Searches the page's order, since a rhythm's number need not be its cell. The result is -1
    // when the rhythm is not on that page, and rhythmCellCentre would turn that into a point left
    // of the grid.
    int cellOf (int page, int rhythm) const
    {
        for (int i = 0; i < 16; ++i)
            if (Synth::pageOrder (page)[i] == rhythm)
                return i;
        return -1;
    }
};
} // namespace

TEST (PulsePanelGeometry, NormalAndSmallerLayouts)
{
    const auto l = PulsePanel::layoutFor (760, 520);
    EXPECT_EQ (l.card, juce::Rectangle<int> (40, 50, 680, 420));
    EXPECT_EQ (l.closeBox, juce::Rectangle<int> (674, 64, 30, 30));
    EXPECT_EQ (l.rhythmGrid, juce::Rectangle<int> (336, 128, 320, 108));
    EXPECT_EQ (l.styleRow, juce::Rectangle<int> (530, 318, 168, 56));

    // The card stays centred: 660 of 700 px leaves 20 on each side, and 420 of 480 leaves 30 above
    // and below. The zone row is measured from the card's corner because the contents move with
    // the card.
    const auto small = PulsePanel::layoutFor (700, 480);
    EXPECT_EQ (small.card, juce::Rectangle<int> (20, 30, 660, 420));
    EXPECT_EQ (small.zoneRow.getPosition() - small.card.getPosition(), juce::Point<int> (296, 200));
}

// Areas overlap, so the order of matching counts as much as the rectangles. Edges are probed from
// both sides: the switch columns are 35 px wide from x = 78, so 112 is still switch 0, 113 is
// switch 1 and 288 is past the sixth.
TEST (PulsePanelGeometry, PressRegionsInOrder)
{
    const auto l = PulsePanel::layoutFor (760, 520);
    // The index is -1 for a target with a single area and for nothing; targets made of cells count
    // from 0.
    struct Case { juce::Point<int> p; bool byNote; Target target; int index; };
    const Case cases[] = {
        { { 10, 10 }, false, Target::close, -1 },
        { { 689, 79 }, false, Target::close, -1 },
        { { 183, 153 }, false, Target::amount, -1 },
        { { 72, 130 }, false, Target::amount, -1 },          // grown 8 px left, 12 px up
        { { 293, 175 }, false, Target::amount, -1 },
        { { 71, 153 }, false, Target::nothing, -1 },
        { { 183, 215 }, false, Target::harmony, -1 },
        { { 183, 237 }, false, Target::harmony, -1 },
        { { 78, 238 }, false, Target::harmonySwitch, 0 },    // the band under the harmony slider
        { { 112, 261 }, false, Target::harmonySwitch, 0 },
        { { 113, 250 }, false, Target::harmonySwitch, 1 },
        { { 287, 250 }, false, Target::harmonySwitch, 5 },
        { { 288, 250 }, false, Target::nothing, -1 },        // in the band, past the columns
        { { 77, 250 }, false, Target::nothing, -1 },
        { { 340, 258 }, false, Target::byNote, -1 },         // in the band: falls through to BY NOTE
        { { 440, 255 }, true, Target::zone, 1 },             // in the band: falls through to a zone cell
        { { 440, 255 }, false, Target::nothing, -1 },        // no zone cells without by-note mode
        { { 92, 302 }, false, Target::scale, 0 },
        { { 195, 327 }, false, Target::scale, 0 },
        { { 100, 365 }, false, Target::scale, 2 },
        { { 208, 332 }, false, Target::scale, 4 },
        { { 196, 310 }, false, Target::nothing, -1 },
        { { 398, 107 }, false, Target::pageTab, 0 },
        { { 541, 120 }, false, Target::pageTab, 1 },
        { { 470, 110 }, false, Target::nothing, -1 },        // between the tabs
        { { 336, 256 }, false, Target::byNote, -1 },
        { { 402, 250 }, true, Target::zone, 0 },
        { { 662, 287 }, true, Target::zone, 8 },
        { { 663, 270 }, true, Target::nothing, -1 },
        { { 336, 128 }, false, Target::rhythm, 0 },
        { { 376, 182 }, false, Target::rhythm, 9 },
        { { 655, 235 }, false, Target::rhythm, 15 },
        { { 336, 318 }, false, Target::rate, 0 },
        { { 503, 373 }, false, Target::rate, 3 },
        { { 530, 318 }, true, Target::style, 0 },
        { { 697, 340 }, false, Target::style, 3 },
        { { 600, 420 }, false, Target::nothing, -1 },
    };
    for (const auto& c : cases)
    {
        const auto press = PulsePanel::pressAt (l, c.p, c.byNote);
        EXPECT_EQ (press.target, c.target) << c.p.toString() << (c.byNote ? " by note" : "");
        EXPECT_EQ (press.index, c.index) << c.p.toString() << (c.byNote ? " by note" : "");
    }
}

// A threshold belongs to the "on" side: 0.1199 leaves everything off, 0.12 turns the octave on.
// The flags stand in the order of switchIds, which is not the order in which they come on.
TEST (PulsePanelRules, HarmonySwitchesFromTheSlider)
{
    struct Case { float v; std::array<bool, 6> on; };
    const Case cases[] = {
        { 0.0f, { false, false, false, false, false, false } },
        { 0.1199f, { false, false, false, false, false, false } },
        { 0.12f, { false, false, false, false, false, true } },     // octave first
        { 0.3f, { false, false, true, false, false, true } },       // then the fifth
        { 0.5f, { false, true, true, false, false, true } },        // the third
        { 0.68f, { false, true, true, true, false, true } },        // the sixth
        { 0.8399f, { false, true, true, true, false, true } },
        { 0.84f, { true, true, true, true, true, true } },          // second and seventh together
        { 1.0f, { true, true, true, true, true, true } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PulsePanel::harmonySwitchesFor (c.v), c.on) << c.v;
}

// Zones count from 1 and the array from 0, so zone 3 reads entry 2 of mixed, which is 1. Zone 0 is
// ALL: it has a rhythm only when the eight agree, hence 20 for equal and -1 for mixed. Without
// by-note mode the zone and the array are ignored and the pattern, 5, comes back.
TEST (PulsePanelRules, CurrentRhythmHighlight)
{
    const std::array<int, 8> equal { 20, 20, 20, 20, 20, 20, 20, 20 };
    const std::array<int, 8> mixed { 3, 8, 1, 10, 3, 2, 12, 13 };
    EXPECT_EQ (PulsePanel::currentRhythm (false, 0, 5, mixed), 5);
    EXPECT_EQ (PulsePanel::currentRhythm (false, 3, 5, mixed), 5);
    EXPECT_EQ (PulsePanel::currentRhythm (true, 3, 5, mixed), 1);
    EXPECT_EQ (PulsePanel::currentRhythm (true, 8, 5, mixed), 13);
    EXPECT_EQ (PulsePanel::currentRhythm (true, 0, 5, mixed), -1);
    EXPECT_EQ (PulsePanel::currentRhythm (true, 0, 5, equal), 20);
}

// The value is the distance from the slider's left edge over its 206 px, clamped to 0 and 1; once
// the drag has begun, the pointer's height no longer matters.
TEST_F (PulsePanelTest, HarmonySliderDragSetsTheSwitchesInsideOneSliderGesture)
{
    GestureLog log (host);
    const auto hs = layout.harmonySlider;

    pointer.press ({ hs.getX(), hs.getCentreY() });
    EXPECT_EQ (switchesOn(), "000000");
    pointer.drag ({ hs.getX() + 103, hs.getCentreY() });            // exactly 0.5
    EXPECT_EQ (switchesOn(), "011001");
    pointer.drag ({ hs.getX() + 400, 20 });                         // far outside: clamps at 1
    EXPECT_EQ (host.value ("harmony"), 1.0f);
    EXPECT_EQ (switchesOn(), "111111");
    pointer.drag ({ 0, 500 });
    EXPECT_EQ (host.value ("harmony"), 0.0f);
    EXPECT_EQ (switchesOn(), "000000");
    pointer.release ({ 0, 500 });

    // "harmony" is one gesture around the whole drag; every switch change is its own complete gesture.
    ASSERT_GE (log.events.size(), 2u);
    EXPECT_EQ (log.events.front(), "+harmony");
    EXPECT_EQ (log.events.back(), "-harmony");
    // Dropping the first and last event removes the slider's own pair and leaves the switches'
    // gestures; the size check above keeps this range valid. Only switches that change are
    // written: the press at 0 writes none, and at 1 the three already on do not appear again.
    const std::vector<std::string> inner (log.events.begin() + 1, log.events.end() - 1);
    EXPECT_EQ (GestureLog::completeGestures (inner), (std::vector<std::string> {
        "hm3", "hm5", "hm8",                          // on at 0.5
        "hm2", "hm6", "hm7",                          // on at 1
        "hm2", "hm3", "hm5", "hm6", "hm7", "hm8" })); // all off at 0
}

// A click on a switch writes that one parameter and leaves the slider alone. The next slider press
// sets all six from its own value, so hm7 goes off again.
TEST_F (PulsePanelTest, AHandToggledSwitchLastsUntilTheSliderMoves)
{
    GestureLog log (host);
    const auto hs = layout.harmonySlider;
    pointer.click ({ hs.getX() + 35 * 4 + 10, hs.getBottom() + 20 });  // "7th"
    EXPECT_EQ (switchesOn(), "000010");
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "hm7" }));

    // 62 of 206 px is 0.301, just past the fifth's threshold of 0.3; 61 px would give 0.296 and
    // the octave alone.
    pointer.click ({ hs.getX() + 62, hs.getCentreY() });               // 0.3: octave and fifth
    EXPECT_EQ (switchesOn(), "001001");
}

// The tolerance of 0.006 is a little over one pixel's step, 1 / 206 or about 0.0049. The drag to
// 51 px gives 0.248, and its 100 px upwards must not count.
TEST_F (PulsePanelTest, AmountSliderIsOneGestureAndClamps)
{
    GestureLog log (host);
    const auto s = layout.amountSlider;
    pointer.press ({ s.getX() + 103, s.getCentreY() });
    EXPECT_NEAR (host.value ("pulse"), 0.5f, 0.006f);
    pointer.drag ({ s.getX() + 51, s.getY() - 100 });
    EXPECT_NEAR (host.value ("pulse"), 0.25f, 0.006f);
    pointer.drag ({ 2000, s.getY() });
    EXPECT_EQ (host.value ("pulse"), 1.0f);
    pointer.release ({ 2000, s.getY() });
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "pulse" }));
    EXPECT_EQ (host.value ("harmony"), 0.0f);
}

// The page belongs to the panel and not to the host, so turning it logs nothing. It still decides
// what a cell means: with page 1 shown, cell 0 writes the first entry of that page's order, a
// number from 16 up.
TEST_F (PulsePanelTest, PageTabsChangeNoParameter)
{
    GestureLog log (host);
    pointer.click (PulsePanel::pageTab (layout, 1).getCentre());
    EXPECT_EQ (panel.shownPage(), 1);
    EXPECT_TRUE (log.events.empty());

    pointer.click (rhythmCellCentre (0));
    EXPECT_EQ (host.value ("pattern"), (float) Synth::pageOrder (1)[0]);
    EXPECT_GE (host.value ("pattern"), 16.0f);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "pattern" }));

    pointer.click (PulsePanel::pageTab (layout, 0).getCentre());
    EXPECT_EQ (panel.shownPage(), 0);
}

// Selecting a zone shows the page that holds its rhythm: 20 is on page 1, zone 1's starting rhythm
// on page 0. ALL has no single rhythm to follow, so page 1 is set by hand first, to tell keeping
// the page from turning back to 0.
TEST_F (PulsePanelTest, ByNoteZonesTurnToThePageOfTheirRhythm)
{
    // Without by-note mode the zone cells do not answer.
    pointer.click (zoneCellCentre (4));
    EXPECT_EQ (panel.selectedZone(), 0);

    GestureLog log (host);
    pointer.click ({ layout.zoneRow.getX() + 20, layout.zoneRow.getY() + 16 });
    EXPECT_EQ (host.value ("byNote"), 1.0f);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "byNote" }));

    host.set ("zr4", 20.0f); // F plays "Dembow", a groove
    pointer.click (zoneCellCentre (4));
    EXPECT_EQ (panel.selectedZone(), 4);
    EXPECT_EQ (panel.shownPage(), 1);

    pointer.click (zoneCellCentre (1)); // C plays "Rain", drifting
    EXPECT_EQ (panel.selectedZone(), 1);
    EXPECT_EQ (panel.shownPage(), 0);

    pointer.click (PulsePanel::pageTab (layout, 1).getCentre());
    pointer.click (zoneCellCentre (0)); // ALL keeps the page
    EXPECT_EQ (panel.selectedZone(), 0);
    EXPECT_EQ (panel.shownPage(), 1);

    pointer.click ({ layout.zoneRow.getX() + 20, layout.zoneRow.getY() + 16 });
    EXPECT_EQ (host.value ("byNote"), 0.0f);
}

// Where a press writes depends on mode and zone: "pattern" without by-note mode, one "zr"
// parameter for a selected zone, all eight in turn for ALL. The cells are looked up on page 0, so
// that page has to stay in view throughout.
TEST_F (PulsePanelTest, RhythmPressWritesPatternOneZoneOrAllEight)
{
    const int sparse = 0; // a rhythm none of the zones starts with
    const int cell = cellOf (0, sparse);
    // With -1 the clicks below would miss the grid, so the test stops here.
    ASSERT_GE (cell, 0);

    GestureLog log (host);
    pointer.click (rhythmCellCentre (cell));
    EXPECT_EQ (host.value ("pattern"), (float) sparse);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "pattern" }));

    host.set ("byNote", 1.0f);
    pointer.click (zoneCellCentre (2));
    log.clear();
    pointer.click (rhythmCellCentre (cellOf (0, 7)));
    EXPECT_EQ (host.value ("zr2"), 7.0f);
    // A press for zone 2 must not spill over: zone 1 keeps its starting rhythm and "pattern" keeps
    // the value of the earlier press.
    EXPECT_EQ (host.value ("zr1"), 3.0f);
    EXPECT_EQ (host.value ("pattern"), (float) sparse);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "zr2" }));

    // ALL, with zone rhythms that differ: nothing is highlighted until a rhythm is pressed.
    pointer.click (zoneCellCentre (0));
    EXPECT_EQ (panel.currentRhythm(), -1);
    log.clear();
    pointer.click (rhythmCellCentre (cell));
    for (int z = 1; z <= 8; ++z)
        EXPECT_EQ (host.value ("zr" + juce::String (z)), (float) sparse);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "zr1", "zr2", "zr3", "zr4", "zr5", "zr6", "zr7", "zr8" }));
    EXPECT_EQ (panel.currentRhythm(), sparse);
}

// Cells are 42 px wide, so 42 * 3 + 5 = 131 px falls in cell 3. "mode" is logged twice because
// each press is a gesture of its own; the value left is that of the later one.
TEST_F (PulsePanelTest, RateAndStyleRows)
{
    GestureLog log (host);
    pointer.click (layout.rateRow.getTopLeft() + juce::Point<int> (42 * 3 + 5, 30));
    pointer.click (layout.styleRow.getTopLeft() + juce::Point<int> (42 * 2 + 5, 30));
    host.set ("byNote", 1.0f);
    pointer.click (layout.styleRow.getTopLeft() + juce::Point<int> (42 * 3 + 5, 30)); // dimmed, still answers
    EXPECT_EQ (host.value ("rate"), 3.0f);
    EXPECT_EQ (host.value ("mode"), 3.0f);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "rate", "mode", "mode" }));
}

TEST_F (PulsePanelTest, SnapshotShowsTheCardAndTheCurrentRhythm)
{
    const auto image = snapshot (panel);
    keepPicture (image, "pulse-panel");

    EXPECT_EQ (image.getPixelAt (30, 300).getAlpha(), 0xF0);            // the veil beside the card
    EXPECT_EQ (image.getPixelAt (50, 300).getARGB(), 0xFF141414u);      // the card

    // The default rhythm "Rain" has the highlight; its neighbour does not. The probe sits in the
    // highlight's upper right, clear of the ring of dots and of the name.
    const int current = cellOf (0, 3);
    // Wraps from the last cell to the first, so the probe stays on the grid.
    const int other = (current + 1) % 16;
    auto probe = [&] (int cell) { return rhythmCellCentre (cell) + juce::Point<int> (15, -17); };
    // White at alpha 0x1A over the card's grey: 20 + 235 * 26 / 255 is about 43, with 3 levels to
    // spare for rounding. The neighbour must show the bare 20.
    EXPECT_NEAR (level (image, probe (current).x, probe (current).y), 0x14 + 0xEB * 0x1A / 255, 3);
    EXPECT_EQ (level (image, probe (other).x, probe (other).y), 0x14);

    // In by-note mode with ALL and differing zone rhythms nothing is highlighted.
    host.set ("byNote", 1.0f);
    // The first image keeps the pixels from before the change, so the panel is painted again.
    const auto byNote = snapshot (panel);
    keepPicture (byNote, "pulse-panel-by-note");
    EXPECT_EQ (level (byNote, probe (current).x, probe (current).y), 0x14);
}

// The pointer rests on cell 3 while the highlight is looked for on the cell of rhythm 20, found
// through page 1's order.
TEST_F (PulsePanelTest, GroovesPageSnapshot)
{
    host.set ("pattern", 20.0f);
    pointer.click (PulsePanel::pageTab (layout, 1).getCentre());
    pointer.move (rhythmCellCentre (3));
    panel.clock = 0.7f;
    keepPicture (snapshot (panel), "pulse-panel-grooves");
    const int current = cellOf (1, 20);
    const auto p = rhythmCellCentre (current) + juce::Point<int> (15, -17);
    EXPECT_NEAR (level (snapshot (panel), p.x, p.y), 0x14 + 0xEB * 0x1A / 255, 3);
}
