// Sound files that lie, and the reasons a musician is given when one is refused.
#include "SoundFileReading.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <numeric>
#include <unistd.h>

using namespace veldrin::test;

namespace
{
/** A 16-bit PCM WAV whose header states the channel count and rate given, with `frames` frames. */
juce::File wavWithHeader (const juce::File& file, int channelsField, int rate, int frames, int channelsInData = 1)
{
    juce::MemoryOutputStream out;
    const int dataBytes = frames * channelsInData * 2;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channelsField);
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames * channelsInData; ++i)
        out.writeShort ((short) (8000.0 * std::sin (0.05 * i)));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

juce::File fixture (const char* name)
{
    return juce::File (VELDRIN_TEST_DATA).getChildFile ("fuzz/sound-findings").getChildFile (name);
}

/** The first half of a good FLAC file: its header promises twice what its frames hold. */
juce::File truncatedFlac (const TempFolder& temp)
{
    const auto whole = writeWith ("flac", temp.file ("whole.flac"), tone (44100.0, 88200, 1), 44100.0);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto half = temp.file ("half.flac");
    half.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    return half;
}

bool occursOnce (const juce::String& text, const juce::String& part)
{
    const int first = text.indexOf (part);
    return first >= 0 && text.indexOf (first + 1, part) < 0;
}
} // namespace

