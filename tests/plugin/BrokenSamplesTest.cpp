// Sounds with non-finite or absurd samples, and states with non-finite values: the instrument must
// keep playing, with every output sample finite and within ±1.
#include "support/SoundFiles.h"
#include "ProcessorHarness.h"
#include "Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <limits>

using namespace veldrin::test;

namespace
{
/** A one-second 32-bit float WAV: a 220 Hz sine at `amplitude`, with `poke` written over some samples. */
juce::File writeFloatWav (const juce::File& file, float amplitude, const std::vector<float>& poke)
{
    const double rate = 44100.0;
    const int length = 44100;
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
    // Broken values land 7919 samples apart from sample 1000: four of them go to 1000, 8919, 16838
    // and 24757. Up to six fit in the 44100 samples, the sixth at 40595; a seventh would fall at
    // 48514, past the end of the buffer.
    for (size_t k = 0; k < poke.size(); ++k)
        buffer.setSample (0, 1000 + 7919 * (int) k, poke[k]);
    // The samples must stay 32-bit float, since integer PCM has no way to hold NaN, infinity or
    // 1e37.
    veldrin::audiofiles::writeWavFile (file, buffer, rate, 32);
    return file;
}

struct Heard
{
    bool allFiniteWithinOne = true;
    double level = 0.0;   // RMS of the left channel over the second half
};

/** Plays a chord on both engines for `seconds` and checks every sample of both channels. */
Heard playChord (Harness& h, double seconds)
{
    Heard heard;
    std::vector<float> left;
    // The cast drops a part block at the end: one second at 48000 Hz in blocks of 64 gives 750
    // blocks.
    const int blocks = (int) (seconds * h.sampleRate / h.block);
    for (int b = 0; b < blocks; ++b)
    {
        // The keys go down in the first block and are not released here, so the level is measured
        // on a held chord.
        const auto& out = h.run (b == 0 ? std::vector<Event> { on (60), on (64), on (67) } : std::vector<Event> {});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                // NaN compares false with everything, so the range test alone would let it
                // through.
                if (! std::isfinite (x) || std::abs (x) > 1.0f)
                    heard.allFiniteWithinOne = false;
            }
        left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
    }
    heard.level = rms (left, left.size() / 2);
    return heard;
}

constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (BrokenSamples, FilesWithNonFiniteOrAbsurdSamplesPlayCleanly)
{
    TempFolder temp;
    // The second file is finite throughout, but float ends near 3.4e38, so squaring 1e37 or adding
    // up 35 such samples overflows to infinity.
    const struct { const char* name; float amplitude; std::vector<float> poke; } files[] {
        { "nan-and-inf", 0.5f, { std::numeric_limits<float>::quiet_NaN(), inf, -inf, std::numeric_limits<float>::quiet_NaN() } },
        { "near-1e37", 1.0e37f, { 1.0e37f, -1.0e37f, 1.0e37f } },
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        Harness h;
        ASSERT_TRUE (h.p->loadSoundFile (writeFloatWav (temp.file (juce::String (f.name) + ".wav"), f.amplitude, f.poke)));

        const auto source = h.p->getCurrentSource();
        for (float x : source->loopA)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_TRUE (std::isfinite (source->worldGain));
        // The saved copy is the sine, peak-normalised.
        const auto [copy, rate] = h.p->getSoundCopy();
        ASSERT_EQ (copy.size(), 44100u);
        // Sample 50 lies a quarter of the way through a cycle, where the sine is almost 1, and
        // well before the first broken value at 1000. Both files must give about 29490 there,
        // whatever their amplitude, because normalising cancels it.
        EXPECT_NEAR (copy[50], 0.9 * 32767 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * 50 / 44100.0), 40.0);

        const auto heard = playChord (h, 1.0);
        EXPECT_TRUE (heard.allFiniteWithinOne);
        // Silence would pass the check above, so the chord must also be heard.
        EXPECT_GT (heard.level, 0.01);
    }
}

TEST (BrokenSamples, AnAuditionWithNonFiniteSamplesLeavesTheOutputFinite)
{
    TempFolder temp;
    Harness h;
    h.p->auditionFile (writeFloatWav (temp.file ("audition.wav"), 0.5f, { std::numeric_limits<float>::quiet_NaN(), inf, -inf }));
    bool finite = true;
    for (int b = 0; b < 100; ++b)
    {
        const auto& out = h.run (b == 0 ? std::vector<Event> { on (60) } : std::vector<Event> {});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) < 2.0f;
    }
    EXPECT_TRUE (finite);
}

TEST (BrokenSamples, AHandMadeStateWithNonFiniteValuesKeepsTheSynthSounding)
{
    Harness h;
    juce::MemoryBlock fresh;
    // Starting from a state the instrument wrote itself keeps everything valid but the values
    // changed below.
    h.p->getStateInformation (fresh);
    auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());
    ASSERT_NE (xml, nullptr);
    // 1e999 is an ordinary looking number, but it exceeds the largest double, about 1.8e308.
    const std::map<juce::String, juce::String> broken { { "level", "nan" }, { "tilt", "inf" }, { "space", "-inf" },
                                                        { "cutoff", "nan" }, { "depth", "1e999" }, { "release", "nan" } };
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (broken.count (param->getStringAttribute ("id")) > 0)
            param->setAttribute ("value", broken.at (param->getStringAttribute ("id")));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    h.p->setStateInformation (state.getData(), (int) state.getSize());

    // Every parameter is checked, not just the six changed, and EXPECT lets one run name each that
    // fails.
    for (auto* param : h.p->getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (32);
    const auto heard = playChord (h, 1.0);
    EXPECT_TRUE (heard.allFiniteWithinOne);
    EXPECT_GT (heard.level, 0.01);
}
