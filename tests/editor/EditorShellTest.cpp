// The editor shell: children and their places, the tick, glow, panels, browser and drops.
#include "EditorFixture.h"
#include "family/ScalingEditor.h"
#include "support/TempFiles.h"
#include "AudioFileWriting.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
// Tests drive the editor by hand: they call its mouse, drag and timer methods and the children's
// callbacks directly, then read the state back. The temporary folder exists before a test body
// runs and is deleted while the processor and editor are still alive, since a derived destructor
// runs before those of its bases.
struct EditorShell : ::testing::Test, EditorFixture
{
    // The index is the current stacking order, which changes when a panel is brought to the front.
    // Take the reference before opening a panel and keep it. A child of the wrong type makes the
    // cast throw.
    template <typename Child = juce::Component>
    Child& child (int index) { return dynamic_cast<Child&> (*editor->getChildComponent (index)); }
    juce::String tooltipOf (int index)
    {
        // A child that is no tooltip client, or an index without a child, gives null here and so
        // an empty text.
        auto* client = dynamic_cast<juce::TooltipClient*> (editor->getChildComponent (index));
        return client != nullptr ? client->getTooltip() : juce::String();
    }
    Glyph& pulseGlyph() { return child<Glyph> (3); }

    // The default length is one second at the 22050 Hz written below. A step of 0.1 radians a
    // sample is a tone of about 351 Hz, with a peak of 0.5.
    juce::File writeSine (const juce::String& name, int samples = 22050)
    {
        auto file = folder.getChildFile (name + ".wav");
        juce::AudioBuffer<float> b (1, samples);
        for (int i = 0; i < samples; ++i)
            b.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
        veldrin::audiofiles::writeWavFile (file, b, 22050.0);
        return file;
    }

    juce::File folder = veldrin::test::uniqueTempFile ("veldrin-editor-test");
    EditorShell() { folder.createDirectory(); }
    ~EditorShell() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (EditorShell, ChildrenInStackingOrderWithTheirBoundsAndVisibility)
{
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 520);
    using R = juce::Rectangle<int>;
    // A row's place in the table is the child's index, which the other tests use as plain numbers,
    // so a child added in the middle shifts those too. The closed browser already has its place at
    // x 760, just past the right edge of the content.
    const struct { R bounds; bool visible; bool hasTooltip; } order[] = {
        { { 19, 140, 136, 74 }, true, true },   // world glyph
        { { 19, 216, 136, 74 }, true, true },   // space
        { { 39, 298, 96, 62 }, true, true },    // level
        { { 604, 102, 136, 74 }, true, true },  // pulse
        { { 624, 184, 96, 62 }, true, true },   // layer
        { { 624, 260, 96, 62 }, true, true },   // tune
        { { 624, 336, 96, 62 }, true, true },   // harmony
        { { 272, 452, 216, 26 }, true, true },  // wave picker
        { { 0, 0, 760, 520 }, false, false },   // pulse panel
        { { 98, 436, 150, 58 }, true, true },   // tilt
        { { 320, 12, 416, 30 }, true, true },   // world slot (its help follows the pointer)
        { { 760, 0, 250, 520 }, false, false }, // browser
        { { 512, 446, 150, 38 }, true, true },  // keys glyph
        { { 0, 0, 760, 520 }, false, false },   // keys panel
        { { 0, 0, 760, 520 }, false, false },   // harmony panel
        { { 136, 44, 600, 18 }, false, false }, // the notice line under the world slot, shown with a notice
        { {}, false, false },                    // the focus ring, shown once a control has the keys
        { {}, false, false },                    // the tooltip window, always on top
    };
    // The count has to match before the loop, which uses one index for both the table and the
    // children.
    ASSERT_EQ (editor->getNumChildComponents(), (int) std::size (order));
    for (int i = 0; i < (int) std::size (order); ++i)
    {
        EXPECT_EQ (child (i).getBounds(), order[i].bounds) << i;
        EXPECT_EQ (child (i).isVisible(), order[i].visible) << i;
        EXPECT_EQ (tooltipOf (i).isNotEmpty(), order[i].hasTooltip) << i;
    }
    EXPECT_TRUE (tooltipOf (3).startsWith ("Pulse: a held note"));
}

