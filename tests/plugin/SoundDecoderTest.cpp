// Sound files are read by the decoder program, outside the instrument's process.
#include "SoundFileReading.h"
#include "support/SoundFiles.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace veldrin::test;

namespace
{
/** The old in-process reading, written out independently: the framework's reader, all channels
    of the first 20 s, mixed by summing in channel order and scaling by 1 / channels. */
std::vector<float> frameworkMono (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    rate = reader->sampleRate;
    const auto n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 20.0));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    std::vector<float> mono ((size_t) n, 0.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::add (mono.data(), buffer.getReadPointer (ch), n);
    juce::FloatVectorOperations::multiply (mono.data(), 1.0f / (float) buffer.getNumChannels(), n);
    return mono;
}

bool renderIsFinite (Harness& h)
{
    const auto out = h.render (0.2, { on (h.p->getCurrentSource()->homeNote) });
    return std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; });
}
} // namespace

TEST (SoundDecoder, TheProgramBesideTheBinaryIsFoundAndUsed)
{
    const auto program = veldrin::SoundFileDecoder::programBesideThisBinary();
    EXPECT_EQ (program.getParentDirectory(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
    ASSERT_TRUE (program.existsAsFile()) << "the build copies the decoder beside the test binary";

    TempFolder temp;
    Harness h;
    EXPECT_EQ (h.p->soundDecoder.getProgram(), program);
    ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("beside.wav"), tone (44100.0, 8192, 1), 44100.0)));
    EXPECT_EQ (h.p->getSoundName(), "beside");
}

TEST (SoundDecoder, TheAnalysisGetsTheSamplesInProcessReadingGave)
{
    TempFolder temp;
    const auto file = writeWith ("wav", temp.file ("stereo24.wav"), tone (48000.0, 48000 * 3, 2, 210.0), 48000.0, 24);
    double rate = 0.0;
    const auto expected = frameworkMono (file, rate);

    veldrin::SoundFileDecoder decoder;
    const auto sound = decoder.decode (file, { 20.0, true, 2048 });
    ASSERT_TRUE (sound.has_value()) << decoder.getLastProblem();
    EXPECT_EQ (sound->sampleRate, rate);
    ASSERT_EQ (sound->channels.size(), 1u);
    EXPECT_EQ (sound->channels[0], expected);   // bit for bit

    // The same samples reach the analysis: one processor loads the file, the other is handed the samples.
    Harness loaded, handed;
    ASSERT_TRUE (loaded.p->loadSoundFile (file));
    ASSERT_TRUE (handed.p->publish (expected, rate, "stereo24"));
    EXPECT_EQ (loaded.p->getSoundCopy(), handed.p->getSoundCopy());
    const auto a = loaded.p->getCurrentSource(), b = handed.p->getCurrentSource();
    EXPECT_EQ (a->fundamental, b->fundamental);
    EXPECT_EQ (a->loopA, b->loopA);
    EXPECT_EQ (loaded.render (0.3, { on (60) }), handed.render (0.3, { on (60) }));
}

