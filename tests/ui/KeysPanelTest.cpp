/*
 * Checks the keyboard-split panel, from its static helpers up to pointer input and rendered
 * pixels. A split is a sorted list of up to three cut keys plus four zone choices, of which the
 * first cuts + 1 are in use. The edit tests pass KeySplit values straight to static functions. The
 * fixture tests write a split into host parameters, drive the panel by pointer or direct call, and
 * read the split back from the same parameter tree. GestureLog objects are created after the setup
 * writes, so the expected ids are those the panel itself wrote.
 */
#include "ui/KeysPanel.h"

#include "ui/PanelTestSupport.h"

#include <gtest/gtest.h>

using veldrin::KeySplit;
using veldrin::KeysPanel;
using namespace veldrin::test;

namespace
{
// The numeric order matters: a zone pill steps through these values in turn, and the preset test
// uses (zone + 1) % 3 to get a different one.
constexpr int both = 0, synth = 1, world = 2;

// The zones array always has four entries; those beyond the last cut are normally filled with
// `both`.
KeySplit makeSplit (std::vector<int> cuts, std::array<int, 4> zones)
{
    KeySplit s;
    s.cuts = std::move (cuts);
    s.zones = zones;
    return s;
}

// Adds split access and key-to-pixel helpers. They all assume a 760 x 520 panel, so the pointer
// would miss its targets if the fixture used another size.
struct KeysPanelTest : PanelFixture<KeysPanel>
{
    // Reads the parameters afresh on each call, so it shows what the panel has written and not a
    // remembered copy.
    KeySplit split() { return KeySplit::read (host.tree); }

    // Writes all seven parameters. A split value of 0 means there is no cut in that slot, so slots
    // beyond `cuts` are cleared and nothing is left over from an earlier setup.
    void setSplit (std::vector<int> cuts, std::array<int, 4> zones)
    {
        for (int i = 0; i < 3; ++i)
            host.set ("split" + juce::String (i + 1), i < (int) cuts.size() ? (float) cuts[(size_t) i] : 0.0f);
        for (int i = 0; i < 4; ++i)
            host.set ("zone" + juce::String (i + 1), (float) zones[(size_t) i]);
    }

    juce::Rectangle<int> keyboard() const { return KeysPanel::layoutFor (760, 520).keyboard; }
    // Rounds to a whole pixel because pointer positions are integers; key 60 lies at 347.93 and
    // becomes 348.
    int xOf (int key) const { return (int) std::lround (KeysPanel::keyX (keyboard(), (float) key)); }
    int keyboardY() const { return keyboard().getCentreY(); }
};
} // namespace

TEST (KeysPanelGeometry, NormalSizeCardAndKeyboard)
{
    const auto l = KeysPanel::layoutFor (760, 520);
    EXPECT_EQ (l.card, juce::Rectangle<int> (30, 90, 700, 340));
    EXPECT_EQ (l.keyboard, juce::Rectangle<int> (70, 240, 620, 50));
    EXPECT_EQ (l.closeBox, juce::Rectangle<int> (30 + 740 - 86, 104, 30, 30));
    EXPECT_EQ (l.fadeSlider, juce::Rectangle<int> (140, 316, 220, 14));
    EXPECT_EQ (l.presetRow, juce::Rectangle<int> (70, 358, 620, 28));
    // Keys 21 to 108 span the full width in 87 equal steps, 620 / 87 or about 7.13 px per key,
    // with no difference between black and white keys.
    EXPECT_FLOAT_EQ (KeysPanel::keyX (l.keyboard, 21.0f), 70.0f);
    EXPECT_FLOAT_EQ (KeysPanel::keyX (l.keyboard, 108.0f), 690.0f);
}

