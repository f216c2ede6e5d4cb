// Loads the built VST3 bundle through JUCE's VST3 hosting and checks what a DAW sees.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "host/HostedInstrument.h"
#include "support/HostedState.h"

using veldrin::test::hostStateFor;
using veldrin::test::pluginStateXml;

namespace
{
// Scans the bundle and gives its description, or a default-made one unless exactly one plug-in is
// found; the identity checks then fail on an empty name instead of reading past the array.
juce::PluginDescription describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, veldrin::test::builtVst3Path());
    if (types.size() != 1)
        return {};
    return *types[0];
}

// Makes a new instance on each call, so tests share no voices or parameters. A failure is recorded
// here with the host's message but does not stop the test: callers must still check for null
// before using the result.
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate = 48000.0, int block = 512)
{
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format, so it must not be deleted here.
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = formats.createPluginInstance (describeBundle(), rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Magnitude of one frequency in a signal (Goertzel, Hann window). */
double toneMagnitude (const std::vector<float>& x, double hz, double rate)
{
    // Correlates the windowed signal with a cosine and a sine at hz and takes the length of the
    // pair, so the phase of the tone does not matter. The sum is not divided by the length: a
    // steady sine of amplitude A gives about A * n / 4. Compare only magnitudes taken from signals
    // of the same length.
    double re = 0, im = 0;
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The window rises from 0 at the first sample to 1 in the middle and falls again, so a
        // tone that does not fit a whole number of cycles leaks little into distant frequencies.
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / n);
        const double ph = juce::MathConstants<double>::twoPi * hz * (double) i / rate;
        re += x[i] * w * std::cos (ph);
        im += x[i] * w * std::sin (ph);
    }
    return std::sqrt (re * re + im * im);
}

// Takes the position in the host's parameter list and a value from 0 to 1, not in the parameter's
// own unit. The positions are those of the name table in the parameter order test: 1 World, 2
// Space, 3 Level, 5 Linger, 7 Tone, 19 Pulse, 51 Zone 1.
void setReal (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

/** Renders `blocks` blocks; the first carries `firstEvents`. Returns the peak of each block. */
std::vector<float> renderPeaks (juce::AudioPluginInstance& plugin, int blocks, const juce::MidiBuffer& firstEvents,
                                const juce::MidiBuffer& laterEvents = {}, int laterBlock = -1)
{
    // The block length is fixed at 512, so the plug-in must have been prepared for at least that
    // many samples. Nothing is reset between calls: notes still held from an earlier call go on
    // sounding in the next.
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> peaks;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        // Block 0 takes firstEvents even if laterBlock is 0, and the default of -1 matches no
        // block, so laterEvents is then never sent.
        juce::MidiBuffer midi = b == 0 ? firstEvents : (b == laterBlock ? laterEvents : juce::MidiBuffer());
        plugin.processBlock (buffer, midi);
        // The highest absolute sample over both channels, so a sound on one side alone still
        // counts.
        peaks.push_back (buffer.getMagnitude (0, 512));
    }
    return peaks;
}
} // namespace

TEST (VST3Host, IdentityAsAHostSeesIt)
{
    const auto d = describeBundle();
    EXPECT_EQ (d.name, "OA Veldrin");
    EXPECT_EQ (d.manufacturerName, "Ollavan Audio");
    EXPECT_EQ (d.version, "0.1.2");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (VST3Host, BusesLatencyTailAndPrograms)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "OA Veldrin");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    // Neither layout has an input bus, in line with the bus count of 0 above, so the two differ in
    // the output's channel set alone.
    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (stereo));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mono));

    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 6.0);
    EXPECT_LE (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getProgramName (0), juce::String());

    // The limiter's 1.5 ms look-ahead (66 samples at 44.1 kHz, 72 at 48 kHz) plus the drive's
    // oversampling filters (3.6 samples, rounded to 4).
    for (auto [rate, latency] : { std::pair { 44100.0, 70 }, std::pair { 48000.0, 76 } })
    {
        // Released first, so each rate is set on an instance that is not prepared and the latency
        // is worked out afresh.
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (rate, 512);
        plugin->prepareToPlay (rate, 512);
        // The VST3 wrapper announces a latency change asynchronously, as a DAW would receive it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // The parts add up to 66 + 4 = 70 samples at 44.1 kHz and 72 + 4 = 76 at 48 kHz.
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
    }
}

