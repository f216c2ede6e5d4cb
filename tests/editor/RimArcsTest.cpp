// Rim arcs: hit tests, pills, readouts, drags in both lock modes, reset, menus and learn cancel.
#include "editor/RimArcGeometry.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
constexpr juce::Point<float> centre { 380.0f, 245.0f };
constexpr float plateWidth = 386.0f;

// The point at an angle clockwise from up and a distance from the centre: at (90, 100) is (480,
// 245).
juce::Point<float> at (float degrees, float radius)
{
    const float a = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}
} // namespace

TEST (RimArcGeometry, BandEdgesAndAngleTolerance)
{
    const float edge = plateWidth * 0.5f;
    // The plate edge is at radius 193 and the band begins 3 px outside it. Arcs are 48 degrees
    // long with 12 degree gaps: LIGHT runs from -24 to 24 and DRIVE starts at 36. An arc still
    // answers 2 degrees past its end but not 4, so the middle of a gap, 6 degrees from both
    // neighbours, belongs to neither. -1 means no arc.
    const struct { float degrees, radius; int arc; } cases[] = {
        { 0.0f, edge + 20.0f, 2 },      // LIGHT, middle of the band
        { 0.0f, edge - 3.0f, -1 },      // 3 px inside the plate
        { 0.0f, edge + 2.9f, -1 },      // not yet in the band
        { 0.0f, edge + 3.1f, 2 },
        { 0.0f, edge + 33.9f, 2 },
        { 0.0f, edge + 35.0f, -1 },     // beyond the band
        { -144.0f, edge + 20.0f, 0 },   // BLOOM start
        { -146.0f, edge + 20.0f, 0 },   // 2 degrees before it still counts
        { -148.0f, edge + 20.0f, -1 },  // 4 degrees does not
        { 146.0f, edge + 20.0f, 4 },    // 2 degrees past LINGER's end
        { 148.0f, edge + 20.0f, -1 },
        { 180.0f, edge + 20.0f, -1 },   // the free bottom of the rim
        { -30.0f, edge + 20.0f, -1 },   // the middle of a gap
        { 26.0f, edge + 20.0f, 2 },     // 2 degrees past LIGHT, 10 before DRIVE
        { 34.0f, edge + 20.0f, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rim::arcIndexAt (centre, plateWidth, at (c.degrees, c.radius)), c.arc) << c.degrees << " deg at " << c.radius;
}

TEST (RimArcGeometry, AnglesAreClockwiseFromUp)
{
    EXPECT_NEAR (rim::angleOf (centre, centre + juce::Point<float> (0, -10)), 0.0f, 1e-4f);
    EXPECT_NEAR (rim::angleOf (centre, centre + juce::Point<float> (10, 0)), 90.0f, 1e-4f);
    // Left is -90, not 270: angles are signed, in the same form as the arcs' start angles, which
    // begin at -144.
    EXPECT_NEAR (rim::angleOf (centre, centre + juce::Point<float> (-10, 0)), -90.0f, 1e-4f);
}

TEST (RimArcGeometry, PillSitsBesideTheSynthValueAndNeverAboveTheTop)
{
    // LIGHT at 0.5 points straight up: 44 px beyond the plate edge, but clamped to y = 14.
    const auto top = rim::pillBounds (rim::extents[2], 0.5f, 5, centre, plateWidth);
    // The width follows the number of characters: 6.5 * 5 + 18 = 50.5.
    EXPECT_FLOAT_EQ (top.getWidth(), 6.5f * 5 + 18.0f);
    EXPECT_FLOAT_EQ (top.getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (top.getCentreX(), 380.0f);
    // Unclamped, the centre would be at y = 245 - 237 = 8. Clamped to 14, and with half the 18 px
    // height taken off, the top edge is at 5.
    EXPECT_FLOAT_EQ (top.getY(), 5.0f);

    // BLOOM at 0 sits at -144 degrees, 237 px from the centre.
    const auto low = rim::pillBounds (rim::extents[0], 0.0f, 5, centre, plateWidth);
    // 237 is the plate radius of 193 plus 44. At -144 degrees that puts the centre near (240.7,
    // 436.7), far enough down that the clamp plays no part.
    EXPECT_NEAR (low.getCentreX(), 380.0f + 237.0f * std::sin (juce::degreesToRadians (-144.0f)), 1e-3f);
    EXPECT_NEAR (low.getCentreY(), 245.0f - 237.0f * std::cos (juce::degreesToRadians (-144.0f)), 1e-3f);
}

TEST (RimArcGeometry, DescribeTable)
{
    // The rows sit around the changes of form: 999.4 Hz stays in whole Hz while 3000 becomes kHz,
    // 0.12 s is shown in ms while 1.0 s is not, and a pluck of 0.01 reads as a word while 0.02 is
    // a percentage. 25.5 % rounds up to 26.
    const struct { const char* id; float value; const char* text; } table[] = {
        { "cutoff", 3000.0f, "3.0 kHz" }, { "cutoff", 999.4f, "999 Hz" }, { "cutoff", 14000.0f, "14.0 kHz" }, { "cutoff", 250.0f, "250 Hz" },
        { "attack", 0.12f, "120 ms" }, { "attack", 1.2f, "1.2 s" }, { "attack", 0.002f, "2 ms" }, { "release", 1.0f, "1.0 s" },
        { "pluck", 0.01f, "sustain" }, { "pluck", 0.5f, "50%" }, { "pluck", 0.02f, "2%" },
        { "drive", 0.0f, "0%" }, { "drive", 0.255f, "26%" },
    };
    for (const auto& row : table)
        EXPECT_EQ (rim::describe (row.id, row.value), juce::String::fromUTF8 (row.text)) << row.id << " " << row.value;
}

TEST (RimArcGeometry, LockedDragKeepsTheDistanceAndStopsAtTheEnds)
{
    // The arguments are the pointer's value, the side grabbed (0 synth, 1 world) and both values
    // at the press. The distance is 0.3, so a synth at 0.8 asks for a world of 1.1, which stops at
    // 1.
    auto v = rim::lockedDrag (0.8f, 0, 0.2f, 0.5f);
    EXPECT_FLOAT_EQ (v.synth, 0.8f);
    EXPECT_FLOAT_EQ (v.world, 1.0f);
    // Back at the start, the world is 0.5 again. The distance comes from the values at the press,
    // not from the stopped ones, so hitting an end does not squeeze the pair together for good.
    v = rim::lockedDrag (0.2f, 0, 0.2f, 0.5f);
    EXPECT_FLOAT_EQ (v.synth, 0.2f);
    EXPECT_FLOAT_EQ (v.world, 0.5f);
    // Grabbing the world ring: the pointer moves the world, the synth follows below it.
    v = rim::lockedDrag (0.9f, 1, 0.2f, 0.5f);
    EXPECT_FLOAT_EQ (v.world, 0.9f);
    EXPECT_NEAR (v.synth, 0.6f, 1e-6f);
    // The synth would be 0.1 - 0.3 = -0.2 and stops at 0. The world then rests at 0.3, the full
    // distance above it, instead of following the pointer down to 0.1.
    v = rim::lockedDrag (0.1f, 1, 0.2f, 0.5f);
    EXPECT_FLOAT_EQ (v.synth, 0.0f);
    EXPECT_NEAR (v.world, 0.3f, 1e-6f);
}

TEST (RimArcGeometry, PressSide)
{
    EXPECT_EQ (rim::pressSide (true, 0.4f, 0.4f, 193.0f + 25.0f, 386.0f), 0);   // one dot: always the synth
    // With the two values apart, the distance from the centre decides even when locked: 20 px
    // outside the plate is the world's half.
    EXPECT_EQ (rim::pressSide (true, 0.2f, 0.5f, 193.0f + 20.0f, 386.0f), 1);
    // Unlocked, equal values do not matter: 20 px out picks the world and 10 px the synth.
    EXPECT_EQ (rim::pressSide (false, 0.4f, 0.4f, 193.0f + 20.0f, 386.0f), 1);
    EXPECT_EQ (rim::pressSide (false, 0.4f, 0.4f, 193.0f + 10.0f, 386.0f), 0);
}

//==============================================================================
struct RimArcsEditor : ::testing::Test, EditorFixture
{
    RimArcsEditor()
    {
        // Keeps each menu and its answer callback without showing anything, so a test can answer
        // later, or after the editor has been destroyed.
        editor->showMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)> respond)
        {
            shownMenus.push_back (menu);
            pendingResponse = std::move (respond);
        };
    }

    std::vector<juce::PopupMenu> shownMenus;
    std::function<void (int)> pendingResponse;

    /** Counts gesture begins and ends on one parameter. */
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        // The parentheses pick which counter to raise: begins when a gesture starts, ends when it
        // finishes.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    };
};

