// The world browser inside the editor: rows dropped on the window, choosing a sound, and closing
// the window while a folder is being scanned.
#include "AudioFileWriting.h"
#include "EditorFixture.h"
#include "support/Signals.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
// The destructor body runs before the fixture base is torn down, so the folder is deleted while
// the editor and its browser still exist.
struct EditorBrowser : ::testing::Test, EditorFixture
{
    juce::File folder = veldrin::test::uniqueTempFile ("veldrin-editor-browser");

    EditorBrowser() { folder.createDirectory(); }
    ~EditorBrowser() override { folder.deleteRecursively(); }

    // The index relies on the order in which the editor adds its children. If another kind of
    // component moves into that place, the reference cast throws std::bad_cast instead of
    // returning the wrong child.
    family::FileBrowserPanel& browser() { return dynamic_cast<family::FileBrowserPanel&> (*editor->getChildComponent (11)); }

    // Writes a mono sine peaking at 0.5; the defaults make one second of it.
    juce::File writeSine (const juce::String& name, double frequency, double rate = 44100.0, int samples = 44100)
    {
        auto file = folder.getChildFile (name + ".wav");
        juce::AudioBuffer<float> b (1, samples);
        for (int i = 0; i < samples; ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        veldrin::audiofiles::writeWavFile (file, b, rate);
        return file;
    }

    /** Runs the message loop until the browser has listed the folder and built its rows. */
    void waitForScan()
    {
        for (int i = 0; i < 1000; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            // Both conditions are needed: the listing can be complete before the tree has its
            // rows, and select() searches the rows.
            if (! browser().isStillLoading() && browser().fileTree().getNumRowsInTree() == browser().contents().getNumFiles())
                return;
        }
        // FAIL() returns from the current function without a value, so this helper must stay void;
        // the calling test carries on after it.
        FAIL() << "the browser did not finish scanning";
    }

    void select (const juce::File& file)
    {
        auto& tree = browser().fileTree();
        for (int r = 0; r < tree.getNumRowsInTree(); ++r)
            if (auto* item = tree.getItemOnRow (r); item != nullptr && item->getUniqueName() == file.getFullPathName())
            {
                // The second argument deselects the other rows, so a following drop concerns this
                // file alone.
                item->setSelected (true, true);
                return;
            }
        FAIL() << "no row for " << file.getFileName();
    }

    // The drop details name no file, only the tree they come from, so select() has to run first to
    // decide what is dropped.
    void dropRow() { editor->itemDropped ({ juce::var ("rootfile"), &browser().fileTree(), { 300, 200 } }); }
};
} // namespace

TEST_F (EditorBrowser, RowsDroppedOnTheWindowLoadOnlyExistingFiles)
{
    const auto kept = writeSine ("kept", 220.0);
    const auto vanishing = writeSine ("vanishing", 330.0);
    const auto sub = folder.getChildFile ("Loops");
    sub.createDirectory();
    browser().navigateTo (folder);
    waitForScan();

    EXPECT_TRUE (editor->isInterestedInDragSource ({ juce::var ("rootfile"), nullptr, {} }));
    EXPECT_FALSE (editor->isInterestedInDragSource ({ juce::var ("something else"), nullptr, {} }));

    select (sub);
    dropRow();
    EXPECT_TRUE (processor->isBuiltInSound()) << "a folder is not a sound";

    select (vanishing);
    // Deleted only after its row is selected, so the drop refers to a listed file that no longer
    // exists.
    vanishing.deleteFile();
    dropRow();
    EXPECT_TRUE (processor->isBuiltInSound()) << "a file gone from disk is ignored";
    EXPECT_FALSE (editor->isDragOver());

    // The valid drop comes last, because the checks before it rely on the built-in sound still
    // being in place.
    select (kept);
    dropRow();
    EXPECT_FALSE (processor->isBuiltInSound());
    EXPECT_EQ (processor->getSoundName(), "kept");
}

TEST_F (EditorBrowser, ASoundChosenInTheBrowserBecomesTheWorldAndPlaysAtTheKeysPitch)
{
    const auto file = writeSine ("harbour A", 440.0);
    editor->toggleBrowser();
    ASSERT_TRUE (editor->isBrowserOpen());
    browser().navigateTo (folder);
    waitForScan();

    browser().fileDoubleClicked (file);
    EXPECT_TRUE (editor->isBrowserOpen()) << "choosing leaves the browser open";
    ASSERT_EQ (processor->getSoundName(), "harbour A");
    ASSERT_FALSE (processor->isBuiltInSound());

    // Every key goes to the world alone; the sound's own pitch is A4, so key 81 plays an octave up.
    setNormalised ("zone1", param ("zone1").convertTo0to1 (2.0f));
    setNormalised ("space", 0.0f);
    std::vector<float> out;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    // 60 blocks of 512 make 30720 samples, or 0.64 s at 48 kHz; the measurements skip the first
    // 12000 of them, a quarter of a second.
    for (int block = 0; block < 60; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        // Without this the note would start again in every block.
        midi.clear();
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    const size_t settled = 48000 / 4;
    ASSERT_GT (test::rms (out, settled), 1.0e-3) << "the world sounds";
    // Key 81 is 12 semitones above A4, so 440 Hz becomes 880 Hz. The file is at 44.1 kHz and the
    // processor at 48 kHz: played without rate conversion it would give about 958 Hz, well outside
    // the 1% tolerance.
    EXPECT_NEAR (test::zeroCrossingFrequency (out, 48000.0, settled), 880.0, 880.0 * 0.01);
}

TEST_F (EditorBrowser, ClosingTheWindowWhileAFolderIsScannedIsClean)
{
    const auto big = folder.getChildFile ("big");
    big.createDirectory();
    // Empty files are enough, as only the listing matters; the large number keeps the scan busy
    // until the editor is closed.
    for (int i = 0; i < 3000; ++i)
        big.getChildFile ("take " + juce::String (i).paddedLeft ('0', 4) + ".wav").create();
    editor->toggleBrowser();
    browser().navigateTo (big);
    // Guards the premise: had the scan already ended, closing the window would test nothing.
    ASSERT_TRUE (browser().isStillLoading());
    editor.reset();   // stops the scan; a crash or a hang here is the failure
    // Messages the scan had queued for the browser find nothing to call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (processor->isBuiltInSound());
}