TEST (VST3Host, TheFirstSixtyFourParametersAreOursInOrder)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // A lower bound, not an exact count: the host may list further parameters after these 64, and
    // the loop below leaves them alone.
    ASSERT_GE (params.size(), 64);
    // The order matters as much as the names. Other tests here address parameters by position, so
    // one inserted in the middle would shift those indices too.
    const char* names[] = { "Tilt", "World", "Space", "Level", "Bloom", "Linger", "Light", "Tone", "Layer", "Layer amount",
                            "Harmony", "2nd", "3rd", "5th", "6th", "7th", "Octave", "Scale", "Pulse mix", "Pulse", "Rate",
                            "Rhythm", "Rhythm by note", "Rhythm of C", "Rhythm of D", "Rhythm of E", "Rhythm of F",
                            "Rhythm of G", "Rhythm of A", "Rhythm of B", "Rhythm of sharps", "Style", "Stretch", "Tune",
                            "Purity", "Synth 2nd", "Synth 3rd", "Synth 5th", "Synth 6th", "Synth 7th", "Synth Octave",
                            "World 2nd", "World 3rd", "World 5th", "World 6th", "World 7th", "World Octave", "Zone fade",
                            "Split 1", "Split 2", "Split 3", "Zone 1", "Zone 2", "Zone 3", "Zone 4", "Pluck", "Drive",
                            "Bloom (world)", "Linger (world)", "Light (world)", "Pluck (world)", "Drive (world)",
                            "Lock the five rim controls", "Depth" };
    for (int i = 0; i < 64; ++i)
    {
        // The 100 is the longest name asked for, well above the longest in the table, so no name
        // is cut before it is compared.
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
        // "Harmony" (the pulse panel's slider position) is kept in the state but not offered for
        // automation: moved by a host it would change nothing that sounds.
        EXPECT_EQ (params[i]->isAutomatable(), i != 10) << names[i];
    }
}