TEST_F (RimArcsEditor, LockedDragMovesBothAndComesBack)
{
    setNormalised ("lockArcs", 1.0f);
    setNormalised ("attack", 0.2f);
    setNormalised ("attackW", 0.5f);
    Gestures gestures;
    param ("attack").addListener (&gestures);

    // The press fixes the starting pair, 0.2 and 0.5, that both drags below are measured from.
    editor->mouseDown (pointer (rimPoint (arcDegrees (0, 0.2f), 10.0f)));   // inner half
    EXPECT_EQ (editor->getDragArc(), 0);
    editor->mouseDrag (pointer (rimPoint (arcDegrees (0, 0.8f), 10.0f)));
    EXPECT_NEAR (normalised ("attack"), 0.8f, 1e-4f);
    // 0.8 + 0.3 goes past the end, so the world stops at 1; the drag back has to restore 0.5.
    EXPECT_NEAR (normalised ("attackW"), 1.0f, 1e-4f);
    editor->mouseDrag (pointer (rimPoint (arcDegrees (0, 0.2f), 10.0f)));
    EXPECT_NEAR (normalised ("attack"), 0.2f, 1e-4f);
    EXPECT_NEAR (normalised ("attackW"), 0.5f, 1e-4f);
    EXPECT_TRUE (editor->getArcs()[0].readout.endsWith (" ms") || editor->getArcs()[0].readout.endsWith (" s"));
    editor->mouseUp (pointer (rimPoint (arcDegrees (0, 0.2f), 10.0f)));
    EXPECT_EQ (editor->getDragArc(), -1);
    EXPECT_TRUE (editor->getArcs()[0].readout.isEmpty());
    // Two drag moves still make one gesture: it begins at the press and ends at the release, so a
    // host sees a single edit.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The parameter holds a pointer to this local listener, so it has to be removed before the
    // test returns.
    param ("attack").removeListener (&gestures);
}

