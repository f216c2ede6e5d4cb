// Sound files are read by the decoder program, outside the instrument's process.
#include "decoder/SoundFileReading.h"
#include "TestFolders.h"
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
    // The file must be one the framework can open, because the reader is used without a null
    // check. The rate is handed back through the reference.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    rate = reader->sampleRate;
    // At 48 kHz the limit is 960000 frames, so a three-second file is read whole.
    const auto n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 20.0));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    std::vector<float> mono ((size_t) n, 0.0f);
    // Float sums depend on their order, and the result is compared bit for bit, so the order of
    // adding and the single scaling at the end must stay as they are.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::add (mono.data(), buffer.getReadPointer (ch), n);
    juce::FloatVectorOperations::multiply (mono.data(), 1.0f / (float) buffer.getNumChannels(), n);
    return mono;
}

// Plays the current sound at its home note and checks that each sample is finite and within full
// scale. It needs a current source, which may be the built-in one.
bool renderIsFinite (Harness& h)
{
    const auto out = h.render (0.2, { on (h.p->getCurrentSource()->homeNote) });
    return std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; });
}
} // namespace

TEST (SoundDecoder, TheProgramBesideTheBinaryIsFoundAndUsed)
{
    const auto program = veldrin::SoundFileDecoder::programBesideThisBinary();
    // The decoder is looked for in the folder of the running binary, not in the working directory.
    EXPECT_EQ (program.getParentDirectory(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
    ASSERT_TRUE (program.existsAsFile()) << "the build copies the decoder beside the test binary";

    TempFolder temp;
    Harness h;
    // A new processor uses that program without being told to, so the load below goes through the
    // real decoder.
    EXPECT_EQ (h.p->soundDecoder.getProgram(), program);
    ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("beside.wav"), tone (44100.0, 8192, 1), 44100.0)));
    EXPECT_EQ (h.p->getSoundName(), "beside");
}

TEST (SoundDecoder, TheAnalysisGetsTheSamplesInProcessReadingGave)
{
    TempFolder temp;
    const auto file = writeWith ("wav", temp.file ("stereo24.wav"), tone (48000.0, 48000 * 3, 2, 210.0), 48000.0, 24);
    // Three seconds at 24 bits in two channels: the mix has real work to do, and the file is
    // shorter than the 20-second limit.
    double rate = 0.0;
    const auto expected = frameworkMono (file, rate);

    veldrin::SoundFileDecoder decoder;
    const auto sound = decoder.decode (file, { 20.0, true, 2048 });
    ASSERT_TRUE (sound.has_value()) << decoder.getLastProblem();
    EXPECT_EQ (sound->sampleRate, rate);
    // With the second option true, the channels come back mixed to one.
    ASSERT_EQ (sound->channels.size(), 1u);
    EXPECT_EQ (sound->channels[0], expected);   // bit for bit

    // The same samples reach the analysis: one processor loads the file, the other is handed the samples.
    Harness loaded, handed;
    ASSERT_TRUE (loaded.p->loadSoundFile (file));
    ASSERT_TRUE (handed.p->publish (expected, rate, "stereo24"));
    // The copy holds the samples together with their rate, so both are compared here.
    EXPECT_EQ (loaded.p->getSoundCopy(), handed.p->getSoundCopy());
    const auto a = loaded.p->getCurrentSource(), b = handed.p->getCurrentSource();
    EXPECT_EQ (a->fundamental, b->fundamental);
    EXPECT_EQ (a->loopA, b->loopA);
    // Exact equality works because each harness starts fresh and is given the same note; any
    // difference in the samples or their analysis would show up in the audio.
    EXPECT_EQ (loaded.render (0.3, { on (60) }), handed.render (0.3, { on (60) }));
}

