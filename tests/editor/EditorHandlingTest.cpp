// The editor under a player's habits: a press that closes a panel does nothing else, keys the
// window does not need go to the host, arcs stop at their ends, ctrl-click opens the menu, shift
// slows a drag, values show for a moment, a reopened window replays nothing, help texts show.
#include "EditorFixture.h"
#include "editor/RimArcGeometry.h"
#include "editor/TooltipLook.h"
#include "family/ScalingEditor.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <map>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
// Adds to the shared fixture a count of menu requests, lookups of the editor's children and events
// that begin on a child.
struct EditorHandling : ::testing::Test, EditorFixture
{
    EditorHandling()
    {
        // Replaces the popup with a counter, so no menu opens and its result callback is never
        // called. An editor that a test makes later does not have this replacement.
        editor->showMenu = [this] (const juce::PopupMenu&, std::function<void (int)>) { ++menus; };
    }

    // Finds a direct child of the editor by its type. One must exist; if there are several, the
    // last is returned.
    template <typename Child>
    Child& only()
    {
        Child* found = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<Child*> (c))
                found = typed;
        return *found;
    }

    // A reference cannot express "not found", so a missing glyph throws, which GoogleTest reports
    // as a failure of the running test.
    Glyph& glyphOf (Glyph::Kind kind)
    {
        for (auto* c : editor->getChildren())
            if (auto* glyph = dynamic_cast<Glyph*> (c); glyph != nullptr && glyph->getKind() == kind)
                return *glyph;
        throw std::runtime_error ("no such glyph");
    }

    /** Every parameter's normalised value. */
    std::map<juce::String, float> values()
    {
        // Keyed by parameter ID, so two snapshots taken around an action compare equal only if no
        // ranged parameter changed.
        std::map<juce::String, float> v;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                v[ranged->getParameterID()] = ranged->getValue();
        return v;
    }

    /** A pointer event that began on `origin` (a child), at p in editor coordinates. */
    juce::MouseEvent pointerOn (juce::Component& origin, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto time = juce::Time (3000000 + 1000 * ++moments);
        // A mouse event carries its position relative to the component it began on. The editor
        // receives the same event as the child does, and must convert the position itself.
        const auto local = origin.getLocalPoint (editor.get(), p);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &origin, &origin, time, local, time, 1, false);
    }

    int menus = 0;
};
} // namespace

//==============================================================================
struct OutsideClickCase
{
    // The panel's name picks the component to show; together with the name of the place it labels
    // a failure through SCOPED_TRACE.
    const char* panel;
    const char* where;
    juce::Point<float> at;
};

TEST_F (EditorHandling, APressThatClosesAPanelIsConsumedWhole)
{
    // Fraction 0.15 of arc 2 lies at -24 + 48 * 0.15 = -16.8 degrees. The values are set to 0.8
    // below, so a press that leaked through to the arc would show up as a clear change.
    const auto lightAboveTheCard = rimPoint (arcDegrees (2, 0.15f), 25.0f);   // the outer band, above every card
    const juce::Point<float> lock { 36.0f, 62.0f };
    // The lock starts on, so a press that leaked through to it would switch it off and alter the
    // snapshot.
    setNormalised ("lockArcs", 1.0f);
    setNormalised ("cutoff", 0.8f);
    setNormalised ("cutoffW", 0.8f);

    for (const auto* panelName : { "pulse", "harmony", "keys" })
    {
        for (const auto& c : { OutsideClickCase { panelName, "LIGHT arc", lightAboveTheCard }, OutsideClickCase { panelName, "lock", lock } })
        {
            SCOPED_TRACE (juce::String (c.panel) + " panel, " + c.where);
            juce::Component& panel = juce::String (c.panel) == "pulse"     ? static_cast<juce::Component&> (only<PulsePanel>())
                                   : juce::String (c.panel) == "harmony" ? static_cast<juce::Component&> (only<HarmonyPanel>())
                                                                           : static_cast<juce::Component&> (only<KeysPanel>());
            // Needed on each pass, because the press hides the panel again.
            panel.setVisible (true);
            const auto before = values();

            // As the framework delivers it: the panel first (it hides itself), then the editor
            // listening to its children; then the drag and release the same way.
            const auto press = pointerOn (panel, c.at);
            panel.mouseDown (press);
            editor->mouseDown (press);
            EXPECT_FALSE (panel.isVisible());
            // The 60 px sideways move would shift a value if the editor had begun a drag on the
            // press.
            const auto drag = pointerOn (panel, c.at + juce::Point<float> (60.0f, 0.0f));
            panel.mouseDrag (drag);
            editor->mouseDrag (drag);
            panel.mouseUp (drag);
            editor->mouseUp (drag);

            EXPECT_EQ (values(), before);
            // -1 means that no arc is being dragged.
            EXPECT_EQ (editor->getDragArc(), -1);
        }
    }

    // The next press on the window is the controls' again.
    editor->mouseDown (pointer (lock));
    // Shows that the swallowing ends with the release: the same point that was ignored under a
    // panel now toggles the lock.
    EXPECT_LT (normalised ("lockArcs"), 0.5f);
}

