// Help cards: where a card goes (never over the control it explains and its value readout, never
// outside the window), the help of the rim arcs and the lock, and which help the card window asks
// for under the pointer.
#include "EditorFixture.h"
#include "editor/EditorLayout.h"
#include "editor/HelpCardWindow.h"
#include "editor/RimArcGeometry.h"
#include "editor/TooltipLook.h"
#include "ui/Glyph.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
// Built at the design size, so the control rectangles and the window rectangle below share one
// coordinate system.
const auto layout = EditorLayout::forHeight (EditorLayout::designHeight);
const juce::Rectangle<int> window { 0, 0, EditorLayout::designWidth, EditorLayout::designHeight };

/** Points a pointer may rest on inside a control: its middle and near each corner. */
std::vector<juce::Point<int>> restingPoints (juce::Rectangle<int> r)
{
    // A rectangle's right and bottom edges lie just outside it, so its bare corners would not all
    // be inside the control. With the 3 px inset, a control from 0 to 40 gives corners at 3 and
    // 37.
    const auto inner = r.reduced (3);
    return { r.getCentre(), inner.getTopLeft(), inner.getTopRight(), inner.getBottomLeft(), inner.getBottomRight() };
}
} // namespace

TEST (HelpCardPlacement, WithNothingToKeepClearTheCardSitsBesideThePointerAsBefore)
{
    struct Case { juce::Point<int> pointer, expected; };
    // The card is 200 by 60. It normally sits 14 px right of the pointer and 20 px below, so (100,
    // 300) gives (114, 320). Without room on the right it flips to the left with the same gap, 700
    // - 14 - 200 = 486; without room below it goes 12 px above, 480 - 12 - 60 = 408.
    const Case cases[] = {
        { { 100, 300 }, { 114, 320 } },   // below and right
        { { 700, 300 }, { 700 - 14 - 200, 320 } },   // near the right edge: left of the pointer
        { { 100, 480 }, { 114, 480 - 12 - 60 } },    // near the bottom: above it
    };
    for (const auto& c : cases)
        EXPECT_EQ (TooltipLook::placeCard ({ 200, 60 }, c.pointer, {}, window).getPosition(), c.expected) << c.pointer.toString();
}

TEST (HelpCardPlacement, NeverCoversTheControlItExplainsNorLeavesTheWindow)
{
    struct Control { const char* name; juce::Rectangle<int> bounds; };
    const Control controls[] = {
        { "world", layout.worldGlyph }, { "space", layout.spaceGlyph }, { "level", layout.levelGlyph },
        { "pulse", layout.pulseGlyph }, { "layer", layout.layerGlyph }, { "tune", layout.tuneGlyph },
        { "harmony", layout.harmonyGlyph }, { "tilt", layout.tiltGlyph }, { "keys", layout.keysGlyph },
        { "wave", layout.wavePicker }, { "world slot", layout.worldSlot },
    };
    // Cards from one line to the longest help the window has.
    const juce::Point<int> sizes[] = { { 120, 36 }, { 298, 66 }, { 298, 110 } };
    // 11 controls, 3 card sizes and 5 pointer positions make 165 placements. The corner positions
    // matter because the card starts from the pointer, and from a corner it may have to move a
    // different way than from the middle.
    for (const auto& control : controls)
        for (auto size : sizes)
            for (auto pointer : restingPoints (control.bounds))
            {
                const auto card = TooltipLook::placeCard (size, pointer, control.bounds, window);
                EXPECT_FALSE (card.intersects (control.bounds)) << control.name << " at " << pointer.toString() << " card " << card.toString();
                EXPECT_TRUE (window.contains (card)) << control.name << " card " << card.toString();
                // The card has to be moved to fit, not made narrower.
                EXPECT_EQ (card.getWidth(), size.x);
            }
}