TEST (KeysPanelGeometry, CutAtStaysWithinTheInnerKeys)
{
    const auto k = KeysPanel::layoutFor (760, 520).keyboard;
    struct Case { float x; int key; };
    // The position is rounded to the nearest key, then limited to 22 to 107, so that at least one
    // key is left on each side of a cut. For example x = 73 is 3 * 87 / 620 = 0.42 keys from the
    // left, which rounds to 21 and is raised to 22. The 1.49 and 1.51 cases lie on either side of
    // a rounding point.
    const Case cases[] = {
        { -50.0f, 22 }, { 70.0f, 22 }, { 73.0f, 22 },          // far left: never 21
        { 70.0f + 620.0f * 1.49f / 87.0f, 22 },
        { 70.0f + 620.0f * 1.51f / 87.0f, 23 },
        { KeysPanel::keyX (k, 60.0f), 60 },
        { 70.0f + 620.0f * 85.49f / 87.0f, 106 },
        { 70.0f + 620.0f * 85.5f / 87.0f, 107 },
        { 689.0f, 107 }, { 690.0f, 107 }, { 900.0f, 107 },     // far right: never 108
    };
    for (const auto& c : cases)
        EXPECT_EQ (KeysPanel::cutAt (k, c.x), c.key) << "x = " << c.x;
}

TEST (KeysPanelEdits, AddAndRemoveCuts)
{
    struct Case
    {
        const char* what;
        KeySplit before;
        bool add;
        // The key to cut at when `add` is true, otherwise the index of the cut to remove.
        int argument;
        KeySplit after;
    };
    // Adding a cut copies the divided zone into both halves and shifts later zones up: cutting
    // world at 72 gives world, world. A cut less than two keys from an existing one, or a fourth
    // cut, leaves the split unchanged. Removing cut i keeps the zone below it, drops zone i + 1,
    // shifts the rest down and fills the end with `both`. So removing index 1 from synth, world,
    // synth, world leaves synth, world, world, both. An index with no cut changes nothing.
    const Case cases[] = {
        { "cut zone 1 at 72", makeSplit ({ 60 }, { synth, world, both, both }), true, 72,
          makeSplit ({ 60, 72 }, { synth, world, world, both }) },
        { "cut zone 0 at 30", makeSplit ({ 60 }, { synth, world, both, both }), true, 30,
          makeSplit ({ 30, 60 }, { synth, synth, world, both }) },
        { "first cut", makeSplit ({}, { world, both, both, both }), true, 40,
          makeSplit ({ 40 }, { world, world, both, both }) },
        { "third cut", makeSplit ({ 40, 80 }, { synth, world, synth, both }), true, 60,
          makeSplit ({ 40, 60, 80 }, { synth, world, world, synth }) },
        { "one key above a cut", makeSplit ({ 60 }, { synth, world, both, both }), true, 61,
          makeSplit ({ 60 }, { synth, world, both, both }) },
        { "one key below a cut", makeSplit ({ 60 }, { synth, world, both, both }), true, 59,
          makeSplit ({ 60 }, { synth, world, both, both }) },
        { "two keys from a cut", makeSplit ({ 60 }, { synth, world, both, both }), true, 62,
          makeSplit ({ 60, 62 }, { synth, world, world, both }) },
        { "no fourth cut", makeSplit ({ 30, 60, 90 }, { synth, world, synth, world }), true, 45,
          makeSplit ({ 30, 60, 90 }, { synth, world, synth, world }) },
        { "remove the first of two", makeSplit ({ 48, 72 }, { synth, world, both, both }), false, 0,
          makeSplit ({ 72 }, { synth, both, both, both }) },
        { "remove the second of two", makeSplit ({ 48, 72 }, { synth, world, synth, world }), false, 1,
          makeSplit ({ 48 }, { synth, world, world, both }) },
        { "remove the middle of three", makeSplit ({ 30, 60, 90 }, { synth, world, synth, world }), false, 1,
          makeSplit ({ 30, 90 }, { synth, world, world, both }) },
        { "remove a cut that is not there", makeSplit ({ 60 }, { synth, world, both, both }), false, 3,
          makeSplit ({ 60 }, { synth, world, both, both }) },
    };
    for (const auto& c : cases)
    {
        const auto result = c.add ? KeysPanel::withCutAdded (c.before, c.argument)
                                  : KeysPanel::withCutRemoved (c.before, c.argument);
        EXPECT_EQ (result.cuts, c.after.cuts) << c.what;
        EXPECT_EQ (result.zones, c.after.zones) << c.what;
    }
}