TEST_F (EditorHandling, ArcsStopAtTheEndTheyArePushedPast)
{
    // Angles as the pointer reports them (-180…180), carried past each end of each arc, over
    // the gaps, the free bottom of the rim and round the back.
    for (int k = 0; k < 5; ++k)
    {
        const auto arc = rim::extents[k];
        // An arc spans 48 degrees, which leaves 312 outside it. The two ends are equally near at
        // 156 degrees beyond, so 150 still belongs clearly to the end that was passed.
        for (float beyond : { 1.0f, 10.0f, 40.0f, 90.0f, 150.0f })
        {
            // Wraps the angle into the range the pointer reports: an arc ending at 144 and passed
            // by 40 degrees gives 184, which becomes -176.
            const float pastStart = std::remainder (arc.startDeg - beyond, 360.0f);
            const float pastEnd = std::remainder (arc.endDeg + beyond, 360.0f);
            EXPECT_EQ (rim::fractionAt (arc, pastStart), 0.0f) << "arc " << k << ", " << beyond << " deg before its start";
            EXPECT_EQ (rim::fractionAt (arc, pastEnd), 1.0f) << "arc " << k << ", " << beyond << " deg past its end";
        }
        // Inside the arc the fraction is linear: 12 of 48 degrees is 0.25.
        EXPECT_NEAR (rim::fractionAt (arc, arc.startDeg + 12.0f), 0.25f, 1e-5f);
    }

    // LINGER dragged to its longest and on past the bottom of the plate: it stays longest.
    setNormalised ("lockArcs", 1.0f);
    // Both values start at the middle, away from the end, so reaching 1 proves that the drag moved
    // them. With the lock on, the world twin follows.
    setNormalised ("release", 0.5f);
    setNormalised ("releaseW", 0.5f);
    editor->mouseDown (pointer (rimPoint (arcDegrees (4, 0.5f), 10.0f)));
    // The arc ends at 144 degrees. The path crosses the seam where 179 is followed by -179, a step
    // of only two degrees, and finishes 66 degrees past the end; the value must not flip to the
    // other end on the way.
    for (float degrees : { 150.0f, 165.0f, 179.0f, -179.0f, -165.0f, -150.0f })
    {
        editor->mouseDrag (pointer (rimPoint (degrees, 10.0f)));
        EXPECT_EQ (normalised ("release"), 1.0f) << degrees;
        EXPECT_EQ (normalised ("releaseW"), 1.0f) << degrees;
    }
    editor->mouseUp (pointer (rimPoint (-150.0f, 10.0f)));

    // BLOOM mirrors it at the other side.
    editor->mouseDown (pointer (rimPoint (arcDegrees (0, 0.5f), 10.0f)));
    // This arc starts at -144 degrees, so the path leaves it backwards and crosses the same seam
    // in the other direction, ending 66 degrees before the start.
    for (float degrees : { -150.0f, -170.0f, 175.0f, 150.0f })
    {
        editor->mouseDrag (pointer (rimPoint (degrees, 10.0f)));
        EXPECT_EQ (normalised ("attack"), 0.0f) << degrees;
    }
    editor->mouseUp (pointer (rimPoint (150.0f, 10.0f)));
}

TEST_F (EditorHandling, CtrlClickOnAnArcOpensItsMenuAndMovesNothing)
{
    const auto before = values();
    const juce::ModifierKeys ctrl (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // Armed before the click, to show further down that opening a menu leaves a pending learn
    // alone.
    processor->armLearn ("drive");
    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.9f), 10.0f), 1, ctrl));
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (editor->getDragArc(), -1);
    EXPECT_EQ (processor->getArmedLearnTarget(), VeldrinAudioProcessor::learnIndex ("drive")) << "a menu click must not cancel the learn";
    // The rest of the gesture sweeps from 0.9 to 0.1 of the arc, so a drag wrongly begun by the
    // press would change the snapshot.
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 0.1f), 10.0f), 1, ctrl));
    editor->mouseUp (pointer (rimPoint (arcDegrees (2, 0.1f), 10.0f), 1, ctrl));
    EXPECT_EQ (values(), before);
}