TEST (SoundDecoder, AuditionKeepsTheFirstTwoChannels)
{
    TempFolder temp;
    // The file is longer than the 12 seconds asked for and has one channel more than is kept, so
    // both limits take effect.
    const auto file = writeWith ("wav", temp.file ("three.wav"), tone (44100.0, 44100 * 14, 3), 44100.0);
    veldrin::SoundFileDecoder decoder;
    // With the second option false, the channels stay separate.
    const auto sound = decoder.decode (file, { 12.0, false, 64 });
    ASSERT_TRUE (sound.has_value()) << decoder.getLastProblem();
    ASSERT_EQ (sound->channels.size(), 2u);
    EXPECT_EQ (sound->frames(), 44100u * 12);
    // The first 64 frames of the same tone are enough to show that channels 0 and 1 were kept, in
    // that order and unmixed.
    const auto source = tone (44100.0, 64, 3);
    // The tolerance is slightly more than one 16-bit step, 1/32768.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (sound->channels[(size_t) c][(size_t) i], source.getSample (c, i), 1.0f / 32000.0f);
}

TEST (SoundDecoder, WhateverTheProgramDoesNothingChanges)
{
    TempFolder temp;
    Harness h;
    // A good sound is loaded first, with the real decoder, so that each refusal has something to
    // leave untouched.
    ASSERT_TRUE (h.p->loadSoundFile (writeWith ("wav", temp.file ("good.wav"), tone (44100.0, 8192, 1), 44100.0)));
    const auto before = h.p->getSoundCopy();
    const auto generation = h.p->getAuditionCount();

    h.p->soundDecoder.setProgram (veldrin::test::misbehavingDecoder());
    // Long enough for a normal answer, short enough that the behaviours that never finish do not
    // hold up the test.
    h.p->soundDecoder.setTimeLimitMs (1500);
    // The stand-in program misbehaves according to the name of the file it is given.
    for (const char* behaviour : { "crash", "stall", "lingers", "flood", "garbage", "silent", "error", "lies", "huge", "channels", "rate", "trailing" })
    {
        const auto file = temp.file (juce::String (behaviour) + ".wav");
        file.replaceWithText ("any file will do");
        EXPECT_FALSE (h.p->loadSoundFile (file)) << behaviour;
        EXPECT_TRUE (h.p->soundDecoder.getLastProblem().isNotEmpty()) << behaviour;
        // Auditioning is tried with the same file; the unchanged count below shows that it was
        // refused as well.
        h.p->auditionFile (file);
        EXPECT_EQ (h.p->getSoundName(), "good") << behaviour;
        EXPECT_EQ (h.p->getSoundCopy(), before) << behaviour;
        EXPECT_EQ (h.p->getAuditionCount(), generation) << behaviour;
    }
    // The problem text is that of the last decode, so this check depends on "trailing" staying at
    // the end of the list.
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("no usable answer"));   // "trailing": bytes after the answer
    EXPECT_TRUE (renderIsFinite (h));

    // The same stand-in, behaving, is heard: the refusals above were its doing, not the path's.
    const auto fine = temp.file ("fine.wav");
    fine.replaceWithText ("any file will do");
    // The decoder and its time limit are unchanged from the loop; the file name is the one
    // difference.
    EXPECT_TRUE (h.p->loadSoundFile (fine)) << h.p->soundDecoder.getLastProblem();
    EXPECT_EQ (h.p->getSoundName(), "fine");
}

TEST (SoundDecoder, AStalledProgramIsStoppedAtTheTimeLimit)
{
    TempFolder temp;
    Harness h;
    h.p->soundDecoder.setProgram (veldrin::test::misbehavingDecoder());
    h.p->soundDecoder.setTimeLimitMs (300);
    const auto file = temp.file ("stall.wav");
    file.replaceWithText ("x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));   // a hang check, not a timing
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("too long"));
    // No file was loaded before, so a refusal leaves the built-in sound in place.
    EXPECT_TRUE (h.p->isBuiltInSound());
}

TEST (SoundDecoder, AMissingProgramIsReportedAndRefusesFiles)
{
    TempFolder temp;
    Harness h;
    // The file itself is sound and loads elsewhere in these tests, so the refusal can come from
    // nothing but the absent program.
    const auto file = writeWith ("wav", temp.file ("good.wav"), tone (44100.0, 8192, 1), 44100.0);
    h.p->soundDecoder.setProgram (temp.file ("no-such-decoder"));
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("missing")) << h.p->soundDecoder.getLastProblem();
    h.p->auditionFile (file);
    // Auditions need the decoder too: there is no fallback to reading the file in this process.
    EXPECT_EQ (h.p->getAuditionCount(), 0);
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_TRUE (renderIsFinite (h));
}

