// Sound files that lie, and the reasons a musician is given when one is refused.
#include "decoder/SoundFileReading.h"
#include "TestFolders.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <unistd.h>

using namespace veldrin::test;

namespace
{
/** A 16-bit PCM WAV whose header states the channel count and rate given, with `frames` frames. */
juce::File wavWithHeader (const juce::File& file, int channelsField, int rate, int frames, int channelsInData = 1)
{
    // The byte rate and block size below are those of 16-bit mono whatever channelsField says, so
    // a false channel count contradicts the rest of the header. The sizes do match the data: the
    // RIFF size counts what follows its own field, 4 bytes for WAVE, 24 for the format chunk and 8
    // for the data chunk's header, 36 in all. With 64 mono frames, dataBytes is 128 and the RIFF
    // size 164.
    juce::MemoryOutputStream out;
    const int dataBytes = frames * channelsInData * 2;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    // A count of 0xFFFF turns into -1 here but is still written as the bytes FF FF, which an
    // unsigned 16-bit read gives back as 65535.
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
    return veldrin::test::testsFolder().getChildFile ("fuzz/sound-findings").getChildFile (name);
}

/** The first half of a good FLAC file: its header promises twice what its frames hold. */
juce::File truncatedFlac (const TempFolder& temp)
{
    // FLAC keeps its total sample count in the stream information at the front, so the count of
    // 88200 survives the cut while the later frames are lost.
    const auto whole = writeWith ("flac", temp.file ("whole.flac"), tone (44100.0, 88200, 1), 44100.0);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto half = temp.file ("half.flac");
    half.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    return half;
}

/** The first `fraction` of a file's bytes, as a copy cut off part-way. */
juce::File cutShort (const juce::File& whole, const juce::File& part, double fraction = 0.5)
{
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // The product is rounded down to whole bytes: a fraction of 0.99 keeps 990 bytes of 1000. The
    // whole file is left as it was, so several cases can cut the same recording.
    part.replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction));
    return part;
}

/** Where a four-letter tag first occurs in a file's bytes. */
size_t find (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* b = static_cast<const char*> (bytes.getData());
    // The bound is written as a sum because sizes are unsigned: with 3 bytes, 0 + 4 <= 3 is false
    // at once, whereas 3 - 4 would wrap to a huge count and read past the block.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (b + i, tag, 4) == 0)
            return i;
    // This marks the test as failed but lets it run on, so a caller still gets an offset, 0, and
    // makes its edit near the start of the file.
    ADD_FAILURE() << "no " << tag;
    return 0;
}

/** A copy of `file` with its bytes changed by `edit`. */
juce::File edited (const juce::File& file, const juce::File& copy, const std::function<void (juce::MemoryBlock&)>& edit)
{
    // The edit works on bytes in memory and the result goes to another file, so one recording can
    // be the source of many broken copies.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    edit (bytes);
    copy.replaceWithData (bytes.getData(), bytes.getSize());
    return copy;
}

/** A copy of `file` whose bytes from just after `tag` to near its end are noise. */
juce::File garbled (const juce::File& file, const juce::File& copy, const char* tag)
{
    return edited (file, copy, [tag] (juce::MemoryBlock& bytes) {
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        juce::Random random (7);
        // The first 80 bytes from the tag and the last 256 of the file keep their values. The sum
        // i + 256 also keeps a file shorter than that from wrapping the unsigned bound.
        for (auto i = find (bytes, tag) + 80; i + 256 < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);
    });
}

/** An Ogg page's checksum (CRC-32 with polynomial 0x04C11DB7, no reflection), its own field as zero. */
void resealOggPage (juce::MemoryBlock& bytes, size_t page)
{
    // Here page is the offset of the page's first byte. Byte 26 holds the number of segments and
    // one length byte for each follows, so the page's size is 27, plus that count, plus the
    // lengths: one segment of 19 bytes gives 27 + 1 + 19 = 47.
    auto* b = static_cast<juce::uint8*> (bytes.getData()) + page;
    size_t size = 27 + b[26];
    for (int s = 0; s < b[26]; ++s)
        size += b[27 + s];
    // The old checksum has to be cleared before the loop below, which runs over these four bytes
    // too.
    std::fill (b + 22, b + 26, (juce::uint8) 0);
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Without reflection the highest bit goes first, so each byte enters at the top of the
        // register and is shifted out to the left.
        crc ^= (juce::uint32) b[i] << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // The checksum is stored lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int k = 0; k < 4; ++k)
        b[22 + k] = (juce::uint8) (crc >> (8 * k));
}