TEST_F (EditorHandling, ShiftOnAnArcMovesATenthFromWhereTheValueIs)
{
    setNormalised ("lockArcs", 1.0f);
    setNormalised ("cutoff", 0.3f);
    setNormalised ("cutoffW", 0.3f);
    const juce::ModifierKeys shift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    editor->mouseDown (pointer (rimPoint (arcDegrees (2, 0.5f), 10.0f), 1, shift));
    EXPECT_NEAR (normalised ("cutoff"), 0.3f, 1e-4f) << "a fine press must not jump to the pointer";
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 0.9f), 10.0f), 1, shift));
    // The pointer went from 0.5 to 0.9 of the arc, a move of 0.4; a tenth of that is 0.04, and 0.3
    // + 0.04 = 0.34.
    EXPECT_NEAR (normalised ("cutoff"), 0.34f, 1e-4f);
    EXPECT_NEAR (normalised ("cutoffW"), 0.34f, 1e-4f);
    // Letting go of shift: from here on at full rate, without a jump.
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 0.9f), 10.0f)));
    EXPECT_NEAR (normalised ("cutoff"), 0.34f, 1e-4f);
    editor->mouseDrag (pointer (rimPoint (arcDegrees (2, 1.0f), 10.0f)));
    // The full rate counts from where shift was let go: the pointer moves 0.1 further, so 0.34 +
    // 0.1 = 0.44, although the pointer itself is at 1.0.
    EXPECT_NEAR (normalised ("cutoff"), 0.44f, 1e-4f);
    editor->mouseUp (pointer (rimPoint (arcDegrees (2, 1.0f), 10.0f)));
}

TEST_F (EditorHandling, AResetOrALearntMoveShowsTheValueForAMoment)
{
    setNormalised ("release", 0.9f);
    editor->mouseDown (pointer (rimPoint (arcDegrees (4, 0.5f), 10.0f), 2));   // double-click: reset
    EXPECT_TRUE (editor->showsPill (4));
    EXPECT_EQ (editor->pillText (4), "1.2 s");

    // A controller learnt for "level" moves it: the glyph shows its value at the next tick.
    auto& level = glyphOf (Glyph::Kind::Level);
    // Arming has to come first: the next controller to arrive is then bound to the armed
    // parameter, and the same message also moves it.
    processor->armLearn ("level");
    play ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    ASSERT_EQ (processor->getLearnedController (VeldrinAudioProcessor::learnIndex ("level")), 20);
    // The audio side has already taken the controller, but the glyph keeps its label until the
    // editor's tick picks up the move.
    EXPECT_EQ (level.shownText(), "LEVEL");
    editor->timerCallback();
    EXPECT_TRUE (level.shownText().endsWith (" dB")) << level.shownText();

    // The same for an arc's world twin.
    processor->armLearn ("cutoffW");
    // Uses another controller, since 20 now belongs to "level".
    play ({ juce::MidiMessage::controllerEvent (1, 21, 0) });
    editor->timerCallback();
    EXPECT_TRUE (editor->showsPill (2));
    // The prefix tells the twin's value apart from that of the arc's own parameter, as both share
    // one pill.
    EXPECT_TRUE (editor->pillText (2).startsWith ("WORLD  ")) << editor->pillText (2);
}