TEST (SoundDecoder, OnlyRegularFilesAreOpened)
{
    TempFolder temp;
    const auto fifo = temp.file ("x.wav");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A folder with a sound file's extension, so the name alone cannot decide.
    const auto folder = temp.file ("folder.wav");
    folder.createDirectory();

    Harness h;
    // A decoder that would stall past the test's time limit if it were ever started.
    h.p->soundDecoder.setProgram (veldrin::test::misbehavingDecoder());
    // One minute makes a started decoder obvious, where a short limit would end it and look like a
    // refusal.
    h.p->soundDecoder.setTimeLimitMs (60000);
    for (const auto& f : { fifo, folder })
    {
        EXPECT_FALSE (h.p->loadSoundFile (f));
        // This wording shows that the file was turned away for its type and not by a time-out.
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
    // Pins the fixture's size, so a change in how it is written shows up here and not as a
    // puzzling result below.
    ASSERT_EQ (aiff.getSize(), 38);
    const auto read = veldrin::decoding::readSoundFile (aiff, {});   // in-process: refused before any sample is read
    EXPECT_FALSE (read.ok());
    // The message must name the bit depth; a refusal for some other reason would not prove this
    // check.
    EXPECT_TRUE (read.problem.contains ("bits")) << read.problem;

    // Comment counts far beyond what their chunks hold kept the framework's reader busy for
    // minutes; they are refused before it starts.
    const auto boastful = writeAiffWithBoastfulComments (temp.file ("boastful.aiff"), 200);
    EXPECT_FALSE (veldrin::decoding::readSoundFile (boastful, {}).ok());
    const auto pastTheEnd = writeAiffWithBoastfulComments (temp.file ("past-the-end.aiff"), 0, true);
    EXPECT_FALSE (veldrin::decoding::readSoundFile (pastTheEnd, {}).ok());
    // The control for the two above: the same writer with honest counts gives a readable file, so
    // it is the comment counts that are refused.
    const auto honest = writeAiffWithBoastfulComments (temp.file ("honest.aiff"), 0);
    EXPECT_TRUE (veldrin::decoding::readSoundFile (honest, {}).ok());   // the same file without them reads

    // Fixtures the fuzzer found; the decoder program refuses each, the instrument stays as it was.
    juce::Array<juce::File> fixtures { aiff, boastful, pastTheEnd };
    // Adds the folder's files to the three already in the list and does not look into subfolders.
    // A new finding is covered as soon as its file is put there.
    veldrin::test::testsFolder().getChildFile ("fuzz/sound-findings").findChildFiles (fixtures, juce::File::findFiles, false);
    for (const auto& file : fixtures)
    {
        EXPECT_FALSE (h.p->loadSoundFile (file)) << file.getFileName();
        h.p->auditionFile (file);
        // Checked after each file, so a failure points to the fixture that caused it.
        EXPECT_TRUE (h.p->isBuiltInSound());
    }
    EXPECT_EQ (h.p->getAuditionCount(), 0);
    EXPECT_TRUE (renderIsFinite (h));
}

TEST (SoundFormats, WhatUsersHaveLoadsAtTheRightPitch)
{
    TempFolder temp;
    // The rate is the one expected after decoding, which can differ from the one the file was made
    // from. make writes the file and returns whether that worked.
    struct Case { const char* name; double rate; std::function<bool (const juce::File&)> make; };
    const auto mono = [] (double rate) { return tone (rate, (int) rate, 1); };
    // Some names disagree with their contents on purpose, such as FLAC data in a .wav or AAC in a
    // .wav: the contents have to decide how a file is read, not its extension.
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
        // Through FFmpeg: what phones, Apple software and voice-note apps write.
        { "aac.m4a", 44100.0, [] (const juce::File& f) { return ffmpegTone (f, 44100.0, { "-c:a", "aac", "-b:a", "96k" }); } },
        { "aac-stereo.m4a", 48000.0, [] (const juce::File& f) { return ffmpegTone (f, 48000.0, { "-c:a", "aac" }, 1.0, 330.0, 2); } },
        { "aac-moov-first.mp4", 32000.0, [] (const juce::File& f) { return ffmpegTone (f, 32000.0, { "-c:a", "aac", "-movflags", "+faststart" }); } },
        { "alac.m4a", 44100.0, [] (const juce::File& f) { return ffmpegTone (f, 44100.0, { "-c:a", "alac" }); } },
        { "alac-24bit.m4a", 96000.0, [] (const juce::File& f) { return ffmpegTone (f, 96000.0, { "-c:a", "alac", "-sample_fmt", "s32p" }); } },
        { "alac.caf", 44100.0, [] (const juce::File& f) { return ffmpegTone (f, 44100.0, { "-c:a", "alac" }); } },
        { "mu-law.caf", 8000.0, [] (const juce::File& f) { return ffmpegTone (f, 8000.0, { "-c:a", "pcm_mulaw" }); } },
        { "pcm16.caf", 22050.0, [] (const juce::File& f) { return ffmpegTone (f, 22050.0, { "-c:a", "pcm_s16be" }); } },
        { "float-3ch.caf", 48000.0, [] (const juce::File& f) { return ffmpegTone (f, 48000.0, { "-c:a", "pcm_f32le" }, 1.0, 330.0, 3); } },
        { "ffmpeg.opus", 48000.0, [] (const juce::File& f) { return ffmpegTone (f, 48000.0, { "-c:a", "libopus", "-b:a", "48k" }); } },
        { "opusenc-from-44k.opus", 48000.0, [] (const juce::File& f) { return opusencTone (f, 44100.0); } },   // Opus always decodes at 48 kHz
        { "opus-named.ogg", 48000.0, [] (const juce::File& f) { return opusencTone (f, 48000.0); } },
        { "m4a-named.wav", 44100.0, [] (const juce::File& f) { return ffmpegTone (f, 44100.0, { "-c:a", "aac", "-f", "mp4" }); } },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        ASSERT_TRUE (c.make (file)) << c.name << ": sox, lame, ffmpeg and opusenc make these (tools/bootstrap.sh installs them)";
        // A fresh harness for each file, so no case can pass on the sound left by the one before.
        Harness h;
        ASSERT_TRUE (h.p->loadSoundFile (file)) << c.name << ": " << h.p->soundDecoder.getLastProblem();
        // The sound keeps the file's own rate; it is not converted to the host's rate on loading.
        EXPECT_EQ (h.p->getSoundCopy().second, c.rate) << c.name;
        // Every case holds a 330 Hz tone in its first channel (the extensible float case: 165 Hz and 330 Hz).
        const double expected = juce::String (c.name).contains ("extensible") && juce::String (c.name).contains ("float") ? 165.0 : 330.0;
        // One percent is 3.3 Hz at 330 Hz. Taking a 44.1 kHz file for 48 kHz would shift the pitch
        // by almost 9 percent, so a wrong rate cannot slip through.
        EXPECT_NEAR (h.p->getCurrentSource()->fundamental, expected, expected * 0.01) << c.name;

        // Auditioned through a 48 kHz host, it sounds at its own pitch.
        Harness listen;
        listen.set ("level", -24.0f);
        // No key is played, so the audition is what is heard.
        listen.p->auditionFile (file);
        ASSERT_EQ (listen.p->getAuditionCount(), 1) << c.name << ": " << listen.p->soundDecoder.getLastProblem();
        // Both files with "extensible" in their names are left out; the float one has 165 Hz in
        // its first channel, so the fixed 330 below would not fit it.
        if (! juce::String (c.name).contains ("extensible"))
        {
            std::vector<float> heard;
            for (int b = 0; b < 40; ++b)
            {
                const auto& block = listen.run();
                // Each block is copied before the next run, and the left channel alone is
                // measured.
                heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
            }
            // A 44.1 kHz file played at 48 kHz without conversion would sound at about 359 Hz, far
            // outside the 2 Hz allowed.
            EXPECT_NEAR (zeroCrossingFrequency (heard, 48000.0, 4800), 330.0, 2.0) << c.name;
        }
    }
}