TEST_F (RimArcsEditor, UnlockedOuterPressMovesOnlyTheWorld)
{
    setNormalised ("lockArcs", 0.0f);
    setNormalised ("cutoff", 0.5f);
    setNormalised ("cutoffW", 0.5f);
    // Both values are equal, so with the lock off only the distance from the plate tells which one
    // is grabbed: 20 px is the outer half.
    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.5f), 20.0f)));
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 0.9f), 20.0f)));
    EXPECT_NEAR (normalised ("cutoff"), 0.5f, 1e-4f);
    EXPECT_NEAR (normalised ("cutoffW"), 0.9f, 1e-4f);
    EXPECT_TRUE (editor->getArcs()[2].readout.startsWith ("WORLD  ")) << editor->getArcs()[2].readout;
    // The pill is as wide as its readout, side prefix included, by the same rule the geometry test
    // checks.
    EXPECT_EQ (editor->pillRect (2).getWidth(), 6.5f * (float) editor->getArcs()[2].readout.length() + 18.0f);
    editor->mouseUp (pointer (rimPoint (arcDegrees (2, 0.9f), 20.0f)));

    // The inner half moves only the synth.
    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.5f), 8.0f)));
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 0.1f), 8.0f)));
    EXPECT_NEAR (normalised ("cutoff"), 0.1f, 1e-4f);
    // Still at 0.9 from the first drag: neither the new press nor the inner drag touches the
    // world.
    EXPECT_NEAR (normalised ("cutoffW"), 0.9f, 1e-4f);
    EXPECT_TRUE (editor->getArcs()[2].readout.startsWith ("SYNTH  "));
    editor->mouseUp (pointer (rimPoint (arcDegrees (2, 0.1f), 8.0f)));
}