TEST (VST3Host, TheOneProgramIsCalledDefault)
{
    // Hosts that list a plug-in's programs (its unit information) show this name among presets.
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    // JUCE hands the VST3 side of a hosted plug-in to a visitor. This one just keeps the component
    // pointer, without taking a reference, so it is valid only while the plugin lives; it stays
    // null if the instance is not a VST3 client.
    struct : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    const Steinberg::TUID unitInfoId = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);   // IUnitInfo
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful query adds a reference to the interface, which the release at the end of the
    // test gives back.
    ASSERT_EQ (visitor.component->queryInterface (unitInfoId, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    // Programs are asked for by the list's id, not by its index 0, so the list info has to be read
    // first.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // The name is a zero-filled UTF-16 buffer, and the cast merely changes the character type to
    // the one JUCE reads.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
    units->release();
}

TEST (VST3Host, NotesAndTheSustainPedalArrive)
{
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // A short linger, so a released note is gone within a few blocks.
    plugin->getParameters()[5]->setValueNotifyingHost (0.0f);   // "release" 0.1 s
    plugin->getParameters()[2]->setValueNotifyingHost (0.0f);   // no "space" tail
    plugin->getParameters()[1]->setValueNotifyingHost (0.0f);   // the synth alone

    // Two separate buffers, because the note-off goes into a later block than the note-on.
    juce::MidiBuffer press, lift;
    press.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    lift.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

    // A block lasts 512 / 48000 s, about 10.7 ms. The key is lifted at block 10 (107 ms) and the
    // last block starts at 416 ms, some 309 ms later, which leaves the 0.1 s release ample time to
    // fade.
    const auto plain = renderPeaks (*plugin, 40, press, lift, 10);
    EXPECT_GT (plain[5], 0.01f);          // the note sounds
    EXPECT_LT (plain[39], 1.0e-4f);       // and ends after its release

    // A new instance with the same settings, so nothing left from the first render can sound in
    // the second and the pedal is the one difference.
    auto pedalled = loadBundle (48000.0, 512);
    ASSERT_NE (pedalled, nullptr);
    pedalled->prepareToPlay (48000.0, 512);
    pedalled->getParameters()[5]->setValueNotifyingHost (0.0f);
    pedalled->getParameters()[2]->setValueNotifyingHost (0.0f);
    pedalled->getParameters()[1]->setValueNotifyingHost (0.0f);
    juce::MidiBuffer pedalAndPress;
    // Both events fall on sample 0, and a MidiBuffer keeps the order of adding for equal times, so
    // the pedal is down before the note starts.
    pedalAndPress.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    pedalAndPress.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    const auto held = renderPeaks (*pedalled, 40, pedalAndPress, lift, 10);
    EXPECT_GT (held[39], 0.01f);          // the pedal holds it past the note-off
}

TEST (VST3Host, ANoteSoundsAtItsPitch)
{
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    setReal (*plugin, 7, 0.0f);    // "wave": Sine
    setReal (*plugin, 1, 0.0f);    // "world": the synth alone
    setReal (*plugin, 2, 0.0f);    // "space" off
    setReal (*plugin, 19, 0.0f);   // "pulse" off

    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    // Renders its own blocks rather than calling renderPeaks, which keeps one peak per block: the
    // pitch check needs the samples themselves.
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> out;
    for (int b = 0; b < 100; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi = b == 0 ? press : juce::MidiBuffer();
        plugin->processBlock (buffer, midi);
        // Drops the first 10 blocks, about 107 ms, so the attack does not blur the spectrum. The
        // other 90 give 46080 samples, 0.96 s, enough to separate tones a few hertz apart.
        if (b >= 10)
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    // Key 69 is A at 440 Hz. The neighbours at 415.3 and 466.2 Hz are a semitone below and above,
    // and 880 Hz is the octave, where a pure sine has nothing. A factor of 20 is about 26 dB.
    const double at440 = toneMagnitude (out, 440.0, 48000.0);
    EXPECT_GT (at440, 20.0 * toneMagnitude (out, 415.3, 48000.0));
    EXPECT_GT (at440, 20.0 * toneMagnitude (out, 466.2, 48000.0));
    EXPECT_GT (at440, 20.0 * toneMagnitude (out, 880.0, 48000.0));
}

TEST (VST3Host, StateRoundTripWithASoundAndBindings)
{
    // The first instance: non-default parameters, a learnt controller and a sound brought in by a state.
    auto first = loadBundle (48000.0, 512);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    juce::XmlElement xml ("STATE");
    // Names just two of the controls, in another order than the saved map will have.
    xml.setAttribute ("midiMap", "space:7,still:-1,");
    xml.setAttribute ("soundName", "hum");
    xml.setAttribute ("soundRate", 24000.0);
    // One second of mono sound: 24000 samples of two bytes each.
    juce::MemoryBlock samples (2 * 24000);
    for (int i = 0; i < 24000; ++i)
    {
        const auto v = (juce::int16) (12000.0 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / 24000.0));
        // Written low byte first, whatever the machine's own order: -2 is 0xFFFE and becomes FE,
        // FF.
        static_cast<juce::uint8*> (samples.getData())[2 * i] = (juce::uint8) ((juce::uint16) v & 0xff);
        static_cast<juce::uint8*> (samples.getData())[2 * i + 1] = (juce::uint8) ((juce::uint16) v >> 8);
    }
    xml.setAttribute ("sound", juce::Base64::toBase64 (samples.getData(), samples.getSize()));
    juce::MemoryBlock initial;
    juce::AudioProcessor::copyXmlToBinary (xml, initial);
    // The block made above is the plug-in's own state; a hosted instance takes it in the host's
    // wrapping, and pluginStateXml does the reverse for a saved one.
    const auto initialHost = hostStateFor (initial);
    first->setStateInformation (initialHost.getData(), (int) initialHost.getSize());
    // Set after the state goes in, so that restoring it cannot overwrite these two values.
    setReal (*first, 3, 0.75f);    // "level"
    setReal (*first, 7, 1.0f);     // "wave": Square
    // Lets messages posted by the restore and the parameter changes be delivered before the state
    // is read back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto xmlSaved = pluginStateXml (saved);
    ASSERT_NE (xmlSaved, nullptr);
    EXPECT_EQ (xmlSaved->getStringAttribute ("soundName"), "hum");
    // The saved map has its own order and also lists world, which the input never mentioned, as
    // -1. Only the beginning is compared, so more entries may follow.
    EXPECT_TRUE (xmlSaved->getStringAttribute ("midiMap").startsWith ("world:-1,still:-1,space:7,"));

    // A fresh instance restored from it saves the same state and plays the same audio.
    auto second = loadBundle (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    // Comparing the whole text covers the parameters, the controller map and the sound data in one
    // go.
    EXPECT_EQ (pluginStateXml (savedAgain)->toString(), xmlSaved->toString());
    EXPECT_FLOAT_EQ (second->getParameters()[3]->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (second->getParameters()[7]->getValue(), 1.0f);

    // Render the same MIDI through a third instance restored the same way, and compare.
    auto third = loadBundle (48000.0, 512);
    third->prepareToPlay (48000.0, 512);
    third->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Starts inside the block, at sample 200, so an offset other than 0 takes part in the
    // comparison too.
    press.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 200);
    const auto a = renderPeaks (*second, 60, press);
    const auto b = renderPeaks (*third, 60, press);
    // Exact equality of floats holds only if rendering is repeatable: both instances were prepared
    // and restored alike and have played nothing before this.
    EXPECT_EQ (a, b);
    // Guards the comparison above, which two silent instances would also pass.
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.01f);

    // The restored sound is what the world plays: with every key routed to the world alone it is heard.
    setReal (*third, 51, 1.0f);   // "zone1": World
    juce::MidiBuffer low;
    low.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);
    const auto world = renderPeaks (*third, 60, low);
    EXPECT_GT (*std::max_element (world.begin() + 20, world.end()), 0.01f);
}