TEST (KeysPanelEdits, MovingACutResortsAndLeavesTheZones)
{
    auto s = makeSplit ({ 48, 72 }, { synth, world, both, both });
    // `moveCut` edits the split in place and returns the moved cut's index after sorting: 48
    // becomes 80, which now comes after 72, so index 0 turns into 1. Zones belong to positions
    // from left to right, not to particular cuts, so they stay put.
    EXPECT_EQ (KeysPanel::moveCut (s, 0, 80), 1);
    EXPECT_EQ (s.cuts, (std::vector<int> { 72, 80 }));
    EXPECT_EQ (s.zones, (std::array<int, 4> { synth, world, both, both }));

    auto same = makeSplit ({ 48, 72 }, { synth, world, both, both });
    EXPECT_EQ (KeysPanel::moveCut (same, 0, 72), 1) << "the last of equal cuts";
}

TEST (KeysPanelEdits, FadeAndHintTexts)
{
    EXPECT_EQ (KeysPanel::fadeText (0.5f), "6 keys either side blend");
    // The count is the fade times 12, rounded: 0.03 * 12 = 0.36 gives 0 keys. The "off" wording is
    // for a fade of zero, not for a small fade that rounds to no keys.
    EXPECT_EQ (KeysPanel::fadeText (0.03f), "0 keys either side blend");
    EXPECT_EQ (KeysPanel::fadeText (0.0f), "off - the zones change at the cut");
    EXPECT_EQ (KeysPanel::fadeText (0.125f), "2 keys either side blend") << "1.5 rounds to even";
    EXPECT_EQ (KeysPanel::fadeText (1.0f), "12 keys either side blend");

    EXPECT_EQ (KeysPanel::hintText (0), "click the keyboard to cut it in two");
    EXPECT_TRUE (KeysPanel::hintText (2).startsWith ("click to cut again"));
    EXPECT_EQ (KeysPanel::hintText (3), "drag a cut to move it  -  double-click a cut to remove it");
}

TEST_F (KeysPanelTest, PressesAtTheKeyboardEndsCutAt22And107)
{
    const auto k = keyboard();
    pointer.click ({ k.getX(), keyboardY() });
    EXPECT_EQ (split().cuts, (std::vector<int> { 22 }));
    // `getRight()` is one past the last pixel, hence the - 1. That pixel rounds to key 108 and is
    // limited to 107.
    pointer.click ({ k.getRight() - 1, keyboardY() });
    EXPECT_EQ (split().cuts, (std::vector<int> { 22, 107 }));
}

TEST_F (KeysPanelTest, PressNearACutAddsNothingAndOnAMarkerGrabsIt)
{
    setSplit ({ 60 }, { synth, world, both, both });
    GestureLog log (host);

    // x = 356 maps to key 61, more than 7 px right of the marker at 60: refused as too close.
    ASSERT_EQ (KeysPanel::cutAt (keyboard(), 356.0f), 61);
    pointer.click ({ 356, keyboardY() });
    EXPECT_EQ (split().cuts, (std::vector<int> { 60 }));

    // Within 7 px of the marker: grabs it, writes nothing.
    pointer.press ({ xOf (60) + 5, keyboardY() });
    EXPECT_EQ (panel.draggedCut(), 0);
    pointer.release ({ xOf (60) + 5, keyboardY() });
    EXPECT_EQ (panel.draggedCut(), -1);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (KeysPanelTest, ThreeCutsRefuseAFourth)
{
    setSplit ({ 40, 60, 80 }, { synth, world, synth, world });
    GestureLog log (host);
    // Key 100 is far from all three cuts, so only the limit of three can refuse it. The direct
    // call below checks that the limit holds without the pointer as well.
    pointer.click ({ xOf (100), keyboardY() });
    panel.addCut (100);
    EXPECT_EQ (split().cuts, (std::vector<int> { 40, 60, 80 }));
    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (KeysPanel::hintText ((int) split().cuts.size()).contains ("click to cut again"));
}

TEST_F (KeysPanelTest, AddCutWritesEachChangedParameterAsACompleteGesture)
{
    setSplit ({ 60 }, { synth, world, both, both });
    GestureLog log (host);
    panel.addCut (72);
    EXPECT_EQ (split().cuts, (std::vector<int> { 60, 72 }));
    EXPECT_EQ (split().zones, (std::array<int, 4> { synth, world, world, both }));
    // Only parameters whose value changes are written, splits before zones. Here split2 goes from
    // 0 to 72 and zone3 from both to world, while the other five keep their values and stay out of
    // the log.
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "split2", "zone3" }));

    log.clear();
    panel.removeCut (0);
    EXPECT_EQ (split().cuts, (std::vector<int> { 72 }));
    EXPECT_EQ (split().zones, (std::array<int, 4> { synth, world, both, both }));
    // Removing the first cut moves 72 down from split2 to split1 and clears split2 to 0. Zone 2
    // stays world because the zone moving down into it is world too, so it is not written.
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "split1", "split2", "zone3" }));
}

