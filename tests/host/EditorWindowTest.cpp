// The instrument's window opened on a display as a DAW opens it: the hosted editor sits in a desktop
// window, so the plug-in's own view is attached to a native window, created and painted. While a
// held note plays on an audio thread of the test's own, the window is opened and closed many times
// and dragged to each size limit. Needs an X display (ctest runs it under Xvfb); without one it is
// skipped. The per-user settings file is redirected to a temporary home folder.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "host/TestDisplay.h"
#include "host/HostedInstrument.h"
#include "support/FamilySettings.h"
#include "support/TempFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

/** Runs the message loop until `done` holds or `seconds` pass; returns whether it held. */
template <typename Condition>
bool runUntil (Condition&& done, double seconds = 20.0)
{
    const double limit = now() + seconds;
    while (! done())
    {
        if (now() > limit)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** A DAW's audio thread: one held note, then block after block at the pace of the audio clock,
    for as long as it runs. Keeps the peak of every block for the checks afterwards. */
class AudioThread
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    AudioThread (juce::AudioPluginInstance& instrument, int note) : plugin (instrument), heldNote (note)
    {
        peaks.resize (200000);   // room for half an hour of blocks: the thread never allocates
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return rendered.load(); }

    /** Peaks of the blocks rendered so far (call after `stop`). */
    std::vector<float> blockPeaks() const { return { peaks.begin(), peaks.begin() + rendered.load() }; }
    int nonFiniteBlocks() const { return nonFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            midi.clear();
            if (rendered.load() == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 100), 0);
            buffer.clear();
            plugin.processBlock (buffer, midi);

            float peak = 0.0f;
            bool finite = true;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    peak = std::max (peak, std::abs (x));
                }
            if (! finite)
                ++nonFinite;
            const int index = rendered.load();
            if (index < (int) peaks.size())
            {
                peaks[(size_t) index] = peak;
                rendered.store (index + 1);
            }

            // The audio clock's pace; a thread that fell behind (a loaded machine) starts again
            // from now rather than rushing to catch up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            const auto current = std::chrono::steady_clock::now();
            if (next < current)
                next = current;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    const int heldNote;
    std::vector<float> peaks;
    std::atomic<int> rendered { 0 }, nonFinite { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};

/** A DAW's window around a hosted editor: a desktop window that owns it and follows its size. */
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("OA Veldrin", juce::Colours::darkgrey, 0, true)
    {
        setContentOwned (editor, true);
        setTopLeftPosition (8, 8);
        setVisible (true);
    }
    void closeButtonPressed() override {}
};

/** Returns once the host has handled every X event the plug-in's window caused so far, and every
    message those events posted. JUCE 7's embedding component answers a ConfigureNotify of the
    plug-in's window by posting a message that holds a raw pointer to itself: a window closed
    while one is still queued crashes the host when it runs. So before closing, the window is
    moved from outside, as a window manager moves it: that event reaches the host after all the
    earlier ones, and once the window shows the move a message posted then runs after theirs. */
bool settle (HostWindow& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    const auto target = window.getScreenPosition() + juce::Point<int> (window.getX() % 2 == 0 ? 1 : -1, 0);
    testDisplay::moveWindow (peer->getNativeHandle(), target);
    if (! runUntil ([&] { return window.getScreenPosition() == target; }))
        return false;
    auto drained = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    return runUntil ([&] { return drained->load(); });
}

const juce::Colour editorBackground { 0xFF0B0B0B };
constexpr int designWidth = 760, designHeight = 520;

/** Points of the design where the editor shows only its background: the middle of its left and
    right edges, clear of every control and of the corner resizer. */
const juce::Point<float> backgroundProbes[] = { { 8.0f, 260.0f }, { 752.0f, 260.0f } };

/** Whether the screen shows the editor's own background at the probes, at the size the host gave
    it: then the plug-in's view is attached, sized and painted. */
bool showsThePluginsPainting (const juce::AudioProcessorEditor& hosted)
{
    const float scale = (float) hosted.getWidth() / (float) designWidth;
    for (auto probe : backgroundProbes)
        if (testDisplay::pixelAt (hosted.localPointToGlobal ((probe * scale).roundToInt())) != editorBackground)
            return false;
    return true;
}

/** A square in the middle of the plate, where the sand moves while a note sounds. */
juce::Rectangle<int> plateMiddleOnScreen (const juce::AudioProcessorEditor& hosted)
{
    const float scale = (float) hosted.getWidth() / (float) designWidth;
    const auto design = juce::Rectangle<float> (350.0f, 210.0f, 60.0f, 60.0f);
    return hosted.localAreaToGlobal ((design * scale).toNearestInt());
}

struct EditorWindow : ::testing::Test
{
    juce::File home = veldrin::test::uniqueTempFile ("veldrin-home");
    juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        if (! testDisplay::available())
            GTEST_SKIP() << "no X display (ctest runs this under Xvfb)";
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        plugin = veldrin::test::loadVst3 (veldrin::test::builtVst3Path(), AudioThread::rate, AudioThread::blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (AudioThread::rate, AudioThread::blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        if (home.isDirectory())
        {
            setenv ("HOME", realHome.toRawUTF8(), 1);
            home.deleteRecursively();
        }
    }

    double storedScale() const { return veldrin::test::storedScaleIn (home); }
};

struct Drag
{
    juce::Rectangle<int> request, expected;
};
} // namespace

