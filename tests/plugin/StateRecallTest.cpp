// A project, a preset or a session comes back as it was saved: the same state, the same world.
#include "analysis/BuiltInDrone.h"
#include "support/SoundFiles.h"
#include "ProcessorHarness.h"
#include "SavedStates.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <map>

using namespace veldrin::test;

namespace
{
void restore (VeldrinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::MemoryBlock binary (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Base64 of `samples` 16-bit values: a slow sine of the given peak. */
juce::String soundText (int samples, int peakValue = 20000)
{
    juce::MemoryBlock bytes ((size_t) samples * 2);
    auto* out = static_cast<juce::uint8*> (bytes.getData());
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (juce::uint16) (juce::int16) std::lround (peakValue * std::sin (0.06 * i));
        out[2 * i] = (juce::uint8) (v & 0xff);
        out[2 * i + 1] = (juce::uint8) (v >> 8);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/** A harmonic tone (220 Hz and its partials) with a slow swell, mono or stereo. */
juce::AudioBuffer<float> body (double rate, int length, int channels, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate, w = juce::MathConstants<double>::twoPi * 220.0 * (1.0 + 0.002 * c) * t;
            const double swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);
            buffer.setSample (c, i, (float) (amplitude * swell * (std::sin (w) + 0.5 * std::sin (2 * w) + 0.25 * std::sin (3 * w)) / 1.75));
        }
    return buffer;
}

/** The same with a loud click, 50 dB above the body, a quarter of the way in. */
juce::AudioBuffer<float> clickOverBody (double rate, int length)
{
    auto buffer = body (rate, length, 1, 0.003f);
    for (int i = 0; i < 24; ++i)
        buffer.setSample (0, length / 4 + i, (i % 2 == 0 ? 0.95f : -0.9f) * (1.0f - (float) i / 24.0f));
    return buffer;
}

/** Renders two chords with the world alone (every key routed to it); both channels interleaved. */
std::vector<float> worldRender (Harness& h)
{
    h.set ("zone1", 2.0f);   // "World"
    std::vector<float> out;
    for (int b = 0; b < 160; ++b)
    {
        std::vector<Event> events;
        if (b == 0)
            events = { on (57), on (64, 90, 100) };
        if (b == 60)
            events = { off (57), off (64), on (50, 110), on (69, 80, 300) };
        const auto& buffer = h.run (events);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

/** How far apart two renders are, in dB below the first one's level (infinity when equal). */
double distanceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> difference (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        difference[i] = a[i] - b[i];
    return 20.0 * std::log10 (rms (a) / std::max (1.0e-30, rms (difference)));
}
} // namespace

TEST (StateRecall, ALoadedSoundComesBackBitForBit)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> sound;
        double rate;
        int bits;
    };
    const Case cases[] = {
        { "16-bit", body (44100.0, 44100 * 3, 1, 0.5f), 44100.0, 16 },
        { "24-bit", body (48000.0, 48000 * 3, 1, 0.5f), 48000.0, 24 },
        { "float", body (44100.0, 44100 * 3, 1, 0.7f), 44100.0, 32 },
        { "quiet float", body (44100.0, 44100 * 3, 1, 0.0008f), 44100.0, 32 },
        { "click over a quiet body", clickOverBody (44100.0, 44100 * 4), 44100.0, 32 },
        { "stereo at 96 kHz", body (96000.0, 96000 * 2, 2, 0.5f), 96000.0, 24 },
        { "short", body (44100.0, 3000, 1, 0.5f), 44100.0, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeWith ("wav", temp.file (juce::String (c.name).replace (" ", "-") + ".wav"), c.sound, c.rate, c.bits);

        // Loaded from the file, saved; restored into a fresh instance (a project reopened), saved again.
        Harness loaded;
        ASSERT_TRUE (loaded.p->loadSoundFile (file)) << loaded.p->soundDecoder.getLastProblem();
        const auto first = saved (*loaded.p);
        Harness reopened;
        restore (*reopened.p, first);
        ASSERT_FALSE (reopened.p->isBuiltInSound());
        EXPECT_EQ (saved (*reopened.p), first);

        // The world is the same analysis of the same samples ...
        const auto a = loaded.p->getCurrentSource(), b = reopened.p->getCurrentSource();
        EXPECT_EQ (a->loopA, b->loopA);
        EXPECT_EQ (a->tracks.size(), b->tracks.size());
        EXPECT_EQ (a->worldGain, b->worldGain);

        // ... and plays the same, sample for sample.
        const auto before = worldRender (loaded), after = worldRender (reopened);
        EXPECT_GT (rms (before), 1.0e-3);
        EXPECT_EQ (before, after) << "the reopened world is " << distanceDb (before, after) << " dB from the saved one";
    }
}

TEST (StateRecall, TheCopyIsRoundedAndOlderCopiesLoadAsTheyAre)
{
    // Rounded to the nearest step: a quiet passage under a loud peak keeps its sign and shape.
    Harness h;
    std::vector<float> samples (4096, 0.0f);
    samples[0] = 1.0f;                        // the peak: 0.9 of full scale, 29490.3 steps
    samples[1] = 0.7f / (0.9f * 32767.0f);    // 0.7 of a step: rounds to 1 (truncation gave 0)
    samples[2] = -1.6f / (0.9f * 32767.0f);   // -1.6 steps: rounds to -2 (truncation gave -1)
    ASSERT_TRUE (h.p->publish (samples, 44100.0, "steps"));
    const auto copy = h.p->getSoundCopy().first;
    EXPECT_EQ (copy[0], 29490);
    EXPECT_EQ (copy[1], 1);
    EXPECT_EQ (copy[2], -2);

    // A state saved by an older version (a truncated copy, peak 29490) keeps its very samples.
    juce::XmlElement state ("STATE");
    state.setAttribute ("soundRate", 22050.0);
    state.setAttribute ("soundName", "older");
    state.setAttribute ("sound", soundText (5000, 29490));
    const auto block = binary (state);
    Harness old;
    restore (*old.p, block);
    EXPECT_EQ (old.p->getSoundName(), "older");
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (saved (*old.p).getData(), (int) saved (*old.p).getSize())
                   ->getStringAttribute ("sound"),
               soundText (5000, 29490));
}

TEST (StateRecall, EverySoundTheIntakeTakesIsRestoredAndNothingShorter)
{
    // The intake takes a file from 2048 samples; a state keeps such a sound and brings it back.
    for (const auto& [samples, restored] : { std::pair { 2047, false }, std::pair { 2048, true }, std::pair { 3000, true },
                                             std::pair { 4095, true }, std::pair { 4096, true } })
    {
        SCOPED_TRACE (samples);
        Harness h;
        juce::XmlElement state ("STATE");
        state.setAttribute ("soundRate", 44100.0);
        state.setAttribute ("soundName", "hit");
        state.setAttribute ("sound", soundText (samples));
        restore (*h.p, binary (state));
        EXPECT_EQ (! h.p->isBuiltInSound(), restored);
        EXPECT_EQ (h.p->getSoundCopy().first.size(), restored ? (size_t) samples : (size_t) veldrin::BuiltInDrone::length);
    }
    EXPECT_EQ (VeldrinAudioProcessor::shortestSoundSamples, 2048);

    // A short file loaded, saved and reopened: the sound survives.
    TempFolder temp;
    Harness loaded;
    ASSERT_TRUE (loaded.p->loadSoundFile (writeWith ("wav", temp.file ("hit.wav"), body (44100.0, 2048, 1, 0.5f), 44100.0)));
    Harness reopened;
    restore (*reopened.p, saved (*loaded.p));
    EXPECT_EQ (reopened.p->getSoundName(), "hit");
    EXPECT_EQ (reopened.p->getSoundCopy(), loaded.p->getSoundCopy());
}

TEST (StateRecall, AStateSavedWithTheDroneBringsTheDroneBack)
{
    TempFolder temp;
    Harness h;
    h.set ("level", -9.0f);
    const auto withDrone = saved (*h.p);

    ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("rain.wav"), body (44100.0, 44100, 1, 0.5f), 44100.0)));
    h.set ("level", 0.0f);
    h.run();
    const auto withSound = saved (*h.p);
    ASSERT_NE (h.p->world.source, veldrin::BuiltInDrone::shared().analysis.get());

    // The preset saved with the drone, recalled over the loaded sound: the drone again, as saved.
    const auto notices = h.p->getSoundNotice().serial;
    restore (*h.p, withDrone);
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_EQ (h.p->getSoundName(), "a quiet drone (built in)");
    EXPECT_FLOAT_EQ (h.get ("level"), -9.0f);
    EXPECT_EQ (saved (*h.p), withDrone);
    EXPECT_EQ (h.p->getSoundNotice().serial, notices);   // nothing to say
    h.run();
    EXPECT_EQ (h.p->world.source, veldrin::BuiltInDrone::shared().analysis.get());   // what the world plays

    // Recalled again while the drone plays, nothing changes hands.
    restore (*h.p, withDrone);
    h.run();
    EXPECT_EQ (h.p->world.source, veldrin::BuiltInDrone::shared().analysis.get());

    // And back to the sound (A/B compare).
    restore (*h.p, withSound);
    EXPECT_EQ (h.p->getSoundName(), "rain");
    EXPECT_EQ (saved (*h.p), withSound);
}

