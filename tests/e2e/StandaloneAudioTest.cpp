// The Standalone app as a Linux musician runs it: on a JACK server (the dummy driver of a private
// server, so no sound card is needed), played from the computer keyboard with real X key events,
// and ended from outside (a logout's SIGTERM, a closed terminal's SIGHUP, Ctrl-C) without losing
// the session.
#include "JackServer.h"
#include "StandaloneApp.h"

#include "Signals.h"
#include "SoundFiles.h"
#include "editor/EditorLayout.h"
#include "editor/RimArcGeometry.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>

using namespace veldrin;
using veldrin::e2e::JackRecorder;
using veldrin::e2e::JackServer;
using veldrin::e2e::StandaloneApp;

namespace
{
const EditorLayout layout = EditorLayout::forHeight (EditorLayout::designHeight);

/** A point on the rim at this angle (0 up, clockwise), this far outside the plate. */
juce::Point<float> rimPoint (float angleDeg, float beyondPlate)
{
    const float r = layout.plate.getWidth() * 0.5f + beyondPlate;
    const float a = juce::degreesToRadians (angleDeg);
    return layout.plate.getCentre() + juce::Point<float> (r * std::sin (a), -r * std::cos (a));
}

std::unique_ptr<juce::PropertiesFile> openAppSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    file.getParentDirectory().createDirectory();
    return std::make_unique<juce::PropertiesFile> (file, options);
}

/** A state for the app to start with: the synth alone, a plain sine, no reverb, no pulse, a quick
    start and end, so what comes out is the pitch of the keys. */
juce::MemoryBlock plainSineState()
{
    VeldrinAudioProcessor p;
    const std::pair<const char*, float> values[] = { { "wave", 0.0f }, { "zone1", 1.0f }, { "world", 0.0f }, { "space", 0.0f },
                                                     { "pulse", 0.0f }, { "layerAmt", 0.0f }, { "attack", 0.002f },
                                                     { "release", 0.1f }, { "pluck", 0.0f }, { "drive", 0.0f } };
    for (const auto& [id, value] : values)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

float parameterIn (const juce::MemoryBlock& state, const char* id)
{
    VeldrinAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    return p.parameters.getParameter (id)->getValue();
}

/** The display of this test process's scenarios; DISPLAY points at it while they run. */
std::unique_ptr<e2e::VirtualDisplay> display;

struct StandaloneSession : ::testing::Test
{
    static void SetUpTestSuite() { display = std::make_unique<e2e::VirtualDisplay>(); }
    static void TearDownTestSuite() { display.reset(); }

    e2e::XSession x;
    test::TempFolder home;
    std::unique_ptr<StandaloneApp> app;

    void SetUp() override
    {
        ASSERT_TRUE (display != nullptr && display->isRunning()) << "Xvfb could not be started";
        ASSERT_TRUE (x.isOpen());
    }

    void start()
    {
        app = std::make_unique<StandaloneApp> (x, home.folder);
        ASSERT_TRUE (app->waitForWindow()) << app->problem;
    }

    /** Gives the window the keyboard as a user does, with a click on an empty corner. */
    void focusTheWindow() const { app->click ({ 30.0f, 490.0f }); }

    /** A sound card for ALSA (its "null" device plays into nothing), so the app has a choice
        besides JACK as on a musician's computer. */
    void giveAlsaADevice() const
    {
        home.folder.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type null }\n");
    }

    /** Drags the LIGHT arc to a new value; returns the normalised cutoff it aims at. */
    float dragTheLightArc()
    {
        const float target = rim::fractionAt (rim::extents[2], 18.0f);
        app->drag (rimPoint (-12.0f, 8.0f), rimPoint (18.0f, 8.0f));
        return target;
    }
};

juce::File settingsIn (const juce::File& home) { return home.getChildFile (".config").getChildFile ("OA Veldrin.settings"); }