TEST_F (KeysPanelTest, DoubleClickOnAMarkerRemovesIt)
{
    setSplit ({ 48, 72 }, { synth, world, both, both });
    // The handle sticks out above the keyboard, so a marker can be grabbed from outside the
    // keyboard rectangle.
    const juce::Point<int> marker { xOf (72), keyboard().getY() - 10 }; // on the handle

    pointer.press (marker);
    EXPECT_EQ (panel.draggedCut(), 1) << "the first press only starts a drag";
    pointer.release (marker);
    EXPECT_EQ (split().cuts, (std::vector<int> { 48, 72 }));

    // The second argument is the click count; a press with a count of 2 removes the cut under it.
    pointer.press (marker, 2);
    pointer.release (marker);
    EXPECT_EQ (split().cuts, (std::vector<int> { 48 }));
    EXPECT_EQ (split().zones, (std::array<int, 4> { synth, world, both, both }));
}

TEST_F (KeysPanelTest, AHoveredOrDraggedCutNamesTheFirstKeyAboveIt)
{
    // A cut at key n is named after key n itself, the lowest key of the zone above it. Octaves
    // follow 60 = C4, so 54 / 12 - 1 = 3 gives F#3.
    const struct { int cut; const char* name; } names[] = { { 54, "F#3" }, { 60, "C4" }, { 22, "A#0" }, { 107, "B7" }, { 69, "A4" } };
    for (const auto& n : names)
        EXPECT_EQ (KeysPanel::cutName (n.cut), n.name) << n.cut;

    setSplit ({ 54 }, { synth, world, both, both });
    // Renders the panel anew on each call, so it sees the current hover and drag state, and
    // returns the brightest green value in the name's box. The maximum is used because thin text
    // covers few pixels and would hardly raise an average.
    const auto nameBrightness = [&] (int cut)
    {
        const auto box = KeysPanel::cutNameBox (keyboard(), cut);
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        int best = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
        return best;
    };

    // A point on the veil, outside the card and away from every marker.
    pointer.move ({ 20, 20 });
    EXPECT_LT (nameBrightness (54), 60) << "named while the pointer is elsewhere";
    pointer.move ({ xOf (54), keyboard().getY() - 10 });
    EXPECT_GT (nameBrightness (54), 150) << "no name beside the hovered cut";

    pointer.press ({ xOf (54), keyboardY() });
    // The pointer ends up below the keyboard, so hovering cannot explain the name. The box is then
    // looked up at 66 because the name moves with the cut.
    pointer.drag ({ xOf (66), keyboardY() + 40 });   // off the marker: named because it is dragged
    ASSERT_EQ (split().cuts, (std::vector<int> { 66 }));
    EXPECT_GT (nameBrightness (66), 150) << "no name beside the dragged cut";
    pointer.release ({ xOf (66), keyboardY() + 40 });
}