TEST (SoundFormats, ALongMp3GivesItsFirstTwentySecondsAndAShortOneAllOfIt)
{
    TempFolder temp;
    const auto longer = temp.file ("long.mp3"), shorter = temp.file ("short.mp3");
    // One file is longer than the 20-second limit and one shorter, so both the cut and the natural
    // end are tested.
    ASSERT_TRUE (lameTone (longer, 16000.0, 30.0) && lameTone (shorter, 16000.0, 1.5));
    veldrin::SoundFileDecoder decoder;
    const auto a = decoder.decode (longer, { 20.0, true, 2048 });
    ASSERT_TRUE (a.has_value()) << decoder.getLastProblem();
    EXPECT_EQ (a->frames(), 16000u * 20);
    const auto b = decoder.decode (shorter, { 20.0, true, 2048 });
    ASSERT_TRUE (b.has_value()) << decoder.getLastProblem();
    // MP3 at this rate is coded in frames of 576 samples, and 24000 is not a multiple of that, so
    // an exact match means the surplus was really removed.
    EXPECT_EQ (b->frames(), 24000u);   // lame's delay and padding taken off again
}

TEST (SoundFormats, LongM4aCafAndOpusFilesGiveTheirFirstTwentySecondsAndShortOnesAllOfThem)
{
    TempFolder temp;
    // Here make also takes the length in seconds, so each format can be written both long and
    // short.
    struct Case { const char* name; double rate; std::function<bool (const juce::File&, double)> make; };
    const Case cases[] = {
        { "aac.m4a", 44100.0, [] (const juce::File& f, double s) { return ffmpegTone (f, 44100.0, { "-c:a", "aac" }, s); } },
        { "alac.caf", 22050.0, [] (const juce::File& f, double s) { return ffmpegTone (f, 22050.0, { "-c:a", "alac" }, s); } },
        { "pcm.caf", 16000.0, [] (const juce::File& f, double s) { return ffmpegTone (f, 16000.0, { "-c:a", "pcm_s16le" }, s); } },
        { "opus.opus", 48000.0, [] (const juce::File& f, double s) { return opusencTone (f, 48000.0, s); } },
    };
    // One decoder serves all the files in turn, so this also shows that it can be used again after
    // each decode.
    veldrin::SoundFileDecoder decoder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto longer = temp.file (juce::String ("long-") + c.name), shorter = temp.file (juce::String ("short-") + c.name);
        ASSERT_TRUE (c.make (longer, 30.0) && c.make (shorter, 1.5));
        const auto a = decoder.decode (longer, { 20.0, true, 2048 });
        ASSERT_TRUE (a.has_value()) << decoder.getLastProblem();
        EXPECT_EQ (a->sampleRate, c.rate);
        // The long files are cut at the limit, so their length is exact whatever the encoder added
        // at the end.
        EXPECT_EQ (a->frames(), (size_t) (c.rate * 20));
        const auto b = decoder.decode (shorter, { 20.0, true, 2048 });
        // A tenth of a percent is 44 frames at 44.1 kHz, much less than one AAC frame of 1024, so
        // a single frame left over would fail.
        ASSERT_TRUE (b.has_value()) << decoder.getLastProblem();
        // The encoders' delay and padding are taken off again.
        EXPECT_NEAR ((double) b->frames(), c.rate * 1.5, c.rate * 0.001);
    }
}