TEST (SoundDecoder, AuditionKeepsTheFirstTwoChannels)
{
    TempFolder temp;
    const auto file = writeWith ("wav", temp.file ("three.wav"), tone (44100.0, 44100 * 14, 3), 44100.0);
    veldrin::SoundFileDecoder decoder;
    const auto sound = decoder.decode (file, { 12.0, false, 64 });
    ASSERT_TRUE (sound.has_value()) << decoder.getLastProblem();
    ASSERT_EQ (sound->channels.size(), 2u);
    EXPECT_EQ (sound->frames(), 44100u * 12);
    const auto source = tone (44100.0, 64, 3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (sound->channels[(size_t) c][(size_t) i], source.getSample (c, i), 1.0f / 32000.0f);
}

TEST (SoundDecoder, WhateverTheProgramDoesNothingChanges)
{
    TempFolder temp;
    Harness h;
    ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("good.wav"), tone (44100.0, 8192, 1), 44100.0)));
    const auto before = h.p->getSoundCopy();
    const auto generation = h.p->getAuditionCount();

    h.p->soundDecoder.setProgram (juce::File (VELDRIN_MISBEHAVING_DECODER));
    h.p->soundDecoder.setTimeLimitMs (1500);
    // The stand-in program misbehaves according to the name of the file it is given.
    for (const char* behaviour : { "crash", "stall", "lingers", "flood", "garbage", "silent", "error", "lies", "huge", "channels", "rate", "trailing" })
    {
        const auto file = temp.file (juce::String (behaviour) + ".wav");
        file.replaceWithText ("any file will do");
        EXPECT_FALSE (h.p->loadSoundFile (file)) << behaviour;
        EXPECT_TRUE (h.p->soundDecoder.getLastProblem().isNotEmpty()) << behaviour;
        h.p->auditionFile (file);
        EXPECT_EQ (h.p->getSoundName(), "good") << behaviour;
        EXPECT_EQ (h.p->getSoundCopy(), before) << behaviour;
        EXPECT_EQ (h.p->getAuditionCount(), generation) << behaviour;
    }
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("no usable answer"));   // "trailing": bytes after the answer
    EXPECT_TRUE (renderIsFinite (h));

    // The same stand-in, behaving, is heard: the refusals above were its doing, not the path's.
    const auto fine = temp.file ("fine.wav");
    fine.replaceWithText ("any file will do");
    EXPECT_TRUE (h.p->loadSoundFile (fine)) << h.p->soundDecoder.getLastProblem();
    EXPECT_EQ (h.p->getSoundName(), "fine");
}

TEST (SoundDecoder, AStalledProgramIsStoppedAtTheTimeLimit)
{
    TempFolder temp;
    Harness h;
    h.p->soundDecoder.setProgram (juce::File (VELDRIN_MISBEHAVING_DECODER));
    h.p->soundDecoder.setTimeLimitMs (300);
    const auto file = temp.file ("stall.wav");
    file.replaceWithText ("x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));   // a hang check, not a timing
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("too long"));
    EXPECT_TRUE (h.p->isBuiltInSound());
}

TEST (SoundDecoder, AMissingProgramIsReportedAndRefusesFiles)
{
    TempFolder temp;
    Harness h;
    const auto file = writeWith ("wav", temp.file ("good.wav"), tone (44100.0, 8192, 1), 44100.0);
    h.p->soundDecoder.setProgram (temp.file ("no-such-decoder"));
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("missing")) << h.p->soundDecoder.getLastProblem();
    h.p->auditionFile (file);
    EXPECT_EQ (h.p->getAuditionCount(), 0);
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_TRUE (renderIsFinite (h));
}

TEST (SoundDecoder, OnlyRegularFilesAreOpened)
{
    TempFolder temp;
    const auto fifo = temp.file ("x.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp.file ("folder.wav");
    folder.createDirectory();

    Harness h;
    // A decoder that would stall past the test's time limit if it were ever started.
    h.p->soundDecoder.setProgram (juce::File (VELDRIN_MISBEHAVING_DECODER));
    h.p->soundDecoder.setTimeLimitMs (60000);
    for (const auto& f : { fifo, folder })
    {
        EXPECT_FALSE (h.p->loadSoundFile (f));
        EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("not a regular file")) << h.p->soundDecoder.getLastProblem();
        h.p->auditionFile (f);
        // The reading inside the decoder refuses them too, without blocking on the FIFO.
        const auto read = veldrin::decoding::readSoundFile (f, {});
        EXPECT_FALSE (read.ok());
    }
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_EQ (h.p->getAuditionCount(), 0);
}