TEST (StateRecall, AnUnusableSavedSoundKeepsTheCurrentOneAndSaysWhy)
{
    TempFolder temp;
    const struct
    {
        const char* what;
        const char* rate;
        juce::String sound;
        const char* reason;
    } cases[] = {
        { "too short", "44100", soundText (1000), "it holds 1000 samples (at least 2048 are needed)" },
        { "not Base64", "44100", "!!!! not base64 ****", "not Base64" },
        { "empty", "44100", "", "it holds no samples" },
        { "a rate of 0", "0", soundText (8000), "its sample rate is 0 Hz" },
        { "a rate of NaN", "nan", soundText (8000), "its sample rate is" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("kept.wav"), body (44100.0, 8192, 1, 0.5f), 44100.0)));
        const auto copy = h.p->getSoundCopy();
        const auto notices = h.p->getSoundNotice().serial;

        juce::XmlElement state ("STATE");
        state.setAttribute ("midiMap", "space:7,");
        state.setAttribute ("soundRate", c.rate);
        state.setAttribute ("soundName", "lost");
        state.setAttribute ("sound", c.sound);
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", "space");
        param->setAttribute ("value", 0.25);
        restore (*h.p, binary (state));

        EXPECT_EQ (h.p->getSoundName(), "kept");
        EXPECT_EQ (h.p->getSoundCopy(), copy);
        EXPECT_FLOAT_EQ (h.get ("space"), 0.25f);   // the rest of the state still applies
        EXPECT_EQ (h.p->learnCC[2].load(), 7);
        const auto notice = h.p->getSoundNotice();
        EXPECT_EQ (notice.serial, notices + 1);
        EXPECT_TRUE (notice.text.contains ("\"lost\"")) << notice.text;
        EXPECT_TRUE (notice.text.contains (c.reason)) << notice.text;
    }
}