TEST (SoundFormats, AVoiceMemoPlaysAtItsOwnPitch)
{
    // Speech-like material: a voice at 150 Hz through three formants, in syllables of about 0.3 s,
    // recorded as phones and voice-note apps do (AAC-LC in M4A, Opus at 48 kHz, mono).
    TempFolder temp;
    const auto wav = temp.file ("memo.wav");
    // The tremolo at 3.3 Hz makes the syllables, 1 / 3.3 = 0.3 s, and the three equalizers the
    // formants. The last step normalises the peak to -3 dB.
    ASSERT_TRUE (runTool ({ "sox", "-n", "-r", "48000", "-b", "16", "-c", "1", wav.getFullPathName(), "synth", "5", "sawtooth", "150",
                            "tremolo", "3.3", "70", "equalizer", "700", "1q", "12", "equalizer", "1220", "1.5q", "10",
                            "equalizer", "2600", "2q", "6", "lowpass", "3400", "gain", "-n", "-3" }));
    const auto m4a = temp.file ("memo.m4a"), opus = temp.file ("memo.opus");
    // Both memos are encoded from the same WAV, so any difference in pitch comes from the coding
    // or the decoding.
    ASSERT_TRUE (runTool ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.getFullPathName(), "-c:a", "aac", "-profile:a", "aac_low",
                            "-b:a", "64k", m4a.getFullPathName() }));
    ASSERT_TRUE (runTool ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.getFullPathName(), "-c:a", "libopus", "-b:a", "24k",
                            "-application", "voip", opus.getFullPathName() }));

    // The uncompressed file sets the reference for pitch and home note.
    Harness original;
    ASSERT_TRUE (original.p->loadSoundFile (wav)) << original.p->soundDecoder.getLastProblem();
    const auto reference = original.p->getCurrentSource();
    EXPECT_NEAR (reference->fundamental, 150.0, 150.0 * 0.01);
    for (const auto& memo : { m4a, opus })
    {
        SCOPED_TRACE (memo.getFileName());
        Harness h;
        h.set ("tilt", 1.0f);   // the world alone
        ASSERT_TRUE (h.p->loadSoundFile (memo)) << h.p->soundDecoder.getLastProblem();
        EXPECT_EQ (h.p->getSoundName(), "memo");
        const auto [copy, rate] = h.p->getSoundCopy();
        EXPECT_EQ (rate, 48000.0);
        // The encoders may change the length slightly: up to 480 of the 240000 samples, or 10 ms.
        EXPECT_NEAR ((double) copy.size(), 5.0 * 48000.0, 48000.0 * 0.01);
        const auto source = h.p->getCurrentSource();
        // The difference is measured in cents, 1200 to the octave. Five cents at 150 Hz is about
        // 0.43 Hz, stricter than the one percent allowed for the reference.
        EXPECT_NEAR (1200.0 * std::log2 (source->fundamental / reference->fundamental), 0.0, 5.0) << source->fundamental << " Hz";
        EXPECT_EQ (source->homeNote, reference->homeNote);
        const auto out = h.render (1.0, { on (source->homeNote) });
        // The bound further down would also accept silence, so the level is checked as well.
        EXPECT_GT (rms (out, 4800), 1.0e-3);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; }));
    }
}