TEST_F (EditorShell, NoteStartsBecomeRingsAndFlashThePulseGlyph)
{
    play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) });
    editor->timerCallback();
    // Stops the test if there is no ring, as the next line takes the first one.
    ASSERT_EQ (editor->getSim().rings.size(), 1u);
    const auto& ring = editor->getSim().rings[0];
    // Note 60 is pitch class 0 in octave 5, so the pitch class adds nothing to the angle or to the
    // smallest radius.
    EXPECT_NEAR (ring.cx, 0.5f + 0.06f * std::cos (4.5f), 1e-4f);   // angle 5 x 0.9, radius 0.06
    EXPECT_NEAR (ring.cy, 0.5f + 0.06f * std::sin (4.5f), 1e-4f);
    EXPECT_NEAR (ring.strength, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ (pulseGlyph().flash, 1.0f);
    EXPECT_FLOAT_EQ (pulseGlyph().flashScale, 1.0f);
    EXPECT_EQ (pulseGlyph().step, 1);

    // The flash is cleared by hand so that a note read twice would show: the second tick would set
    // it to 1 again and advance the step.
    pulseGlyph().flash = 0.0f;
    editor->timerCallback();   // nothing new
    EXPECT_EQ (pulseGlyph().flash, 0.0f);
    EXPECT_EQ (pulseGlyph().step, 1);
}

TEST_F (EditorShell, ABurstOfNotesLeavesRingsForTheNewestOnly)
{
    juce::MidiBuffer midi;
    // Notes 20 to 119 start one sample apart within a single block, which fixes their order.
    for (int k = 0; k < 100; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 20 + k, (juce::uint8) 100), k);
    juce::AudioBuffer<float> buffer (2, 512);
    processor->processBlock (buffer, midi);
    // The write position counts the notes put in. The loop below goes back 12 from it, so it has
    // to be large enough.
    ASSERT_GE (processor->getNoteRingWrite(), 100);

    editor->timerCallback();
    const auto& rings = editor->getSim().rings;
    ASSERT_EQ (rings.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        // Entries are read from the oldest of the last 12 to the newest, the same order in which
        // the tick adds the rings.
        const int packed = processor->getNoteRingEntry (processor->getNoteRingWrite() - 12 + i);
        // The note number is the lowest byte of the packed entry.
        const int note = packed & 0xff;
        // The pitch class turns the ring round the circle and each octave adds 0.9 radians. Note
        // 119 is class 11 in octave 9: 5.76 + 8.1 = 13.86. The division by 12 in the last term
        // must stay a whole-number one.
        const float angle = (float) (note % 12) / 12.0f * juce::MathConstants<float>::twoPi + 0.9f * (float) (note / 12);
        // As 7 and 12 share no factor, the 12 pitch classes get 12 different radii, from 0.06 to
        // 0.28. For note 119, 833 % 12 is 5, which gives 0.16.
        const float r = 0.06f + 0.22f * (float) ((7 * note) % 12) / 11.0f;
        EXPECT_NEAR (rings[(size_t) i].cx, 0.5f + r * std::cos (angle), 1e-4f) << i;
    }
    EXPECT_EQ (processor->getNoteRingEntry (processor->getNoteRingWrite() - 1) & 0xff, 119);
}

TEST_F (EditorShell, SoundingVoicesShakeTheSandFarMoreThanSilence)
{
    // Averages how far the grains have moved from an earlier copy. Grains are matched by index, so
    // both lists need the same length and order.
    const auto meanMove = [] (VeldrinAudioProcessorEditor& e, const std::vector<Sim::Grain>& from)
    {
        double moved = 0;
        for (size_t i = 0; i < from.size(); ++i)
            moved += std::hypot (e.getSim().grains[i].x - from[i].x, e.getSim().grains[i].y - from[i].y);
        return moved / (double) from.size();
    };

    // A copy, not a reference, since the ticks below move the editor's own grains.
    const auto start = editor->getSim().grains;
    // The silent run uses a second editor on the same processor and is measured from the first
    // one's grains, so both have to start with the same sand. It must finish before the notes are
    // played, because the two editors share the voices.
    VeldrinAudioProcessorEditor quiet (*processor);
    quiet.stopTimer();
    for (int i = 0; i < 10; ++i)
        quiet.timerCallback();
    const double silent = meanMove (quiet, start);

    play ({ juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), juce::MidiMessage::noteOn (1, 55, (juce::uint8) 110) });
    for (int i = 0; i < 10; ++i)
    {
        // No note-off is sent, so the two notes stay held while the sound moves on between ticks.
        play ({});
        editor->timerCallback();
    }
    EXPECT_GT (meanMove (*editor, start), 5.0 * silent);
}