/** Made with the ffmpeg program: the files phones and Apple software write, then broken. */
struct BrokenRecordings
{
    // A constructor can't use the ASSERT macros, which return from the function, so a tool that
    // fails is recorded here and the test goes on to its cases.
    explicit BrokenRecordings (const TempFolder& temp) : t (temp)
    {
        EXPECT_TRUE (ffmpegTone (aac, 44100.0, { "-c:a", "aac" }, 2.0));
        // With faststart the index is moved ahead of the sound data, so a cut half-way keeps the
        // index and loses sound. In the plain file above the index comes last, and the same cut
        // loses it altogether.
        EXPECT_TRUE (ffmpegTone (aacIndexFirst, 44100.0, { "-c:a", "aac", "-movflags", "+faststart" }, 2.0));
        EXPECT_TRUE (ffmpegTone (alacCaf, 44100.0, { "-c:a", "alac" }, 2.0));
        EXPECT_TRUE (ffmpegTone (pcmCaf, 44100.0, { "-c:a", "pcm_s16be" }, 2.0));
        EXPECT_TRUE (opusencTone (opus, 48000.0, 2.0));
    }
    // Members are initialised in the order they are declared, and the files below call t.file, so
    // t has to stay first. It is a reference: the folder must outlive this object.
    const TempFolder& t;
    juce::File aac = t.file ("memo.m4a"), aacIndexFirst = t.file ("index-first.m4a"), alacCaf = t.file ("alac.caf"),
               pcmCaf = t.file ("pcm.caf"), opus = t.file ("note.opus");
};

juce::File mp3InMp4 (const TempFolder& temp)
{
    // The option -f mp4 names the container outright; otherwise ffmpeg would choose one from the
    // .m4a extension.
    const auto file = temp.file ("mp3-inside.m4a");
    EXPECT_TRUE (ffmpegTone (file, 44100.0, { "-c:a", "libmp3lame", "-f", "mp4" }));
    return file;
}

juce::File pictureOnlyMp4 (const TempFolder& temp)
{
    // The only input is a generated black picture, one second long, so the file is a valid MP4
    // with a video track and no audio track.
    const auto file = temp.file ("picture.mp4");
    EXPECT_TRUE (runTool ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=32x32:d=1", "-c:v", "mpeg4",
                            file.getFullPathName() }));
    return file;
}