TEST (SoundFormats, AnOddSizedDataChunkWithoutItsPadByteStillLoads)
{
    // Some writers leave out the pad byte after odd-sized sample data; the chunks after it are
    // then out of step, which must not cost the user the sound.
    TempFolder temp;
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    // The format chunk holds 16 bytes: PCM, one channel, 22050 Hz, 22050 bytes per second, 1 byte
    // per frame and 8 bits per sample.
    body.writeInt (16);
    body.writeShort (1);
    body.writeShort (1);
    body.writeInt (22050);
    body.writeInt (22050);
    body.writeShort (1);
    body.writeShort (8);
    body.write ("data", 4);
    // An odd size, after which the RIFF format calls for one pad byte that its count leaves out.
    body.writeInt (4097);
    // Eight-bit WAV samples are unsigned with 128 as the zero line, so the tone swings between 68
    // and 188.
    for (int i = 0; i < 4097; ++i)
        body.writeByte ((char) (128 + (int) (60.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / 22050.0))));
    // A reader that skips to the next even position starts one byte late and does not see "LIST".
    body.write ("LIST", 4);   // no pad byte before it
    body.writeInt (4);
    body.write ("INFO", 4);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts from "WAVE" on: 4 + 24 + 4105 + 12 = 4145 bytes, which is why the body
    // is built first.
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    const auto file = temp.file ("odd.wav");
    file.replaceWithData (out.getData(), out.getDataSize());

    Harness h;
    ASSERT_TRUE (h.p->loadSoundFile (file)) << h.p->soundDecoder.getLastProblem();
    // All of the samples arrive, including the odd last one, and no byte of the next chunk is
    // taken for sound.
    EXPECT_EQ (h.p->getSoundCopy().first.size(), 4097u);
}