TEST_F (RimArcsEditor, DoubleClickResetsBothEvenWhenApart)
{
    setNormalised ("lockArcs", 0.0f);
    setNormalised ("release", 0.9f);
    setNormalised ("releaseW", 0.1f);
    // The 2 is the click count. The press is on the inner half with the lock off, which would
    // otherwise grab only the synth.
    editor->mouseDown (pointer (rimPoint (arcDegrees (4, 0.5f), 10.0f), 2));
    EXPECT_EQ (editor->getDragArc(), -1);
    // Read as the real value, not the normalised one: both return to the default of 1.2 from
    // opposite ends of the range.
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("release")->load(), 1.2f, 1e-4f);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("releaseW")->load(), 1.2f, 1e-4f);
}

TEST_F (RimArcsEditor, TheSamePressDeliveredTwiceIsHandledOnce)
{
    setNormalised ("lockArcs", 1.0f);
    const auto press = pointer ({ 36.0f, 62.0f });
    editor->mouseDown (press);
    // The first press turned the lock off. If this repeat counted, the lock would be on again and
    // the next check would fail.
    editor->mouseDown (press);   // the editor hears its own events as a listener too
    EXPECT_LT (normalised ("lockArcs"), 0.5f);
    // A newly built event at the same point is a press of its own and toggles the lock back on.
    editor->mouseDown (pointer ({ 36.0f, 62.0f }));
    EXPECT_GT (normalised ("lockArcs"), 0.5f);
}

TEST_F (RimArcsEditor, HoverKeepsThePillWhileMovingOntoIt)
{
    setNormalised ("attack", 0.0f);
    editor->mouseMove (pointer (rimPoint (arcDegrees (0, 0.1f), 20.0f)));
    EXPECT_EQ (editor->getHoverArc(), 0);
    // The hover is set by the move itself, but the glow is still 0 because no timer callback has
    // run in between.
    EXPECT_EQ (editor->getRimGlow(), 0.0f);
    // The pill's centre is 44 px outside the plate, beyond the band where arcs are hit, so the hit
    // test alone would drop the hover on the way to the pill.
    editor->mouseMove (pointer (editor->pillRect (0).getCentre()));
    EXPECT_EQ (editor->getHoverArc(), 0);
    editor->mouseMove (pointer (editor->getPlate().getCentre()));
    EXPECT_EQ (editor->getHoverArc(), -1);
    editor->mouseMove (pointer (rimPoint (arcDegrees (1, 0.5f), 20.0f)));
    EXPECT_EQ (editor->getHoverArc(), 1);
    editor->mouseExit (pointer ({ -5.0f, -5.0f }));
    EXPECT_EQ (editor->getHoverArc(), -1);
}