TEST (StateRecall, AnLv2HostIsToldEveryValueOnceRunningAndAfterEachRestore)
{
    // The framework's LV2 wrapper tells its host a value only when it hears of a change; the
    // instrument makes it hear of every value when prepared and after a restore, in LV2 only.
    struct Heard : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; ++count; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, float> values;
        int count = 0;
    };

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    VeldrinAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (lv2.wrapperType, juce::AudioProcessor::wrapperType_LV2);
    Heard heard;
    lv2.addListener (&heard);
    lv2.prepareToPlay (48000.0, 512);
    ASSERT_EQ (heard.values.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (heard.values[i], lv2.getParameters()[i]->getValue()) << i;
    EXPECT_FLOAT_EQ (lv2.getParameters()[3]->getValue(), lv2.parameters.getParameter ("level")->convertTo0to1 (-6.0f));

    // A restore of the very state it has changes nothing, and still every value is told again.
    const auto same = saved (lv2);
    heard.values.clear();
    restore (lv2, same);
    EXPECT_EQ (heard.values.size(), 64u);
    Harness other;
    other.set ("level", -20.0f);
    heard.values.clear();
    restore (lv2, saved (*other.p));
    EXPECT_EQ (heard.values.size(), 64u);
    EXPECT_EQ (heard.values[3], lv2.parameters.getParameter ("level")->convertTo0to1 (-20.0f));
    lv2.removeListener (&heard);

    // In other formats the same notification would reach the host as an edit: nothing is sent.
    VeldrinAudioProcessor vst3;
    Heard quiet;
    vst3.addListener (&quiet);
    vst3.prepareToPlay (48000.0, 512);
    restore (vst3, saved (vst3));
    EXPECT_EQ (quiet.count, 0);
    vst3.removeListener (&quiet);
}