bool occursOnce (const juce::String& text, const juce::String& part)
{
    // The second search starts one character after the first match, so a message that repeats its
    // reason is rejected as well as one that lacks it.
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
    // A symbolic link's target isn't looked up when the link is made, so a link can name itself,
    // and the one below can name a file that was never created.
    ASSERT_EQ (::symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    const auto dangling = temp.file ("dangling.wav");
    ASSERT_EQ (::symlink (temp.file ("gone.wav").getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);

    const BrokenRecordings broken (temp);
    // The helpers run while this table is filled, so each file is on disk before the first load.
    const struct { const char* what; juce::File file; const char* reason; } cases[] = {
        { "65535 channels", wavWithHeader (temp.file ("channels.wav"), 0xFFFF, 44100, 64), "it has 65535 channels" },
        { "a rate just above the limit", wavWithHeader (temp.file ("fast.wav"), 1, 1000001, 4096), "its sample rate is 1000001 Hz" },
        { "a rate below the limit", wavWithHeader (temp.file ("slow.wav"), 1, 999, 4096), "its sample rate is 999 Hz" },
        { "a FLAC of stream information only", fixture ("flac-streaminfo-only-no-frames.flac"), "holds no sample data" },
        { "a FLAC cut off half-way", truncatedFlac (temp), "cut short" },
        { "an AIFF whose sample data starts past its end", fixture ("aiff-ssnd-offset-past-the-end.aiff"), "cut short" },
        { "an M4A cut off half-way", cutShort (broken.aacIndexFirst, temp.file ("half-index-first.m4a")), "cut short" },
        { "an M4A cut off before its index (a recording that never finished)", cutShort (broken.aac, temp.file ("half.m4a")), "cut short" },
        { "an ALAC CAF cut off half-way", cutShort (broken.alacCaf, temp.file ("half-alac.caf")), "cut short" },
        { "a PCM CAF cut off half-way", cutShort (broken.pcmCaf, temp.file ("half-pcm.caf")), "cut short" },
        { "an Opus file cut off half-way", cutShort (broken.opus, temp.file ("half.opus")), "cut short" },
        { "an Opus file cut off just before its end", cutShort (broken.opus, temp.file ("nearly.opus"), 0.99), "cut short" },
        { "a PCM CAF whose data claims a terabyte",
          edited (broken.pcmCaf, temp.file ("huge.caf"), [] (juce::MemoryBlock& b) {
              const auto data = find (b, "data");
              for (int k = 0; k < 8; ++k)
                  b[data + 4 + (size_t) k] = (char) (k == 3 ? 0x01 : 0);   // 2^40 bytes
          }), "cut short" },
        { "a CAF that says 999 Hz",
          edited (broken.pcmCaf, temp.file ("slow.caf"), [] (juce::MemoryBlock& b) {
              // This is the bit pattern of 999.0 as a 64-bit float. CAF stores the rate big-endian
              // as the first field of its description chunk, after a 4-byte type and an 8-byte
              // size, hence the offset of 12.
              const auto rate = juce::ByteOrder::swapIfLittleEndian ((juce::uint64) 0x408F380000000000ull);   // 999.0
              std::memcpy (static_cast<char*> (b.getData()) + find (b, "desc") + 12, &rate, 8);
          }), "its sample rate is 999 Hz" },
        { "an Opus header that claims 255 channels",
          edited (broken.opus, temp.file ("crowd.opus"), [] (juce::MemoryBlock& b) {
              // The channel count follows the eight letters of the tag and one version byte.
              b[find (b, "OpusHead") + 9] = (char) 255;
              // The changed byte breaks the checksum of the first page, which holds this header.
              // Unless it is resealed, a reader could drop the page as damaged and never see the
              // channel count.
              resealOggPage (b, 0);
          }), "it has 255 channels" },
        { "an M4A whose sound data is noise", garbled (broken.aacIndexFirst, temp.file ("noise.m4a"), "mdat"), "cannot be decoded" },
        { "an ALAC CAF whose sound data is noise", garbled (broken.alacCaf, temp.file ("noise.caf"), "data"), "cannot be decoded" },
        { "an M4A holding MP3", mp3InMp4 (temp), "coded as MP3" },
        { "an MP4 holding a picture and no sound", pictureOnlyMp4 (temp), "holds no sound" },
        { "a folder named like a sound", folder, "it is a folder" },
        { "a symbolic link to itself", loop, "loops" },
        { "a symbolic link to nothing", dangling, "link to nothing" },
    };

    // One instrument takes all the cases in turn, so a refusal that left something behind would
    // show in the check for the built-in sound.
    Harness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (h.p->loadSoundFile (c.file));
        const auto problem = h.p->soundDecoder.getLastProblem();
        EXPECT_TRUE (occursOnce (problem, c.reason)) << problem;
        // This number is -1 as an unsigned 32-bit value, which is what 0xFFFF becomes if it is
        // read as signed and then widened.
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
    // The channels are kept apart so that each can be compared with its own source channel.
    firstTwo.mixToMono = false;
    const auto read = veldrin::decoding::readSoundFile (file, firstTwo);
    ASSERT_TRUE (read.ok()) << read.problem;
    // These two checks must stop the test on failure, because the loops below index two channels
    // of 50000 frames.
    ASSERT_EQ (read.channels.size(), 2u);
    ASSERT_EQ (read.frames(), 50000u);
    // A step of 97 samples compares 516 points in each channel. One step of 24-bit sound is about
    // 1.2e-7, so the tolerance of 1.0e-6 allows some eight steps, far less than one 16-bit step of
    // about 3.1e-5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50000; i += 97)
            ASSERT_NEAR (read.channels[(size_t) c][(size_t) i], source.getSample (c, i), 1.0e-6f);

    // And only the first 20 s of a longer one (here 1 s of a 3 s file).
    veldrin::decoding::ReadLimits oneSecond;
    // At 8000 Hz one second is 8000 of the 24000 frames, and stopping there counts as a good read,
    // not as a file cut short.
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
    h.p->soundDecoder.setProgram (veldrin::test::misbehavingDecoder());
    h.p->soundDecoder.setTimeLimitMs (500);
    const auto file = temp.file ("orphan.wav");
    file.replaceWithText ("x");
    // The answer that arrives is whole and well formed, yet the load must fail, because the forked
    // process still holds the pipe open.
    EXPECT_FALSE (h.p->loadSoundFile (file));
    EXPECT_TRUE (h.p->soundDecoder.getLastProblem().contains ("too long")) << h.p->soundDecoder.getLastProblem();

    const auto pidFile = juce::File (file.getFullPathName() + ".pid");
    // The wait, up to 5 seconds, is for content and not for the file to exist: the file is there,
    // empty, before its number is written.
    for (int i = 0; i < 500 && pidFile.getSize() == 0; ++i)
        juce::Thread::sleep (10);
    const int orphan = pidFile.loadFileAsString().getIntValue();
    // A number of 0 must not get further, since kill with 0 would signal the test's own process
    // group.
    ASSERT_GT (orphan, 0);
    // Gone, or a zombie waiting for init to collect it; never still running.
    bool stopped = false;
    for (int i = 0; i < 500 && ! stopped; ++i)
    {
        std::ifstream stat ("/proc/" + std::to_string (orphan) + "/stat");
        std::string pid, name, state;
        // The third field of a Linux process's stat file is its state. If the file is gone the
        // read fails, which counts as stopped.
        stopped = ! (stat >> pid >> name >> state) || state == "Z";
        if (! stopped)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (stopped);
    // The check above doesn't end the test, so a process that survived is still cleared away here.
    if (! stopped)
        ::kill (orphan, SIGKILL);
}

TEST (HostileSoundFile, AnOffsetInTheSoundNeverReachesTheOutput)
{
    // A tone riding on an offset, and a file that is nothing but full scale: the world plays
    // either with no offset on the master bus.
    TempFolder temp;
    auto offsetTone = tone (44100.0, 88200, 1);
    // Scaling by 0.4 before adding 0.5 maps samples from -1 to 1 onto 0.1 to 0.9, so the offset is
    // not clipped away.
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
        // An empty loop must stop the test here, as the mean below divides by its size. The sum
        // starts from 0.0 so that it is kept in double precision.
        ASSERT_FALSE (loop.empty());
        EXPECT_NEAR (std::accumulate (loop.begin(), loop.end(), 0.0) / (double) loop.size(), 0.0, 0.01);
        for (int channel = 0; channel < 2; ++channel)
        {
            // A fresh instrument for each channel makes both renders start from the same state. It
            // loads the file that the outer load wrote for this case.
            Harness player;
            player.set ("tilt", 1.0f);
            player.p->loadSoundFile (temp.file ("offset.wav"));
            const auto out = player.render (1.0, { on (57), on (60), on (64) }, channel);
            // The first 4800 samples are left out so that the onset of the notes doesn't weigh on
            // the mean; the render has to be longer than that. The finite check below covers them
            // too.
            const double mean = std::accumulate (out.begin() + 4800, out.end(), 0.0) / (double) (out.size() - 4800);
            EXPECT_NEAR (mean, 0.0, 0.005) << "channel " << channel;
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
        }
    }
}
