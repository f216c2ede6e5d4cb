// A small Windows host, run under Wine: loads the Windows VST3 as a DAW on Windows would (through
// the framework's VST3 hosting, which takes the DLL inside the bundle) and checks what a musician
// would hear and see. Usage: veldrin-windows-host --vst3=<…\OA Veldrin.vst3\Contents\x86_64-win\OA Veldrin.vst3>
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostedState.h"
#include "Signals.h"

using veldrin::test::hostStateFor;
using veldrin::test::pluginStateXml;

namespace
{
juce::String vst3Path;

juce::PluginDescription describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Path);
    return types.size() == 1 ? *types[0] : juce::PluginDescription();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = formats.createPluginInstance (describePlugin(), rate, block, error);
    EXPECT_NE (instance, nullptr) << "the VST3 does not load in a Windows host: " << error;
    if (instance != nullptr)
        instance->prepareToPlay (rate, block);
    return instance;
}

void setParameter (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p->setValueNotifyingHost (normalised);
    ADD_FAILURE() << "the host sees no parameter named " << name;
}

/** The instrument's plain synth: sine wave, no world sound, no space, no pulse. */
void plainSine (juce::AudioPluginInstance& plugin)
{
    setParameter (plugin, 7, 0.0f);    // "wave": Sine
    setParameter (plugin, 1, 0.0f);    // "world": the synth alone
    setParameter (plugin, 2, 0.0f);    // "space" off
    setParameter (plugin, 19, 0.0f);   // "pulse" off
    setParameter (plugin, "Pluck", 0.0f);   // held notes stay at their level
}

/** The left channel of `blocks` blocks after a note-on at the start; the first `skip` left out. */
std::vector<float> renderNote (juce::AudioPluginInstance& plugin, int note, int blocks, int skip)
{
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi = b == 0 ? press : juce::MidiBuffer();
        plugin.processBlock (buffer, midi);
        if (b >= skip)
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    return out;
}

/** x under a Hann window. */
std::vector<double> hannWindowed (const std::vector<float>& x)
{
    std::vector<double> w (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        w[i] = x[i] * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) x.size()));
    return w;
}

/** Magnitude of one frequency in a windowed signal (Goertzel). */
double toneMagnitude (const std::vector<double>& windowed, double hz, double rate)
{
    const double coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (const double v : windowed)
    {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

/** Where, in cents from `expectedHz`, the strongest partial within [from, to] cents lies. */
double strongestCents (const std::vector<double>& x, double expectedHz, double rate, double from, double to)
{
    double best = 0.0, bestCents = from;
    for (double cents = from; cents <= to; cents += 0.1)
        if (const double m = toneMagnitude (x, expectedHz * std::exp2 (cents / 1200.0), rate); m > best)
            best = m, bestCents = cents;
    return bestCents;
}

/** The pitch of a voice, in cents from `expectedHz`. A voice is two oscillators a few cents
    either side of its pitch, so a short window blurs them into one peak that moves with their
    beat; over several seconds they part, and the pitch lies midway between the two. */
double centsFrom (const std::vector<float>& x, double expectedHz, double rate)
{
    const auto windowed = hannWindowed (x);
    return 0.5 * (strongestCents (windowed, expectedHz, rate, -25.0, 0.0) + strongestCents (windowed, expectedHz, rate, 0.0, 25.0));
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

TEST (WindowsVST3, AHostFindsTheInstrument)
{
    const auto d = describePlugin();
    EXPECT_EQ (d.name, "OA Veldrin") << "a Windows DAW's plug-in scan would not list the instrument";
    EXPECT_EQ (d.manufacturerName, "Ollavan Audio");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (WindowsVST3, NotesSoundAtTheirPitchAndLevel)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plainSine (*plugin);
    for (const auto [note, hz] : { std::pair { 57, 220.0 }, std::pair { 69, 440.0 }, std::pair { 81, 880.0 } })
    {
        plugin->reset();
        const auto out = renderNote (*plugin, note, 800, 50);   // about 8 s, held
        ASSERT_TRUE (allFinite (out)) << "note " << note << " gives NaN or infinite samples (a click or a silent track)";
        const double level = veldrin::test::rms (out);
        EXPECT_GT (level, 0.01) << "note " << note << " is silent on Windows";
        EXPECT_LT (veldrin::test::peak (out), 1.0f) << "note " << note << " clips";
        EXPECT_NEAR (centsFrom (out, hz, 48000.0), 0.0, 2.0) << "note " << note << " is out of tune on Windows";
    }
}

TEST (WindowsVST3, ASavedStateWithItsSoundRestores)
{
    // A state as a saved Windows project would hold it: a sound of its own (16-bit, Base64) and a level.
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("soundName", "hum");
    xml.setAttribute ("soundRate", 24000.0);
    juce::MemoryBlock samples (2 * 24000);
    for (int i = 0; i < 24000; ++i)
    {
        const auto v = (juce::int16) (12000.0 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / 24000.0));
        static_cast<juce::uint8*> (samples.getData())[2 * i] = (juce::uint8) ((juce::uint16) v & 0xff);
        static_cast<juce::uint8*> (samples.getData())[2 * i + 1] = (juce::uint8) ((juce::uint16) v >> 8);
    }
    xml.setAttribute ("sound", juce::Base64::toBase64 (samples.getData(), samples.getSize()));

    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    const auto initial = hostStateFor (xml);
    first->setStateInformation (initial.getData(), (int) initial.getSize());
    setParameter (*first, 3, 0.75f);   // "level"
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::MemoryBlock again;
    second->getStateInformation (again);
    const auto restored = pluginStateXml (again);
    ASSERT_NE (restored, nullptr) << "a saved project's state does not come back";
    EXPECT_EQ (restored->getStringAttribute ("soundName"), "hum") << "a project reopened on Windows lost its sound";
    EXPECT_EQ (restored->getStringAttribute ("sound").length(), xml.getStringAttribute ("sound").length());
    EXPECT_NEAR (second->getParameters()[3]->getValue(), 0.75f, 1.0e-4f);

    // The restored sound plays: the world alone, a note held.
    setParameter (*second, 1, 1.0f);   // "world": the sound alone
    setParameter (*second, 2, 0.0f);   // "space" off
    const auto out = renderNote (*second, 60, 200, 20);
    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (veldrin::test::rms (out), 1.0e-3) << "the restored sound is silent";
}

TEST (WindowsVST3, TheEditorOpens)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr) << "the instrument's window does not open in a Windows host";
    EXPECT_GT (editor->getWidth(), 200);
    EXPECT_GT (editor->getHeight(), 200);

    juce::DocumentWindow window ("OA Veldrin host", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_TRUE (window.isShowing());
    EXPECT_EQ (window.getContentComponent()->getWidth(), editor->getWidth());
    window.clearContentComponent();
    editor.reset();
    // Still plays after its window closed.
    const auto out = renderNote (*plugin, 69, 20, 5);
    EXPECT_TRUE (allFinite (out));
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--vst3="))
            vst3Path = juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false);
    if (vst3Path.isEmpty())
    {
        std::fprintf (stderr, "usage: veldrin-windows-host --vst3=<path of the DLL inside the VST3 bundle>\n");
        return 64;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