TEST (VST3Host, APresetSavedWithTheDroneBringsTheDroneBackOverALoadedSound)
{
    // A host's preset (or A/B compare) saved while the built-in drone played ...
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::MemoryBlock withDrone;
    // Taken before any sound is loaded, so this is the reference for everything below.
    plugin->getStateInformation (withDrone);
    ASSERT_NE (pluginStateXml (withDrone), nullptr);
    EXPECT_FALSE (pluginStateXml (withDrone)->hasAttribute ("sound"));

    // ... a sound loaded since (here through a state that carries one) ...
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("soundName", "hum");
    xml.setAttribute ("soundRate", 24000.0);
    juce::MemoryBlock samples (2 * 24000);
    for (int i = 0; i < 24000; ++i)
    {
        const auto v = (juce::int16) (12000.0 * std::sin (juce::MathConstants<double>::twoPi * 523.0 * i / 24000.0));
        static_cast<juce::uint8*> (samples.getData())[2 * i] = (juce::uint8) ((juce::uint16) v & 0xff);
        static_cast<juce::uint8*> (samples.getData())[2 * i + 1] = (juce::uint8) ((juce::uint16) v >> 8);
    }
    xml.setAttribute ("sound", juce::Base64::toBase64 (samples.getData(), samples.getSize()));
    juce::MemoryBlock withSound;
    juce::AudioProcessor::copyXmlToBinary (xml, withSound);
    const auto soundHost = hostStateFor (withSound);
    plugin->setStateInformation (soundHost.getData(), (int) soundHost.getSize());
    juce::MemoryBlock loaded;
    plugin->getStateInformation (loaded);
    // Shows that the sound really took hold; otherwise the recall below would have nothing to
    // replace and would prove nothing.
    ASSERT_EQ (pluginStateXml (loaded)->getStringAttribute ("soundName"), "hum");

    // ... and the preset recalled: the drone plays again, as in an instance that never had a sound.
    plugin->setStateInformation (withDrone.getData(), (int) withDrone.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::MemoryBlock recalled;
    plugin->getStateInformation (recalled);
    EXPECT_EQ (pluginStateXml (recalled)->toString(), pluginStateXml (withDrone)->toString());

    // The comparison instance gets the same state by the same call, so the sound loaded in between
    // is the one difference in their histories.
    auto fresh = loadBundle (48000.0, 512);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (48000.0, 512);
    fresh->setStateInformation (withDrone.getData(), (int) withDrone.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    for (auto* instance : { plugin.get(), fresh.get() })
        setReal (*instance, 51, 1.0f);   // "zone1": World, so the world alone is heard
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 110), 0);
    const auto a = renderPeaks (*plugin, 60, press);
    const auto b = renderPeaks (*fresh, 60, press);
    // Looks from block 20 on, about 213 ms in, so a short burst at the start of the note is not
    // enough.
    EXPECT_GT (*std::max_element (a.begin() + 20, a.end()), 0.01f);
    // This is the first audio either instance renders, so no earlier voice or tail can make the
    // two differ.
    EXPECT_EQ (a, b);
}