TEST (SoundDecoder, MalformedFilesAreRefusedWithoutHarm)
{
    TempFolder temp;
    Harness h;
    const auto aiff = writeZeroBitAiff (temp.file ("zero-bits.aiff"));
    ASSERT_EQ (aiff.getSize(), 38);
    const auto read = veldrin::decoding::readSoundFile (aiff, {});   // in-process: refused before any sample is read
    EXPECT_FALSE (read.ok());
    EXPECT_TRUE (read.problem.contains ("bits")) << read.problem;

    // Comment counts far beyond what their chunks hold kept the framework's reader busy for
    // minutes; they are refused before it starts.
    const auto boastful = writeAiffWithBoastfulComments (temp.file ("boastful.aiff"), 200);
    EXPECT_FALSE (veldrin::decoding::readSoundFile (boastful, {}).ok());
    const auto pastTheEnd = writeAiffWithBoastfulComments (temp.file ("past-the-end.aiff"), 0, true);
    EXPECT_FALSE (veldrin::decoding::readSoundFile (pastTheEnd, {}).ok());
    const auto honest = writeAiffWithBoastfulComments (temp.file ("honest.aiff"), 0);
    EXPECT_TRUE (veldrin::decoding::readSoundFile (honest, {}).ok());   // the same file without them reads

    // Fixtures the fuzzer found; the decoder program refuses each, the instrument stays as it was.
    juce::Array<juce::File> fixtures { aiff, boastful, pastTheEnd };
    juce::File (VELDRIN_TEST_DATA).getChildFile ("fuzz/sound-findings").findChildFiles (fixtures, juce::File::findFiles, false);
    for (const auto& file : fixtures)
    {
        EXPECT_FALSE (h.p->loadSoundFile (file)) << file.getFileName();
        h.p->auditionFile (file);
        EXPECT_TRUE (h.p->isBuiltInSound());
    }
    EXPECT_EQ (h.p->getAuditionCount(), 0);
    EXPECT_TRUE (renderIsFinite (h));
}

TEST (SoundFormats, WhatUsersHaveLoadsAtTheRightPitch)
{
    TempFolder temp;
    struct Case { const char* name; double rate; std::function<bool (const juce::File&)> make; };
    const auto mono = [] (double rate) { return tone (rate, (int) rate, 1); };
    const std::vector<Case> cases {
        { "mpeg1.mp3", 44100.0, [] (const juce::File& f) { return lameTone (f, 44100.0); } },
        { "mpeg2.mp3", 16000.0, [] (const juce::File& f) { return lameTone (f, 16000.0); } },
        { "mpeg2-22k.mp3", 22050.0, [] (const juce::File& f) { return lameTone (f, 22050.0); } },
        { "mpeg25.mp3", 8000.0, [] (const juce::File& f) { return lameTone (f, 8000.0); } },
        { "mpeg25-12k.mp3", 12000.0, [] (const juce::File& f) { return lameTone (f, 12000.0); } },
        { "float64.wav", 48000.0, [&] (const juce::File& f) { return writeFloat64Wav (f, mono (48000.0), 48000.0, false).existsAsFile(); } },
        { "float64-extensible.wav", 44100.0, [&] (const juce::File& f) { return writeFloat64Wav (f, tone (44100.0, 44100, 2, 165.0), 44100.0, true).existsAsFile(); } },
        { "extensible24.wav", 48000.0, [] (const juce::File& f) { return soxTone (f, 48000.0, { "-b", "24", "-c", "3" }); } },
        { "flac-named.wav", 44100.0, [&] (const juce::File& f) { return writeWith ("flac", f, mono (44100.0), 44100.0).existsAsFile(); } },
        { "wav-named.mp3", 32000.0, [&] (const juce::File& f) { return writeWith ("wav", f, mono (32000.0), 32000.0).existsAsFile(); } },
        { "aiff-c.aifc", 44100.0, [] (const juce::File& f) { return soxTone (f, 44100.0, { "-t", "aifc" }); } },
        { "aiff-c-float.aifc", 44100.0, [] (const juce::File& f) { return soxTone (f, 44100.0, { "-t", "aifc", "-e", "floating-point", "-b", "32" }); } },
        { "aiff-c-float64.aifc", 44100.0, [] (const juce::File& f) { return soxTone (f, 44100.0, { "-t", "aifc", "-e", "floating-point", "-b", "64" }); } },
        { "vorbis.ogg", 44100.0, [&] (const juce::File& f) { return writeWith ("ogg", f, mono (44100.0), 44100.0).existsAsFile(); } },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        ASSERT_TRUE (c.make (file)) << c.name << ": sox and lame make these (tools/bootstrap.sh installs them)";
        Harness h;
        ASSERT_TRUE (h.p->loadSoundFile (file)) << c.name << ": " << h.p->soundDecoder.getLastProblem();
        EXPECT_EQ (h.p->getSoundCopy().second, c.rate) << c.name;
        // Every case holds a 330 Hz tone in its first channel (the extensible float case: 165 Hz and 330 Hz).
        const double expected = juce::String (c.name).contains ("extensible") && juce::String (c.name).contains ("float") ? 165.0 : 330.0;
        EXPECT_NEAR (h.p->getCurrentSource()->fundamental, expected, expected * 0.01) << c.name;

        // Auditioned through a 48 kHz host, it sounds at its own pitch.
        Harness listen;
        listen.set ("level", -24.0f);
        listen.p->auditionFile (file);
        ASSERT_EQ (listen.p->getAuditionCount(), 1) << c.name << ": " << listen.p->soundDecoder.getLastProblem();
        if (! juce::String (c.name).contains ("extensible"))
        {
            std::vector<float> heard;
            for (int b = 0; b < 40; ++b)
            {
                const auto& block = listen.run();
                heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
            }
            EXPECT_NEAR (zeroCrossingFrequency (heard, 48000.0, 4800), 330.0, 2.0) << c.name;
        }
    }
}