TEST_F (EditorShell, GlowFollowsThePointerOutsideThePlate)
{
    editor->mouseMove (pointer ({ 20.0f, 500.0f }));
    editor->timerCallback();
    // Each tick covers 12 percent of what is left to 1: from 0 to 0.12, then to 0.2256.
    EXPECT_NEAR (editor->getRimGlow(), 0.12f, 1e-6f);
    editor->timerCallback();
    EXPECT_NEAR (editor->getRimGlow(), 0.12f + 0.88f * 0.12f, 1e-6f);

    editor->mouseMove (pointer (editor->getPlate().getCentre()));   // over the plate
    const float glow = editor->getRimGlow();
    editor->timerCallback();
    // Over the plate the target is 0, and the same rate leaves 88 percent: 0.2256 becomes about
    // 0.1985.
    EXPECT_NEAR (editor->getRimGlow(), glow * 0.88f, 1e-6f);

    editor->mouseMove (pointer ({ 20.0f, 500.0f }));
    // The move before it would make the glow rise again, to about 0.295. The exit has to cancel
    // that, so the glow keeps falling.
    editor->mouseExit (pointer ({ -1.0f, -1.0f }));
    editor->timerCallback();
    EXPECT_LT (editor->getRimGlow(), glow * 0.88f);
}

TEST_F (EditorShell, AnOpenPanelStopsHoverAndGlow)
{
    auto& panel = child<PulsePanel> (8);
    pulseGlyph().onClick();
    ASSERT_TRUE (panel.isVisible());
    // Opening moves the panel up the stacking order, so index 8 no longer finds it. The reference
    // taken above still does.
    EXPECT_EQ (editor->getIndexOfChildComponent (&panel), editor->getNumChildComponents() - 2);   // in front of all but the tooltips

    editor->mouseMove (pointer ({ 380.0f, 245.0f - 193.0f - 20.0f }));   // over LIGHT, outside the plate
    editor->timerCallback();
    EXPECT_EQ (editor->getHoverArc(), -1);
    // The glow is exactly 0 while the panel is open, and the press below starts no drag, although
    // the point lies on an arc.
    EXPECT_EQ (editor->getRimGlow(), 0.0f);
    editor->mouseDown (pointer ({ 380.0f, 245.0f - 193.0f - 20.0f }));
    EXPECT_EQ (editor->getDragArc(), -1);

    panel.onClose();
    EXPECT_FALSE (panel.isVisible());
    // The same point now finds arc 2, which shows that the open panel alone was what held the
    // hover back.
    editor->mouseMove (pointer ({ 380.0f, 245.0f - 193.0f - 20.0f }));
    EXPECT_EQ (editor->getHoverArc(), 2);
}

TEST_F (EditorShell, BrowserWidensTheContentWithoutAFrame)
{
    auto& slot = child<WorldSlot> (10);
    slot.onClick();
    EXPECT_TRUE (editor->isBrowserOpen());
    EXPECT_TRUE (child (11).isVisible());
    // The 250 of the browser is added to the content's 760.
    EXPECT_EQ (editor->getWidth(), 1010);
    EXPECT_EQ (child (11).getBounds(), juce::Rectangle<int> (760, 0, 250, 520));
    slot.onButton();   // with the built-in drone the button toggles the browser too
    EXPECT_FALSE (editor->isBrowserOpen());
    EXPECT_EQ (editor->getWidth(), 760);

    slot.onClick();
    // The browser's own close callback must end in the same state as the slot's toggle, the width
    // included.
    child<family::FileBrowserPanel> (11).onClose();
    EXPECT_FALSE (editor->isBrowserOpen());
    EXPECT_FALSE (child (11).isVisible());
    EXPECT_EQ (editor->getWidth(), 760);
}