TEST_F (EditorHandling, AWindowOpenedDuringASessionReplaysNoOldNotes)
{
    for (int note = 48; note < 64; ++note)
        play ({ juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
    play ({ juce::MidiMessage::controllerEvent (1, 1, 64) });   // "still" is learnt on the mod wheel
    // Makes sure there is something that could be replayed.
    ASSERT_GT (processor->getNoteRingWrite(), 0);

    // The new editor is built before the assignment destroys the old one, so for a moment two
    // editors exist on the processor.
    editor = std::make_unique<VeldrinAudioProcessorEditor> (*processor);
    editor->stopTimer();
    // A replay would show at this first tick, as ring, flash or value text.
    editor->timerCallback();
    EXPECT_TRUE (editor->getSim().rings.empty());
    EXPECT_EQ (glyphOf (Glyph::Kind::Pulse).flash, 0.0f);
    EXPECT_EQ (glyphOf (Glyph::Kind::World).shownText(), "WORLD");

    // What happens from now on still shows.
    play ({ juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100) });
    editor->timerCallback();
    // Exactly one ring: the new note, with none of the sixteen earlier ones.
    EXPECT_EQ (editor->getSim().rings.size(), 1u);
    EXPECT_GT (glyphOf (Glyph::Kind::Pulse).flash, 0.0f);
}

TEST_F (EditorHandling, KeysTheWindowDoesNotNeedGoToTheHost)
{
    EXPECT_TRUE (editor->getWantsKeyboardFocus()) << "the window itself holds the focus between controls";
    // Returning false marks the key as unused, which lets it travel on to the parent and from
    // there to the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));

    const auto before = values();
    const int widthBefore = editor->getWidth();
    // Keys are handed to every direct child without giving it the focus first, so hidden children
    // are covered too.
    for (auto* c : editor->getChildren())
    {
        if (auto* slot = dynamic_cast<WorldSlot*> (c))
            slot->hasSound = true;   // a sound of the user's: Backspace or Delete must not take it out
        for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
            EXPECT_FALSE (c->keyPressed (juce::KeyPress (key))) << c->getTitle() << " took key " << key;
    }
    EXPECT_EQ (values(), before);
    // Opening the browser changes no parameter, so the snapshot would miss it; the width and the
    // browser's state are checked separately.
    EXPECT_EQ (editor->getWidth(), widthBefore);
    EXPECT_FALSE (editor->isBrowserOpen());
}

TEST_F (EditorHandling, OneTooltipWindowInTheWindowsOwnStyle)
{
    int windows = 0;
    for (auto* c : editor->getChildren())
        windows += dynamic_cast<juce::TooltipWindow*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (windows, 1);
    const auto& tips = editor->getTooltipWindow();
    EXPECT_EQ (tips.getParentComponent(), editor.get()) << "a child of the editor scales with the window";
    EXPECT_TRUE (tips.isAlwaysOnTop());

    // The cast to a reference throws if the tooltip window uses any other look, which fails the
    // test.
    auto& look = dynamic_cast<TooltipLook&> (const_cast<juce::TooltipWindow&> (tips).getLookAndFeel());
    const auto text = juce::String ("Level: drag up for louder. Double-click to reset.");
    const auto card = look.getTooltipBounds (text, { 100, 300 }, editor->getLocalBounds());
    // The card sits 14 px right of the pointer and 20 px below it: 100 + 14 and 300 + 20.
    EXPECT_EQ (card.getPosition(), juce::Point<int> (114, 320)) << "beside the pointer";
    // The same offset would start the card at (754, 530), outside a window of 760 by 520, so it
    // has to go to the pointer's left and be kept inside.
    const auto nearTheEdge = look.getTooltipBounds (text, { 740, 510 }, editor->getLocalBounds());
    EXPECT_TRUE (editor->getLocalBounds().contains (nearTheEdge));
    EXPECT_LT (nearTheEdge.getRight(), 740);

    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    juce::Graphics g (image);
    look.drawTooltip (g, text, card.getWidth(), card.getHeight());
    const auto cardPixel = image.getPixelAt (4, card.getHeight() / 2);
    EXPECT_LT (cardPixel.getBrightness(), 0.15f) << "a dark card";
    int brightest = 0;
    // Searches for the brightest pixel, because where the glyphs of the text fall depends on the
    // font.
    for (int y = 0; y < card.getHeight(); ++y)
        for (int x = 0; x < card.getWidth(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());
    EXPECT_GT (brightest, 200) << "white text";
}

TEST_F (EditorHandling, TheBrowserReopensAtTheFolderItShowedLast)
{
    const auto folder = veldrin::test::uniqueTempFile ("veldrin-remembered");
    ASSERT_TRUE (folder.getChildFile ("sounds").createDirectory());
    const auto settings = folder.getChildFile ("Plugins.settings");
    {
        // The scale is stored before any frame exists, to show that saving the folder later keeps
        // entries already in the file. The scope closes this PropertiesFile before a frame opens
        // the same one.
        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        file.setValue ("scale", 1.25);
        ASSERT_TRUE (file.save());
    }
    // The fixture's own editor goes first, so that each frame below holds the only one.
    editor.reset();

    {
        // Leaving this scope closes the window, so the next frame can learn the folder only from
        // what this one left behind.
        family::ScalingEditor frame (*processor, new VeldrinAudioProcessorEditor (*processor), settings);
        auto& content = dynamic_cast<VeldrinAudioProcessorEditor&> (*frame.getContent());
        content.stopTimer();
        ASSERT_TRUE (content.getBrowser().navigateTo (folder.getChildFile ("sounds")));
    }
    {
        family::ScalingEditor frame (*processor, new VeldrinAudioProcessorEditor (*processor), settings);
        auto& content = dynamic_cast<VeldrinAudioProcessorEditor&> (*frame.getContent());
        content.stopTimer();
        EXPECT_EQ (content.getBrowser().currentFolder(), folder.getChildFile ("sounds"));
    }
    // A new PropertiesFile reads the settings from disk again, after both frames are gone.
    juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("scale"), 1.25) << "the scale is still kept beside it";
    folder.deleteRecursively();
}