TEST_F (KeysPanelTest, DraggingACutPastItsNeighbourResortsWithoutMovingTheZones)
{
    setSplit ({ 48, 72 }, { synth, world, both, both });
    pointer.press ({ xOf (48), keyboardY() });
    ASSERT_EQ (panel.draggedCut(), 0);

    pointer.drag ({ xOf (80), keyboardY() });
    EXPECT_EQ (split().cuts, (std::vector<int> { 72, 80 }));
    EXPECT_EQ (panel.draggedCut(), 1);
    EXPECT_EQ (split().zones, (std::array<int, 4> { synth, world, both, both }));

    // This works only if the panel took over the new index 1 after the first drag. With the old
    // index 0 it would move 72 instead and end with 30 and 80.
    pointer.drag ({ xOf (30), keyboardY() });
    EXPECT_EQ (split().cuts, (std::vector<int> { 30, 72 }));
    EXPECT_EQ (panel.draggedCut(), 0);

    // Automation takes the cuts away mid-drag: the drag writes nothing.
    setSplit ({}, { both, both, both, both });
    // Created after the cuts are cleared, so the log covers only the drag that follows. The
    // dragged index no longer refers to a cut, and the panel must cope with that while the button
    // is still down.
    GestureLog log (host);
    pointer.drag ({ xOf (90), keyboardY() });
    EXPECT_TRUE (split().cuts.empty());
    EXPECT_TRUE (log.events.empty());
    pointer.release ({ xOf (90), keyboardY() });
}

TEST_F (KeysPanelTest, ZonePillCyclesBackInThreeClicks)
{
    setSplit ({ 60 }, { synth, world, both, both });
    GestureLog log (host);
    // The pill's position depends on the cuts, so the list given here must match the split set
    // above.
    const auto pill = KeysPanel::pillRect (keyboard(), { 60 }, 1).getCentre();

    // Zone 2 starts at world, the last value, so the first click wraps round to both.
    const int expected[] = { both, synth, world };
    for (int choice : expected)
    {
        pointer.click (pill);
        EXPECT_EQ (split().zones[1], choice);
    }
    EXPECT_EQ (split().zones[0], synth);
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "zone2", "zone2", "zone2" }));
}

TEST_F (KeysPanelTest, PresetsWriteAllSevenParameters)
{
    const auto row = KeysPanel::layoutFor (760, 520).presetRow;
    struct Case { int preset; std::vector<int> cuts; std::array<int, 4> zones; };
    const Case cases[] = {
        { 0, {}, { both, both, both, both } },
        { 1, { 60 }, { synth, world, both, both } },
        { 2, { 60 }, { world, synth, both, both } },
    };
    for (const auto& c : cases)
    {
        // Start from a split where every one of the seven differs from the preset.
        host.set ("split1", 30); host.set ("split2", 50); host.set ("split3", 90);
        // Since unchanged values are not written, each zone starts one step away from its target:
        // world (2) becomes (2 + 1) % 3 = both (0). Otherwise some ids would be absent from the
        // expected log.
        for (int z = 1; z <= 4; ++z)
            host.set ("zone" + juce::String (z), (float) ((c.zones[(size_t) z - 1] + 1) % 3));

        GestureLog log (host);
        // Preset buttons repeat every 188 px, and 88 px in lands inside each one: x = 158, 346 and
        // 534.
        pointer.click ({ row.getX() + 188 * c.preset + 88, row.getCentreY() });
        EXPECT_EQ (split().cuts, c.cuts) << c.preset;
        EXPECT_EQ (split().zones, c.zones) << c.preset;
        EXPECT_EQ (log.completeGestures(),
                   (std::vector<std::string> { "split1", "split2", "split3", "zone1", "zone2", "zone3", "zone4" }));
        // Read directly from the host, because a cleared slot does not appear in `split().cuts`.
        EXPECT_EQ (host.value ("split2"), 0.0f);
        EXPECT_EQ (host.value ("split3"), 0.0f);
    }
}

TEST_F (KeysPanelTest, FadeDragIsOneGestureAndDoubleClickClearsIt)
{
    const auto f = KeysPanel::layoutFor (760, 520).fadeSlider;
    GestureLog log (host);

    // The track is 220 px wide, so the halfway press gives 110 / 220 = 0.5 and the quarter point
    // 55 / 220 = 0.25.
    pointer.press ({ f.getX() + f.getWidth() / 2, f.getCentreY() });
    EXPECT_NEAR (host.value ("fade"), 0.5f, 0.006f);
    pointer.drag ({ f.getX() + f.getWidth() / 4, f.getY() - 40 });   // leaves the slider, keeps following
    EXPECT_NEAR (host.value ("fade"), 0.25f, 0.006f);
    pointer.drag ({ f.getRight() + 200, f.getY() });
    EXPECT_EQ (host.value ("fade"), 1.0f);
    pointer.release ({ f.getRight() + 200, f.getY() });
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "fade" }));
    // One begin and one end: the moves in between must not open gestures of their own.
    EXPECT_EQ (log.events.size(), 2u);

    log.clear();
    // A press 30 px along sets about 0.14, so the final 0 has to come from the double-click and
    // not from the pointer's position.
    pointer.doubleClick ({ f.getX() + 30, f.getCentreY() });
    EXPECT_EQ (host.value ("fade"), 0.0f);
    // Each press moves it as a gesture of its own; the double-click, after the second release,
    // clears it in a third.
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { "fade", "fade", "fade" }));
}

