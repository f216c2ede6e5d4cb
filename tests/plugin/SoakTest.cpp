// Stress: MIDI storms, automation of every parameter, sound changes and auditions from another
// thread, new rates and block sizes. Bounded by default; VELDRIN_SOAK_SECONDS=3600 runs longer.
#include "AllocationCounter.h"
#include "AudioFileWriting.h"
#include "ProcessorHarness.h"
#include "Signals.h"
#include "TempFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace veldrin::test;

namespace
{
// Text that is not a number reads as 0 and so gives the minimum of one second.
double soakSeconds()
{
    if (const char* text = std::getenv ("VELDRIN_SOAK_SECONDS"))
        return std::max (1.0, std::atof (text));
    return 20.0;   // seconds of rendered audio across all rates
}

// A tenth of a second of stereo silence, so auditions can run during the storm without adding to
// the level that the test bounds. The caller deletes the file.
juce::File silentClip()
{
    auto file = veldrin::test::uniqueTempFile ("veldrin-silence", ".wav");
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    veldrin::audiofiles::writeWavFile (file, silence, 48000.0);
    return file;
}

// Replaces the buffer's contents with 0 to 23 random events. Notes, the pedal and the two "off"
// controllers have cases of their own, so they come up far more often than a random controller
// number would give them.
void randomMidi (juce::MidiBuffer& midi, std::mt19937& random, int n)
{
    midi.clear();
    const int events = (int) (random() % 24);
    for (int e = 0; e < events; ++e)
    {
        const int at = (int) (random() % (unsigned) (n + 8));   // some beyond the block: clamped
        const int channel = 1 + (int) (random() % 16);
        const int key = (int) (random() % 128);
        switch (random() % 9)
        {
            // Velocity may be 0, which MIDI treats as a note-off.
            case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) (random() % 128)), at); break;
            case 3: case 4: midi.addEvent (juce::MidiMessage::noteOff (channel, key), at); break;
            case 5: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, (int) (random() % 128)), at); break;
            case 6: midi.addEvent (juce::MidiMessage::controllerEvent (channel, (int) (random() % 128), (int) (random() % 128)), at); break;
            case 7: midi.addEvent (juce::MidiMessage::pitchWheel (channel, (int) (random() % 16384)), at); break;
            default: midi.addEvent (juce::MidiMessage::controllerEvent (channel, random() % 2 ? 120 : 123, 0), at); break;
        }
    }
}
} // namespace

TEST (Soak, StormsAutomationSoundChangesRatesAndBlockSizes)
{
    const auto clip = silentClip();
    VeldrinAudioProcessor p;
    std::mt19937 random (1234);
    std::atomic<bool> done { false };

    // The message thread's work, concurrently: new sounds, the drone again, auditions, learn arming.
    std::thread messages ([&] {
        // The thread has its own generator because std::mt19937 may not be shared between threads
        // without locking.
        std::mt19937 r (99);
        int i = 0;
        while (! done.load())
        {
            switch (i++ % 4)
            {
                // Each published sound is a constant level from 0 to 0.45, with 4096 to 12287
                // samples and a rate between 8 and 98 kHz.
                case 0: p.publish (std::vector<float> (4096 + r() % 8192, 0.05f * (float) (r() % 10)), 8000.0 + r() % 90000, "storm"); break;
                case 1: p.auditionFile (clip); break;
                case 2: p.useBuiltInSound(); break;
                default: p.armLearn (VeldrinAudioProcessor::learnId ((int) (r() % 22))); break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int prepared[] = { 1, 64, 512, 4096, 8192 };
    double rendered = 0.0;
    int allocatingBlocks = 0, blocks = 0;
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::AudioBuffer<float> buffer (2, 16384);
    for (int round = 0; rendered < soakSeconds(); ++round)
    {
        // The rate changes every round and the prepared size every fifth: round 7 runs at 48000
        // with 64 samples.
        const double rate = rates[round % 5];
        const int maxBlock = prepared[(round / 5) % 5];
        p.setPlayConfigDetails (0, 2, rate, maxBlock);
        p.prepareToPlay (rate, maxBlock);

        // A round is a tenth of the total, so a longer soak lengthens the rounds instead of adding
        // more.
        const double roundSeconds = soakSeconds() / 10.0;
        for (double t = 0.0; t < roundSeconds;)
        {
            // Mostly within the prepared size; sometimes larger, which may grow the buffers.
            const int n = random() % 10 == 0 ? 1 + (int) (random() % 8192) : 1 + (int) (random() % (unsigned) std::max (1, maxBlock));
            // Blocks up to 4096 samples must not allocate even when a smaller size was prepared:
            // after preparing 64, a block of 4000 may not, one of 5000 may.
            const bool mayGrow = n > std::max (maxBlock, 4096);
            for (auto* param : p.getParameters())
            {
                const auto pick = random() % 4;
                // Half of the values are the exact ends of the range, the rest steps of 0.001.
                param->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : (float) (random() % 1001) / 1000.0f);
            }
            randomMidi (midi, random, n);
            // Random events lie at most 7 samples past the block, so a sound-off at n + 100 sorts
            // last and no later note can start a voice again. That is what allows the check below
            // that every voice has stopped.
            const bool endsWithSoundOff = random() % 6 == 0;
            if (endsWithSoundOff)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), n + 100);   // clamped to the end

            buffer.setSize (2, n, false, false, true);
            int allocations = 0;
            {
                // The counter's scope holds processBlock alone, so the test's own allocations stay
                // out of the count.
                CountAllocations counter;
                p.processBlock (buffer, midi);
                allocations = counter.count();
            }
            if (! mayGrow)
            {
                EXPECT_EQ (allocations, 0) << "block of " << n << " at " << rate;
            }
            allocatingBlocks += allocations > 0 ? 1 : 0;
            ++blocks;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v));
                    ASSERT_LE (std::abs (v), 1.0f);   // the audition clip is silent
                }
            if (endsWithSoundOff)
            {
                for (const auto& v : p.synth.voices)
                    ASSERT_FALSE (v.active);
                for (const auto& v : p.world.voices)
                    ASSERT_FALSE (v.active);
            }
            t += n / rate;
            rendered += n / rate;
        }
    }
    // The thread uses both the processor and the clip, so it has to finish before the file is
    // deleted and the locals go away.
    done = true;
    messages.join();
    clip.deleteFile();
    // Guards against a run that passes because it hardly rendered anything.
    EXPECT_GT (blocks, 100);
    RecordProperty ("blocks", blocks);
    RecordProperty ("allocating_blocks_beyond_prepared", allocatingBlocks);
}
