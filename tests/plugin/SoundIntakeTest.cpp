#include "support/SoundFiles.h"
#include "ProcessorHarness.h"
#include "Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <thread>

using namespace veldrin::test;

namespace
{

/** Writes a WAV whose channel c holds a sine at 220 × (c + 1) Hz. */
juce::File writeWav (const juce::File& file, double rate, int length, int channels, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (c + 1) * i / rate));
    veldrin::audiofiles::writeWavFile (file, buffer, rate);
    return file;
}

/** The sum of both output channels over `blocks` blocks. */
std::vector<float> renderBoth (Harness& h, int blocks)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        const auto& buffer = h.run();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}
} // namespace

TEST (SoundLoading, LengthLimitsAndMixdown)
{
    TempFolder temp;
    Harness h;
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_EQ (h.p->getSoundName(), "a quiet drone (built in)");

    ASSERT_TRUE (h.p->loadSoundFile (writeWav (temp.file ("long.wav"), 16000.0, 16000 * 30, 2)));
    auto [copy, rate] = h.p->getSoundCopy();
    EXPECT_EQ (copy.size(), 16000u * 20);   // the first 20 seconds, mixed to mono
    EXPECT_EQ (rate, 16000.0);
    EXPECT_EQ (h.p->getSoundName(), "long");
    EXPECT_FALSE (h.p->isBuiltInSound());
    // Mono is the mean of the channels (220 Hz and 440 Hz): compare the shape at two points.
    auto mix = [] (int i) { return std::sin (juce::MathConstants<double>::twoPi * 220 * i / 16000.0) + std::sin (juce::MathConstants<double>::twoPi * 440 * i / 16000.0); };
    EXPECT_NEAR ((double) copy[20] / copy[9], mix (20) / mix (9), 0.01);

    ASSERT_TRUE (h.p->loadSoundFile (writeWav (temp.file ("short.wav"), 44100.0, 44100, 1)));
    EXPECT_EQ (h.p->getSoundCopy().first.size(), 44100u);   // used whole
    EXPECT_EQ (h.p->getSoundName(), "short");
}

TEST (SoundLoading, BadFilesChangeNothing)
{
    TempFolder temp;
    Harness h;
    const auto good = writeWav (temp.file ("good.wav"), 44100.0, 4096, 1);
    ASSERT_TRUE (h.p->loadSoundFile (good));
    const auto before = h.p->getSoundCopy();

    juce::MemoryBlock wavBytes;
    good.loadFileAsData (wavBytes);
    temp.file ("truncated.wav").replaceWithData (wavBytes.getData(), 200);
    temp.file ("text.wav").replaceWithText ("this is not audio at all, just words in a file with a sound's name");
    temp.file ("empty.flac").create();
    const juce::File bad[] = {
        writeWav (temp.file ("tiny.wav"), 44100.0, 2047, 1),   // one sample short of the minimum
        temp.file ("truncated.wav"), temp.file ("text.wav"), temp.file ("empty.flac"), temp.file ("missing.ogg"),
    };
    for (const auto& f : bad)
    {
        EXPECT_FALSE (h.p->loadSoundFile (f)) << f.getFileName();
        EXPECT_EQ (h.p->getSoundName(), "good") << f.getFileName();
        EXPECT_EQ (h.p->getSoundCopy(), before) << f.getFileName();
    }
}

TEST (SoundLoading, Mp3IsReadOnLinux)
{
    TempFolder temp;
    const auto wav = writeWav (temp.file ("tone.wav"), 44100.0, 44100, 1);
    const auto mp3 = temp.file ("tone.mp3");
    juce::ChildProcess lame;
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", wav.getFullPathName(), mp3.getFullPathName() }))
        << "lame is needed to make the MP3 (tools/bootstrap.sh installs it)";
    lame.waitForProcessToFinish (30000);
    ASSERT_TRUE (mp3.existsAsFile());

    Harness h;
    ASSERT_TRUE (h.p->loadSoundFile (mp3));
    EXPECT_EQ (h.p->getSoundName(), "tone");
    EXPECT_GE (h.p->getSoundCopy().first.size(), 44100u);
}