TEST (HelpCardPlacement, TheLevelCardLeavesItsReadoutVisible)
{
    // The wheel on LEVEL shows its value in the label strip while the card may be up.
    TooltipLook look;
    const auto text = juce::String ("Level: drag up for louder. Double-click to reset.");
    const auto pointer = layout.levelGlyph.getCentre();
    // The label strip comes in the glyph's own coordinates; it is moved to the window's so that it
    // can be compared with the card.
    const auto readout = Glyph::labelStrip (layout.levelGlyph.getWidth(), layout.levelGlyph.getHeight(), false)
                             .translated (layout.levelGlyph.getX(), layout.levelGlyph.getY());
    // Checked first with nothing kept clear: if the card missed the readout anyway, the checks
    // below would prove nothing.
    EXPECT_TRUE (look.getTooltipBounds (text, pointer, window).intersects (readout)) << "the case to mend: beside the pointer, over the readout";

    // keepClear is state on the look that the next getTooltipBounds call reads, so it has to be
    // set before asking. Text and pointer stay the same, so the card moves because of this alone.
    look.keepClear = layout.levelGlyph;
    const auto card = look.getTooltipBounds (text, pointer, window);
    EXPECT_FALSE (card.intersects (readout));
    EXPECT_EQ (card.getY(), layout.levelGlyph.getBottom() + TooltipLook::clearance) << "just below the control";
    EXPECT_EQ (card.getX(), pointer.x + 14) << "still beside the pointer";
}

TEST (HelpCardPlacement, AnAreaTooSmallForAnyClearPlaceCoversTheLeast)
{
    // The control leaves 20 px free on every side, and the card is 150 by 30, so it fits in none
    // of the margins. Pushed against the top edge it spans y 0 to 30 and covers the control from
    // 20 to 30, which is 10 px; an overlap of 30 would mean the card lies wholly within the
    // control's height.
    const juce::Rectangle<int> area { 0, 0, 200, 100 }, control { 20, 20, 160, 60 };
    const auto card = TooltipLook::placeCard ({ 150, 30 }, { 100, 50 }, control, area);
    EXPECT_TRUE (area.contains (card));
    EXPECT_LT (card.getIntersection (control).getHeight(), 30) << card.toString();
}

//==============================================================================
TEST (RimArcHelp, EachArcSaysWhatItDoesWhatItsHalvesDoAndTheLock)
{
    // In arc order: the position in this list is the index that rim::help takes.
    const char* names[] = { "Bloom", "Pluck", "Light", "Drive", "Linger" };
    for (int k = 0; k < 5; ++k)
    {
        const auto text = rim::help (k);
        EXPECT_TRUE (text.startsWith (names[k])) << text;
        for (const char* part : { "inner half", "outer half", "lock", "synth", "world", "Double-click" })
            EXPECT_TRUE (text.contains (part)) << names[k] << " lacks " << part;
    }
    EXPECT_TRUE (rim::lockHelp().contains ("together"));
    EXPECT_TRUE (rim::lockHelp().contains ("inner half"));
}

TEST (RimArcHelp, ValueMarksHoldEveryDrawnDotAndRing)
{
    const juce::Point<float> centre { 380.0f, 245.0f };
    // 386 / 2 + 14 = 207. The marks checked below are centred at radius 203 and 207 for the synth
    // value and 211 for the world value, with half sizes of 5, 8 and 6 px.
    const float plateWidth = 386.0f, rimRadius = plateWidth * 0.5f + 14.0f;
    for (int k = 0; k < 5; ++k)
        for (float synth : { 0.0f, 0.5f, 1.0f })
            for (float world : { 0.0f, 0.3f, 1.0f })
            {
                const auto marks = rim::valueMarks (rim::extents[k], synth, world, centre, plateWidth);
                for (auto [value, r, radius] : { std::tuple { synth, rimRadius - 4.0f, 5.0f }, std::tuple { synth, rimRadius, 8.0f },
                                                 std::tuple { world, rimRadius + 4.0f, 6.0f } })
                {
                    // An arc spans 48 degrees from its start, so a value of 0.5 lies 24 degrees
                    // in: for an arc starting at -144 that is -120.
                    const float theta = juce::degreesToRadians (rim::extents[k].startDeg + 48.0f * value);
                    // Angles run clockwise from straight up and y grows downwards, hence sine for
                    // x and minus cosine for y.
                    const juce::Point<float> at { centre.x + r * std::sin (theta), centre.y - r * std::cos (theta) };
                    // The whole square around each mark has to fit, not just its centre, or a card
                    // could cut into the edge of a dot.
                    EXPECT_TRUE (marks.contains (juce::Rectangle<float> (at.x - radius, at.y - radius, 2 * radius, 2 * radius)))
                        << "arc " << k << " value " << value;
                }
            }
}