TEST (SoundFormats, ALongMp3GivesItsFirstTwentySecondsAndAShortOneAllOfIt)
{
    TempFolder temp;
    const auto longer = temp.file ("long.mp3"), shorter = temp.file ("short.mp3");
    ASSERT_TRUE (lameTone (longer, 16000.0, 30.0) && lameTone (shorter, 16000.0, 1.5));
    veldrin::SoundFileDecoder decoder;
    const auto a = decoder.decode (longer, { 20.0, true, 2048 });
    ASSERT_TRUE (a.has_value()) << decoder.getLastProblem();
    EXPECT_EQ (a->frames(), 16000u * 20);
    const auto b = decoder.decode (shorter, { 20.0, true, 2048 });
    ASSERT_TRUE (b.has_value()) << decoder.getLastProblem();
    EXPECT_EQ (b->frames(), 24000u);   // lame's delay and padding taken off again
}

TEST (SoundFormats, AnOddSizedDataChunkWithoutItsPadByteStillLoads)
{
    // Some writers leave out the pad byte after odd-sized sample data; the chunks after it are
    // then out of step, which must not cost the user the sound.
    TempFolder temp;
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    body.writeInt (16);
    body.writeShort (1);
    body.writeShort (1);
    body.writeInt (22050);
    body.writeInt (22050);
    body.writeShort (1);
    body.writeShort (8);
    body.write ("data", 4);
    body.writeInt (4097);
    for (int i = 0; i < 4097; ++i)
        body.writeByte ((char) (128 + (int) (60.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / 22050.0))));
    body.write ("LIST", 4);   // no pad byte before it
    body.writeInt (4);
    body.write ("INFO", 4);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    const auto file = temp.file ("odd.wav");
    file.replaceWithData (out.getData(), out.getDataSize());

    Harness h;
    ASSERT_TRUE (h.p->loadSoundFile (file)) << h.p->soundDecoder.getLastProblem();
    EXPECT_EQ (h.p->getSoundCopy().first.size(), 4097u);
}