TEST_F (EditorWindow, OpenedAndClosedFiftyTimesAndDraggedToEachLimitWhilePlaying)
{
    // In every opening the window is dragged below its minimum and beyond its maximum (exactly to
    // the limit or past it, by turns), then to a size it is closed at, which the next opening must
    // come back at. Every size keeps the design's aspect.
    const Drag toMinimum[] = { { { 532, 364 }, { 532, 364 } }, { { 300, 150 }, { 532, 364 } } };
    const Drag toMaximum[] = { { { 1900, 1300 }, { 1900, 1300 } }, { { 2600, 1700 }, { 1900, 1300 } } };
    const Drag toClose[] = {
        { { 1140, 780 }, { 1140, 780 } },    // 150 %
        { { 1000, 520 }, { 760, 520 } },     // too wide for its height: the width follows the height
        { { 608, 900 }, { 608, 416 } },      // too tall for its width: the height follows the width
        { { 100, 100 }, { 532, 364 } },      // closed at the minimum
        { { 5000, 5000 }, { 1900, 1300 } },  // closed at the maximum
    };
    constexpr int openings = 50;
    const double started = now();

    AudioThread audio (*plugin, 57);
    ASSERT_TRUE (runUntil ([&] { return audio.blocks() >= 8; }));

    juce::Rectangle<int> closedAt { designWidth, designHeight };   // a first run opens at the design size
    std::vector<int> blocksWhileOpen;
    std::vector<double> sandMovedAfter;
    for (int opening = 0; opening < openings; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        const int blocksBefore = audio.blocks();
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (editor);
        ASSERT_NE (window->getPeer(), nullptr);

        EXPECT_EQ (editor->getBounds().withZeroOrigin(), closedAt) << "opens at the size it was closed at";
        EXPECT_TRUE (runUntil ([&] { return showsThePluginsPainting (*editor); })) << "the plug-in painted its window";

        for (const auto& drag : { toMinimum[opening % 2], toMaximum[opening % 2], toClose[opening % 5] })
        {
            editor->setSize (drag.request.getWidth(), drag.request.getHeight());
            EXPECT_EQ (editor->getBounds().withZeroOrigin(), drag.expected) << "asked for " << drag.request.toString();
            EXPECT_TRUE (runUntil ([&] { return showsThePluginsPainting (*editor); })) << "painted at " << drag.expected.toString();
        }

        // A few animation frames (the editor ticks every 25 ms) with the audio thread running:
        // the sand moves on the plate.
        const double frames = now() + 0.075;
        const auto still = testDisplay::areaChecksum (plateMiddleOnScreen (*editor));
        const double watched = now();
        EXPECT_TRUE (runUntil ([&] { return testDisplay::areaChecksum (plateMiddleOnScreen (*editor)) != still; }, 5.0))
            << "the sand moves";
        sandMovedAfter.push_back (now() - watched);
        EXPECT_TRUE (runUntil ([&] { return now() >= frames && audio.blocks() >= blocksBefore + 3; }));
        closedAt = editor->getBounds().withZeroOrigin();
        ASSERT_TRUE (settle (*window));
        window.reset();
        blocksWhileOpen.push_back (audio.blocks() - blocksBefore);

        EXPECT_NEAR (storedScale(), (double) closedAt.getWidth() / designWidth, 1e-9) << "stored when closed";
        if (::testing::Test::HasFailure())
            break;
    }
    const double windowSeconds = now() - started;

    // The note sounds on after the last window closed, then the audio thread stops.
    const int blocksAtLastClose = audio.blocks();
    ASSERT_TRUE (runUntil ([&] { return audio.blocks() >= blocksAtLastClose + 8; }));
    audio.stop();

    EXPECT_NEAR (storedScale(), 2.5, 1e-9) << "the last window was closed at the maximum";
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    const auto peaks = audio.blockPeaks();
    const int attack = 4;   // the note's first blocks may still be rising
    ASSERT_GT ((int) peaks.size(), attack);
    const float quietest = *std::min_element (peaks.begin() + attack, peaks.end());
    const float loudest = *std::max_element (peaks.begin(), peaks.end());
    EXPECT_GT (quietest, 1.0e-4f) << "the held note sounded in every block (its synth part fades, the world holds)";
    EXPECT_LT (loudest, 1.0f) << "and stayed within full scale";
    EXPECT_GE (*std::min_element (blocksWhileOpen.begin(), blocksWhileOpen.end()), 3)
        << "the audio thread ran while every window was open";
    EXPECT_TRUE (testDisplay::errors().isEmpty()) << testDisplay::errors().joinIntoString ("\n");
    std::printf ("%d openings in %.1f s (the sand moved within %.3f s of looking); %d blocks, block peaks %.4f ... %.4f\n",
                 (int) blocksWhileOpen.size(), windowSeconds, *std::max_element (sandMovedAfter.begin(), sandMovedAfter.end()),
                 (int) peaks.size(), (double) quietest, (double) loudest);
}