TEST_F (KeysPanelTest, SnapshotShowsTheCardAndTheZoneAssignments)
{
    panel.applyPreset (1); // synth below C4, world from C4 up
    const auto image = snapshot (panel);
    keepPicture (image, "keys-panel");

    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0xF0);          // the veil
    EXPECT_NEAR (level (image, 10, 10), 0x0A, 1);
    EXPECT_EQ (image.getPixelAt (50, 300).getARGB(), 0xFF141414u);   // the card
    // The card starts at x = 30, so x = 25 still shows the veil.
    EXPECT_EQ (image.getPixelAt (25, 300).getAlpha(), 0xF0);          // just left of the card

    // A spot between key lines low on the keyboard: the synth zone is shaded more than the world zone.
    const int y = keyboard().getBottom() - 5;
    // Key lines are about 7 px apart, so adding 3 px lands between two of them. Keys 40 and 81 are
    // well away from the cut at 60, one in each zone.
    const int synthLevel = level (image, (int) KeysPanel::keyX (keyboard(), 40.0f) + 3, y);
    const int worldLevel = level (image, (int) KeysPanel::keyX (keyboard(), 81.0f) + 3, y);
    // White over the 0x14 card at the zone's alpha: 20 + 235 * 43 / 255 = 59 for synth, and 20 +
    // 235 * 9 / 255 = 28 for world.
    EXPECT_NEAR (synthLevel, 0x14 + 0xEB * 0x2B / 255, 3);
    EXPECT_NEAR (worldLevel, 0x14 + 0xEB * 0x09 / 255, 3);
}

TEST_F (KeysPanelTest, SnapshotWithTwoCutsAFadeAndAGrabbedMarker)
{
    setSplit ({ 48, 72 }, { synth, both, world, both });
    host.set ("fade", 0.25f);
    // The picture must be taken before the release, while the marker is still grabbed.
    pointer.press ({ xOf (72), keyboardY() });
    const auto image = snapshot (panel);
    keepPicture (image, "keys-panel-two-cuts");
    pointer.release ({ xOf (72), keyboardY() });

    // The fade band lights the keyboard right beside each cut, not far from it; the grabbed
    // marker is drawn at full white.
    const int y = keyboard().getBottom() - 5;
    // A fade of 0.25 reaches 0.25 * 12 = 3 keys from the cut. The first sample is about half a key
    // below 48 and the second about three and a half keys below it. Both are in the synth zone, so
    // the fade accounts for the difference in level.
    EXPECT_GT (level (image, xOf (48) - 4, y), level (image, xOf (44) + 3, y) + 10);
    EXPECT_GT (level (image, xOf (72), keyboard().getY() - 3), 0xF0);
}

TEST (KeysPanelGeometry, SmallerPanelKeepsOffsetsFromTheCard)
{
    const auto l = KeysPanel::layoutFor (700, 380);
    EXPECT_EQ (l.card, juce::Rectangle<int> (20, 30, 660, 320));
    // The keyboard narrows with the card, 660 - 80 = 580, but keeps its height and its offset of
    // (40, 150).
    EXPECT_EQ (l.keyboard, juce::Rectangle<int> (60, 180, 580, 50));
    // The close box follows the card's right edge: it starts 46 px before it at both sizes, 660 -
    // 46 = 614 here and 700 - 46 = 654 on the larger card.
    EXPECT_EQ (l.closeBox.getPosition() - l.card.getPosition(), juce::Point<int> (614, 14));
}