TEST_F (EditorShell, BrowserWidensTheWindowThroughTheScalingFrame)
{
    // The settings file is kept in the test's own folder, so the frame does not touch the user's.
    const auto settings = folder.getChildFile ("Plugins.settings");
    // After the release the fixture's editor pointer is null, so child() and tooltipOf() cannot be
    // used from here on. The test reaches the content through this pointer instead.
    auto* content = editor.release();
    auto frame = std::make_unique<family::ScalingEditor> (*processor, content, settings);
    // This is 1.5 times 760 by 520. The browser then has to widen the frame by 250 * 1.5 = 375, to
    // 1515, while the content itself stays unscaled at 1010.
    frame->setSize (1140, 780);

    dynamic_cast<WorldSlot&> (*content->getChildComponent (10)).onClick();
    EXPECT_EQ (frame->getWidth(), 1515);
    EXPECT_EQ (frame->getHeight(), 780);
    EXPECT_EQ (content->getWidth(), 1010);
    dynamic_cast<WorldSlot&> (*content->getChildComponent (10)).onClick();
    EXPECT_EQ (frame->getWidth(), 1140);
    EXPECT_EQ (content->getWidth(), 760);
}

TEST_F (EditorShell, WorldSlotButtonTakesALoadedSoundOut)
{
    ASSERT_TRUE (processor->loadSoundFile (writeSine ("rain on tin")));
    ASSERT_FALSE (processor->isBuiltInSound());
    // With a loaded sound the button takes it out and leaves the browser closed; with the built-in
    // drone the same button toggles the browser.
    child<WorldSlot> (10).onButton();
    EXPECT_TRUE (processor->isBuiltInSound());
    EXPECT_FALSE (editor->isBrowserOpen());
}

TEST_F (EditorShell, OnlyTheFirstDroppedFileIsLoaded)
{
    const auto first = writeSine ("first");
    const auto second = writeSine ("second");
    editor->fileDragEnter ({ first.getFullPathName() }, 10, 10);
    EXPECT_TRUE (editor->isDragOver());
    // The first path alone decides. The second is just as loadable, so the name checked below
    // tells which one was taken.
    editor->filesDropped ({ first.getFullPathName(), second.getFullPathName(), folder.getFullPathName() }, 10, 10);
    EXPECT_FALSE (editor->isDragOver());
    EXPECT_EQ (processor->getSoundName(), "first");
}

TEST_F (EditorShell, UnreadableOrFolderDropsChangeNothing)
{
    // Four drops without a usable file: a folder, a missing file, a relative path and an empty
    // list. One check at the end is enough, since none of these calls would bring the built-in
    // sound back if an earlier one had replaced it.
    editor->filesDropped ({ folder.getFullPathName() }, 10, 10);
    editor->filesDropped ({ folder.getChildFile ("gone.wav").getFullPathName() }, 10, 10);
    editor->filesDropped ({ "relative/path.wav" }, 10, 10);
    editor->filesDropped ({}, 10, 10);
    EXPECT_TRUE (processor->isBuiltInSound());
}

TEST_F (EditorShell, BrowserRowsAreTheOnlyDragsAccepted)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    EXPECT_TRUE (editor->isInterestedInDragSource (Details ("rootfile", nullptr, {})));
    // The description has to match as a whole: a longer text that begins the same is refused, and
    // so is an empty value.
    EXPECT_FALSE (editor->isInterestedInDragSource (Details ("rootfiles", nullptr, {})));
    EXPECT_FALSE (editor->isInterestedInDragSource (Details (juce::var(), nullptr, {})));
    EXPECT_TRUE (editor->shouldDrawDragImageWhenOver());

    editor->itemDragEnter (Details ("rootfile", nullptr, {}));
    EXPECT_TRUE (editor->isDragOver());
    editor->itemDropped (Details ("rootfile", nullptr, {}));   // nothing selected in the tree
    // The drag state is cleared even when the drop yields no file, otherwise the veil would stay
    // up.
    EXPECT_FALSE (editor->isDragOver());
    EXPECT_TRUE (processor->isBuiltInSound());

    const auto file = writeSine ("row");
    // An existing file comes back unchanged. A folder, a missing file and an empty path all give
    // an empty File, which callers can test for.
    EXPECT_EQ (VeldrinAudioProcessorEditor::droppableFile (file), file);
    EXPECT_EQ (VeldrinAudioProcessorEditor::droppableFile (folder), juce::File());
    EXPECT_EQ (VeldrinAudioProcessorEditor::droppableFile (folder.getChildFile ("gone.wav")), juce::File());
    EXPECT_EQ (VeldrinAudioProcessorEditor::droppableFile (juce::File()), juce::File());
}