TEST (HostileSoundFile, EachRefusalSaysItsRealReasonOnce)
{
    TempFolder temp;
    const auto folder = temp.file ("folder.wav");
    folder.createDirectory();
    const auto loop = temp.file ("loop.wav");
    ASSERT_EQ (::symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    const auto dangling = temp.file ("dangling.wav");
    ASSERT_EQ (::symlink (temp.file ("gone.wav").getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);

    const struct { const char* what; juce::File file; const char* reason; } cases[] = {
        { "65535 channels", wavWithHeader (temp.file ("channels.wav"), 0xFFFF, 44100, 64), "it has 65535 channels" },
        { "a rate just above the limit", wavWithHeader (temp.file ("fast.wav"), 1, 1000001, 4096), "its sample rate is 1000001 Hz" },
        { "a rate below the limit", wavWithHeader (temp.file ("slow.wav"), 1, 999, 4096), "its sample rate is 999 Hz" },
        { "a FLAC of stream information only", fixture ("flac-streaminfo-only-no-frames.flac"), "holds no sample data" },
        { "a FLAC cut off half-way", truncatedFlac (temp), "cut short" },
        { "an AIFF whose sample data starts past its end", fixture ("aiff-ssnd-offset-past-the-end.aiff"), "cut short" },
        { "a folder named like a sound", folder, "it is a folder" },
        { "a symbolic link to itself", loop, "loops" },
        { "a symbolic link to nothing", dangling, "link to nothing" },
    };

    Harness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (h.p->loadSoundFile (c.file));
        const auto problem = h.p->soundDecoder.getLastProblem();
        EXPECT_TRUE (occursOnce (problem, c.reason)) << problem;
        EXPECT_FALSE (problem.contains ("4294967295")) << problem;
        EXPECT_FALSE (problem.contains (c.file.getFileName())) << problem;   // the caller names the file
        EXPECT_TRUE (h.p->isBuiltInSound());
    }
}

TEST (HostileSoundFile, TheWholeFlacStillLoadsWithEverySample)
{
    // The reader of our own that counts what FLAC frames hold reads an honest file exactly.
    TempFolder temp;
    const auto source = tone (44100.0, 50000, 2);
    const auto file = writeWith ("flac", temp.file ("whole.flac"), source, 44100.0, 24);
    veldrin::decoding::ReadLimits firstTwo;
    firstTwo.mixToMono = false;
    const auto read = veldrin::decoding::readSoundFile (file, firstTwo);
    ASSERT_TRUE (read.ok()) << read.problem;
    ASSERT_EQ (read.channels.size(), 2u);
    ASSERT_EQ (read.frames(), 50000u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50000; i += 97)
            ASSERT_NEAR (read.channels[(size_t) c][(size_t) i], source.getSample (c, i), 1.0e-6f);

    // And only the first 20 s of a longer one (here 1 s of a 3 s file).
    veldrin::decoding::ReadLimits oneSecond;
    oneSecond.maxSeconds = 1.0;
    const auto longer = writeWith ("flac", temp.file ("longer.flac"), tone (8000.0, 24000, 1), 8000.0);
    const auto start = veldrin::decoding::readSoundFile (longer, oneSecond);
    ASSERT_TRUE (start.ok()) << start.problem;
    EXPECT_EQ (start.frames(), 8000u);
}

TEST (HostileSoundFile, WhatTheDecoderLeavesRunningIsStoppedWithIt)
{
    // The stand-in answers, ends, and leaves a process of its own holding the answer's pipe open:
    // the whole process group goes at the time limit, and the reading ends.
    TempFolder temp;
    Harness h;
    h.p->soundDecoder.setProgram (juce::File (VELDRIN_MISBEHAVING_DECODER));
    h.p->soundDecoder.setTimeLimitMs (500);
    const auto file = temp.file ("orphan.wav");
    file.replaceWithText ("x");
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("too long")) << h.p->soundDecoder.getLastProblem();

    const auto pidFile = juce::File (file.getFullPathName() + ".pid");
    for (int i = 0; i < 500 && pidFile.getSize() == 0; ++i)
        juce::Thread::sleep (10);
    const int orphan = pidFile.loadFileAsString().getIntValue();
    ASSERT_GT (orphan, 0);
    // Gone, or a zombie waiting for init to collect it; never still running.
    bool stopped = false;
    for (int i = 0; i < 500 && ! stopped; ++i)
    {
        std::ifstream stat ("/proc/" + std::to_string (orphan) + "/stat");
        std::string pid, name, state;
        stopped = ! (stat >> pid >> name >> state) || state == "Z";
        if (! stopped)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (stopped);
    if (! stopped)
        ::kill (orphan, SIGKILL);
}

TEST (HostileSoundFile, AnOffsetInTheSoundNeverReachesTheOutput)
{
    // A tone riding on an offset, and a file that is nothing but full scale: the world plays
    // either with no offset on the master bus.
    TempFolder temp;
    auto offsetTone = tone (44100.0, 88200, 1);
    for (int i = 0; i < offsetTone.getNumSamples(); ++i)
        offsetTone.setSample (0, i, offsetTone.getSample (0, i) * 0.4f + 0.5f);
    juce::AudioBuffer<float> constant (1, 88200);
    constant.clear();
    for (int i = 0; i < constant.getNumSamples(); ++i)
        constant.setSample (0, i, 1.0f);

    const struct { const char* what; const juce::AudioBuffer<float>* sound; } cases[] = {
        { "a tone with an offset of 0.5", &offsetTone },
        { "a constant at full scale", &constant },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        h.set ("tilt", 1.0f);   // the world alone
        ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("offset.wav"), *c.sound, 44100.0, 24)))
            << h.p->soundDecoder.getLastProblem();
        // The saved copy stays the sound as it was given; what is played has no offset.
        const auto loop = h.p->getCurrentSource()->loopA;
        ASSERT_FALSE (loop.empty());
        EXPECT_NEAR (std::accumulate (loop.begin(), loop.end(), 0.0) / (double) loop.size(), 0.0, 0.01);
        for (int channel = 0; channel < 2; ++channel)
        {
            Harness player;
            player.set ("tilt", 1.0f);
            player.p->loadSoundFile (temp.file ("offset.wav"));
            const auto out = player.render (1.0, { on (57), on (60), on (64) }, channel);
            const double mean = std::accumulate (out.begin() + 4800, out.end(), 0.0) / (double) (out.size() - 4800);
            EXPECT_NEAR (mean, 0.0, 0.005) << "channel " << channel;
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
        }
    }
}