struct HelpCards : ::testing::Test, EditorFixture {};

TEST_F (HelpCards, OnAnArcItsHelpAndItsPillAndDotsAreKeptClear)
{
    const float values[] = { 0.0f, 0.5f, 1.0f };
    // The synth parameters in arc order. Their values are the ones varied because the pill sits
    // beside the synth value.
    const char* synthIds[] = { "attack", "pluck", "cutoff", "drive", "release" };
    for (int k = 0; k < 5; ++k)
        for (float v : values)
        {
            setNormalised (synthIds[k], v);
            const auto p = rimPoint (arcDegrees (k, 0.5f), 20.0f);
            // Hovering comes first, as it would with a real pointer, and the ASSERT makes sure the
            // arc under test is the hovered one before its help and pill are compared.
            editor->mouseMove (pointer (p));
            ASSERT_EQ (editor->getHoverArc(), k);
            const auto help = editor->helpAt (p);
            EXPECT_EQ (help.text, rim::help (k));
            EXPECT_TRUE (help.keepClear.toFloat().contains (editor->pillRect (k))) << "arc " << k;

            TooltipLook look;
            look.keepClear = help.keepClear;
            // The pointer stays at the middle of the arc while the pill travels with the value, so
            // the card is tried with the pill at both ends and right beside the pointer.
            const auto card = look.getTooltipBounds (help.text, p.roundToInt(), editor->getLocalBounds());
            EXPECT_FALSE (card.toFloat().intersects (editor->pillRect (k))) << "arc " << k << " at " << v;
            EXPECT_TRUE (editor->getLocalBounds().contains (card));
        }
}

TEST_F (HelpCards, TheLockHasHelpThePlateAndAnOpenPanelNone)
{
    // The same point that toggles lockArcs when pressed.
    const auto lock = editor->helpAt ({ 36.0f, 62.0f });
    EXPECT_EQ (lock.text, rim::lockHelp());
    EXPECT_TRUE (lock.keepClear.contains (juce::Rectangle<int> (16, 74, 200, 12))) << "the caption it shows";

    EXPECT_TRUE (editor->helpAt (editor->getPlate().getCentre()).text.isEmpty());

    const auto onArc = rimPoint (arcDegrees (2, 0.5f), 20.0f);
    // The panel is found by type, which does not depend on the stacking order, and shown directly,
    // without a click.
    for (auto* c : editor->getChildren())
        if (dynamic_cast<PulsePanel*> (c) != nullptr)
            c->setVisible (true);
    EXPECT_TRUE (editor->helpAt (onArc).text.isEmpty()) << "the arcs lie under the panel";
}

TEST_F (HelpCards, TheCardWindowAsksTheControlUnderThePointerOrTheWindowForWhatItDraws)
{
    auto& cards = editor->getHelpCards();
    Glyph* level = nullptr;
    // Found by kind, since several children are glyphs. The ASSERT below guards the dereferences
    // that follow.
    for (auto* c : editor->getChildren())
        if (auto* glyph = dynamic_cast<Glyph*> (c); glyph != nullptr && glyph->getKind() == Glyph::Kind::Level)
            level = glyph;
    ASSERT_NE (level, nullptr);

    // The position is given in the editor's coordinates even though the component asked about is
    // the child; the area to keep clear comes back in the same coordinates.
    const auto onLevel = cards.helpFor (*level, level->getBounds().getCentre().toFloat());
    EXPECT_EQ (onLevel.text, level->getTooltip());
    EXPECT_EQ (onLevel.keepClear, level->getBounds());

    const auto onArc = rimPoint (arcDegrees (3, 0.5f), 10.0f);
    editor->mouseMove (pointer (onArc));
    EXPECT_EQ (cards.helpFor (*editor, onArc).text, rim::help (3));
    // The pointer was last moved onto an arc and has not moved since, yet the plate gives no help:
    // the answer follows the position asked about, not the last hover.
    EXPECT_TRUE (cards.helpFor (*editor, editor->getPlate().getCentre()).text.isEmpty());
}