TEST_F (RimArcsEditor, ALearnIsCancelledByAnOrdinaryClickButNotByAMenuClick)
{
    processor->armLearn ("attack");
    // A menu click opens the menu and leaves the armed target as it is.
    editor->mouseDown (pointer (rimPoint (arcDegrees (0, 0.5f), 10.0f), 1, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (processor->getArmedLearnTarget(), VeldrinAudioProcessor::learnIndex ("attack"));
    EXPECT_EQ (shownMenus.size(), 1u);   // the menu for BLOOM and its world twin
    EXPECT_EQ (editor->getDragArc(), -1);

    const float before = normalised ("attack");
    // Pressed at 0.9, far from any value set here, so a press that also grabbed the arc would show
    // up in the last check.
    editor->mouseDown (pointer (rimPoint (arcDegrees (0, 0.9f), 10.0f)));
    EXPECT_EQ (processor->getArmedLearnTarget(), -1);
    EXPECT_EQ (editor->getDragArc(), -1);   // the click only cancelled
    EXPECT_EQ (normalised ("attack"), before);
}

TEST_F (RimArcsEditor, MenuItemsAndChoices)
{
    processor->armLearn ("world");   // bind controller 1 elsewhere first: "still" has it by default
    const auto menu = editor->buildMidiMenu ({ "world", "still" });
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    // Each target has two numbers by its place in the list: 1 and 2 for the first, 3 and 4 for the
    // second, the odd one to assign and the even one to forget. Number 2 is absent because "world"
    // has no controller to forget.
    ASSERT_EQ (items.size(), 3);
    EXPECT_TRUE (items[0].startsWith ("1 ") && items[0].endsWith (": move a MIDI control to assign it"));
    EXPECT_TRUE (items[1].startsWith ("3 "));
    EXPECT_TRUE (items[2].startsWith ("4 ") && items[2].endsWith (": forget MIDI control 1 (the mod wheel)")) << items[2];

    const std::vector<juce::String> ids { "world", "still" };
    // 3 is the odd number of the second target, so it arms "still". The call takes the processor
    // and needs no editor.
    VeldrinAudioProcessorEditor::applyMenuChoice (*processor, ids, 3);
    EXPECT_EQ (processor->getArmedLearnTarget(), VeldrinAudioProcessor::learnIndex ("still"));
    VeldrinAudioProcessorEditor::applyMenuChoice (*processor, ids, 4);   // forgetting also disarms that target
    EXPECT_EQ (processor->getLearnedController (VeldrinAudioProcessor::learnIndex ("still")), -1);
    EXPECT_EQ (processor->getArmedLearnTarget(), -1);
    VeldrinAudioProcessorEditor::applyMenuChoice (*processor, ids, 0);   // dismissed
    // 9 would belong to a fifth target, but the list has two.
    VeldrinAudioProcessorEditor::applyMenuChoice (*processor, ids, 9);   // out of range
    EXPECT_EQ (processor->getArmedLearnTarget(), -1);
    VeldrinAudioProcessorEditor::applyMenuChoice (*processor, { "lockArcs" }, 1);   // no learn target: disarms
    EXPECT_EQ (processor->getArmedLearnTarget(), -1);
}

TEST_F (RimArcsEditor, AMenuAnsweredAfterTheEditorIsGoneDoesNothing)
{
    processor->cancelLearn();
    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.5f), 10.0f), 1, juce::ModifierKeys::rightButtonModifier));
    // An empty std::function throws when called, so the test stops here if no menu was asked for.
    ASSERT_TRUE (pendingResponse);
    editor.reset();
    // The callback outlives the editor it came from, so it has to notice that the editor is gone
    // before touching anything of it. With the editor open, 1 would arm the first target.
    pendingResponse (1);   // "assign" chosen after the window closed
    EXPECT_EQ (processor->getArmedLearnTarget(), -1);
}

TEST_F (RimArcsEditor, AMenuAnsweredWhileTheEditorIsOpenArms)
{
    processor->cancelLearn();
    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.5f), 10.0f), 1, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (pendingResponse);
    // 3 is the second target's assign item, the world twin of the arc. This is the counterpart of
    // the test above: the same kind of answer does arm while the editor exists.
    pendingResponse (3);
    EXPECT_EQ (processor->getArmedLearnTarget(), VeldrinAudioProcessor::learnIndex ("cutoffW"));
}