/** The pitch of the recording over the quarter second from `from`. */
double pitchAt (const std::vector<float>& x, size_t from)
{
    const std::vector<float> window (x.begin() + (long) std::min (from, x.size()),
                                     x.begin() + (long) std::min (from + JackServer::sampleRate / 4, x.size()));
    return test::zeroCrossingFrequency (window, JackServer::sampleRate);
}
} // namespace

//==============================================================================
TEST_F (StandaloneSession, OnAJackServerItPlaysIntoTheSystemsPortsAndTheComputerKeysPlayNotes)
{
    JackServer jack;
    ASSERT_TRUE (jack.waitUntilRunning()) << "jackd did not start";
    giveAlsaADevice();
    openAppSettings (settingsIn (home.folder))->setValue ("filterState", plainSineState().toBase64Encoding());
    ASSERT_NO_FATAL_FAILURE (start());

    // Its two outputs under the instrument's name, each on the system's playback port; no inputs.
    ASSERT_TRUE (e2e::waitFor ([&] { return jack.ports ("OA Veldrin:").size() == 2; }, 10000))
        << "ports: " << jack.ports().joinIntoString (", ");
    EXPECT_EQ (jack.ports ("OA Veldrin:"), juce::StringArray ({ "OA Veldrin:out_1", "OA Veldrin:out_2" }));
    EXPECT_EQ (jack.connections ("OA Veldrin:out_1"), juce::StringArray ("system:playback_1"));
    EXPECT_EQ (jack.connections ("OA Veldrin:out_2"), juce::StringArray ("system:playback_2"));

    JackRecorder recorder;
    ASSERT_TRUE (recorder.connectTo ("OA Veldrin:out_1", "OA Veldrin:out_2"));
    ASSERT_TRUE (e2e::waitFor ([&] { return recorder.length() > JackServer::sampleRate / 5; }, 10000)) << "nothing recorded";
    EXPECT_LT (test::peak (recorder.channel (0)), 1.0e-4f) << "sound before any key";

    focusTheWindow();
    const struct
    {
        const char* octaveKey;
        double frequency;
    } notes[] = { { nullptr, 440.0 }, { "x", 880.0 } };   // H is A4; one octave up after X
    for (const auto& note : notes)
    {
        if (note.octaveKey != nullptr)
            app->pressKey (note.octaveKey);
        const size_t before = recorder.length();
        app->keyDown ("h");
        size_t onsetAt = 0;
        const bool sounded = e2e::waitFor ([&]
                                           {
                                               const auto left = recorder.channel (0, before);
                                               onsetAt = test::onset (left, 0.01f);
                                               return onsetAt + JackServer::sampleRate / 2 < left.size();
                                           },
                                           10000);
        // Held for as long as it is measured: the note still sounds half a second on.
        const auto held = recorder.channel (0, before);
        app->keyUp ("h");
        ASSERT_TRUE (sounded) << "no note from the key (" << note.frequency << " Hz)";
        EXPECT_NEAR (pitchAt (held, onsetAt + JackServer::sampleRate / 4), note.frequency, note.frequency * 0.01);
        EXPECT_GT (test::rms (held, held.size() - JackServer::sampleRate / 10), 0.01) << "the note stopped while the key was held";

        // Let go, it ends (Linger is a tenth of a second here).
        const size_t released = recorder.length();
        EXPECT_TRUE (e2e::waitFor ([&]
                                   {
                                       const auto after = recorder.channel (0, released);
                                       return after.size() > (size_t) JackServer::sampleRate
                                              && test::peak (after, after.size() - JackServer::sampleRate / 5) < 1.0e-3f;
                                   },
                                   10000))
            << "the note went on after the key came up";
    }

    ASSERT_TRUE (app->close());
    EXPECT_TRUE (jack.ports ("OA Veldrin:").isEmpty());
}