TEST (SoundLoading, InsaneSampleRatesAreRefused)
{
    Harness h;
    for (double rate : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e12 })
        EXPECT_FALSE (h.p->publish (std::vector<float> (8192, 0.1f), rate, "bad")) << rate;
    EXPECT_TRUE (h.p->isBuiltInSound());
}

TEST (SoundHandOff, AnAudioThreadThatHoldsASoundNeverSeesItFreed)
{
    Harness h;
    auto first = sineSource (440.0);
    std::weak_ptr<const veldrin::TonalSource> firstWatch = first, secondWatch;
    h.p->publishSource (std::move (first));
    h.run ({ on (60) });   // the audio side adopts and holds the first sound

    {
        auto second = sineSource (220.0);
        secondWatch = second;
        h.p->publishSource (std::move (second));   // the audio side is paused: it never adopts this one
    }
    h.p->publishSource (sineSource (330.0));       // retires the second
    std::this_thread::sleep_for (std::chrono::milliseconds (VeldrinAudioProcessor::sourceRetireMs + 200));
    h.p->publishSource (sineSource (440.0));
    EXPECT_FALSE (firstWatch.expired());    // retired long ago, but still held by the audio side
    EXPECT_TRUE (secondWatch.expired());    // retired long ago and never held: freed

    h.run();   // adopts the newest; the first is no longer held
    EXPECT_EQ (h.activeWorldVoices(), 1);   // the held key restarted on the new sound
    h.p->publishSource (sineSource (550.0));
    EXPECT_TRUE (firstWatch.expired());     // old enough and released: freed on the next publish
}

TEST (SoundHandOff, PublishingAndAuditioningWhileTheAudioThreadRuns)
{
    TempFolder temp;
    const auto clip = writeWav (temp.file ("clip.wav"), 48000.0, 4800, 2);
    Harness h;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        int b = 0;
        while (! done.load())
        {
            const auto& buffer = h.run (b++ % 8 == 0 ? std::vector<Event> { on (48 + b % 24) } : std::vector<Event> {});
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        }
    });
    for (int i = 0; i < 12; ++i)
    {
        h.p->publish (std::vector<float> (8192, 0.01f * (float) i), 22050.0, "burst");
        h.p->auditionFile (clip);
        if (i % 4 == 0)
            h.p->useBuiltInSound();
    }
    done = true;
    audio.join();
    EXPECT_EQ (h.p->getSoundName(), "burst");
}

TEST (Audition, PlaysOnTopAtTheClipsPitchAndRestarts)
{
    TempFolder temp;
    // A 96 kHz mono clip of 220 Hz, heard through a 48 kHz host.
    const auto clip = writeWav (temp.file ("hi.wav"), 96000.0, 96000, 1, 0.5f);
    Harness plain, auditioned;
    for (auto* h : { &plain, &auditioned })
        h->set ("level", -24.0f);
    auditioned.p->auditionFile (clip);
    const auto a = renderBoth (plain, 40), b = renderBoth (auditioned, 40);

    std::vector<float> left, right;
    for (size_t i = 0; i < a.size(); i += 2)
    {
        left.push_back (b[i] - a[i]);
        right.push_back (b[i + 1] - a[i + 1]);
    }
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (left[i], right[i], 1e-6f) << i;            // mono on both sides
    EXPECT_NEAR (zeroCrossingFrequency (left, 48000.0), 220.0, 0.5);
    EXPECT_NEAR (*std::max_element (left.begin(), left.end()), 0.8f * 0.5f, 0.01f);

    // A new audition starts again from its own beginning.
    const auto other = writeWav (temp.file ("other.wav"), 48000.0, 48000, 1, 0.25f);
    auditioned.p->auditionFile (other);
    plain.run();
    const auto& withNew = auditioned.run();
    const auto& without = plain.buffer;
    EXPECT_NEAR (withNew.getSample (0, 1) - without.getSample (0, 1), 0.8f * 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 / 48000.0), 1e-4f);
}