TEST_F (StandaloneSession, AnAudioSetupTheUserChoseIsKeptEvenWithJackRunning)
{
    JackServer jack;
    ASSERT_TRUE (jack.waitUntilRunning()) << "jackd did not start";
    giveAlsaADevice();
    // The user chose ALSA's default device in the audio settings some earlier day.
    auto settings = openAppSettings (settingsIn (home.folder));
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "ALSA");
    chosen.setAttribute ("audioOutputDeviceName", "Default ALSA Output");
    chosen.setAttribute ("audioInputDeviceName", "");
    settings->setValue ("audioSetup", &chosen);
    settings->saveIfNeeded();
    settings.reset();

    // The audio devices are opened before the window is made, so by the time it shows the app
    // has taken JACK, or not.
    ASSERT_NO_FATAL_FAILURE (start());
    EXPECT_TRUE (jack.ports ("OA Veldrin").isEmpty()) << jack.ports().joinIntoString (", ");

    ASSERT_TRUE (app->close());
    const auto kept = openAppSettings (settingsIn (home.folder))->getXmlValue ("audioSetup");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "ALSA");
}

//==============================================================================
struct EndedFromOutside : StandaloneSession, ::testing::WithParamInterface<int> {};

TEST_P (EndedFromOutside, KeepsTheStateAndTheScaleAndTheNextStartHasThem)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const float target = dragTheLightArc();
    const auto editor = app->editorOnScreen();
    app->dragOnScreen (editor.getBottomRight() - juce::Point<int> (4, 4), editor.getBottomRight() + juce::Point<int> (190, 130));
    // Grown, and done growing: the same size for a while.
    auto grown = app->editorOnScreen();
    auto sameSince = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (e2e::waitFor ([&]
                               {
                                   const auto now = app->editorOnScreen();
                                   if (now != grown)
                                   {
                                       grown = now;
                                       sameSince = juce::Time::getMillisecondCounter();
                                   }
                                   return grown.getWidth() > editor.getWidth() + 100 && juce::Time::getMillisecondCounter() - sameSince > 400;
                               },
                               10000));

    ASSERT_TRUE (app->endBySignal (GetParam())) << "the app did not end cleanly on the signal";
    const auto state = app->savedPluginState();
    ASSERT_GT (state.getSize(), 0u) << "no state saved";
    EXPECT_NEAR (parameterIn (state, "cutoff"), target, 0.03f);
    EXPECT_NEAR (app->storedScale(), (double) grown.getWidth() / EditorLayout::designWidth, 0.002);

    // The next start plays with it (and saves it again when closed).
    ASSERT_NO_FATAL_FAILURE (start());
    EXPECT_NEAR (app->editorOnScreen().getWidth(), grown.getWidth(), 1);
    ASSERT_TRUE (app->close());
    EXPECT_NEAR (parameterIn (app->savedPluginState(), "cutoff"), target, 0.03f);
}

INSTANTIATE_TEST_SUITE_P (StandaloneSession, EndedFromOutside, ::testing::Values (SIGTERM, SIGHUP, SIGINT),
                          [] (const auto& signal)
                          {
                              return std::string (signal.param == SIGTERM ? "Sigterm" : signal.param == SIGHUP ? "Sighup" : "Sigint");
                          });

TEST_F (StandaloneSession, WhileItRunsTheSessionIsWrittenSoACrashLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const float target = dragTheLightArc();
    // Within a few seconds the change is on disk, with the app still running.
    EXPECT_TRUE (e2e::waitFor ([&]
                               {
                                   const auto state = app->savedPluginState();
                                   return state.getSize() > 0 && std::abs (parameterIn (state, "cutoff") - target) < 0.03f;
                               },
                               10000, 250))
        << "the change was not written while the app ran";
    EXPECT_TRUE (app->isRunning());
    // A crash now (SIGKILL is never caught) leaves that copy.
    ASSERT_TRUE (app->endBySignal (SIGKILL) || ! app->isRunning());
    EXPECT_NEAR (parameterIn (app->savedPluginState(), "cutoff"), target, 0.03f);
    EXPECT_TRUE (settingsIn (home.folder).getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").isEmpty())
        << "a temporary file was left behind";
}
