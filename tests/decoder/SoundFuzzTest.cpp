// A short, seeded fuzz run of sound-file reading in the suite. Longer, coverage-guided runs:
// tools/fuzz-sound.sh (libFuzzer).
#include "support/SoundFiles.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"
#include "fuzz/SoundFuzzTarget.h"

#include <gtest/gtest.h>

#include <random>

using namespace veldrin::test;

namespace
{
struct Seed
{
    // The extension keeps its dot, as selector looks it up in that form and the second test
    // appends it to a file name.
    juce::MemoryBlock bytes;
    juce::String extension;
};

/** Small valid files of every format the decoder reads. */
std::vector<Seed> seeds (const TempFolder& temp, bool withOgg)
{
    std::vector<Seed> result;
    // A file that is missing or empty is passed over without a failure, so callers have to check
    // how many seeds they got.
    auto add = [&] (const juce::File& file) {
        Seed s;
        if (file.loadFileAsData (s.bytes) && s.bytes.getSize() > 0)
        {
            s.extension = file.getFileExtension();
            result.push_back (s);
        }
    };
    // At 22050 Hz 3000 frames last about 0.14 seconds, which keeps the files small and thousands
    // of runs quick.
    const auto stereo = tone (22050.0, 3000, 2), mono = tone (22050.0, 3000, 1);
    add (writeWith ("wav", temp.file ("a.wav"), stereo, 22050.0, 16));
    add (writeWith ("wav", temp.file ("b.wav"), mono, 22050.0, 24));
    add (writeWith ("wav", temp.file ("c.wav"), mono, 22050.0, 32));
    add (writeFloat64Wav (temp.file ("d.wav"), mono, 22050.0, false));
    add (writeFloat64Wav (temp.file ("e.wav"), stereo, 22050.0, true));
    add (writeWith ("aiff", temp.file ("f.aiff"), stereo, 22050.0, 16));
    add (writeWith ("flac", temp.file ("g.flac"), mono, 22050.0, 16));
    if (withOgg)
        add (writeWith ("ogg", temp.file ("h.ogg"), stereo, 22050.0));
    // The seeds from here on need outside programs, and each is added only if its program
    // succeeded.
    if (lameTone (temp.file ("i.mp3"), 16000.0, 0.2))
        add (temp.file ("i.mp3"));
    if (lameTone (temp.file ("j.mp3"), 8000.0, 0.3))
        add (temp.file ("j.mp3"));
    if (soxTone (temp.file ("k.aifc"), 22050.0, { "-t", "aifc", "-e", "floating-point", "-b", "64" }, 0.1))
        add (temp.file ("k.aifc"));
    // Through FFmpeg: MPEG-4 with its index first and last, CAF, Opus.
    const std::pair<const char*, juce::StringArray> ffmpegSeeds[] = {
        { "l.m4a", { "-c:a", "aac", "-b:a", "32k" } },
        { "m.m4a", { "-c:a", "alac", "-movflags", "+faststart" } },
        { "n.caf", { "-c:a", "alac" } },
        { "o.caf", { "-c:a", "pcm_s16le" } },
    };
    for (const auto& [name, options] : ffmpegSeeds)
        if (ffmpegTone (temp.file (name), 22050.0, options, 0.15))
            add (temp.file (name));
    if (opusencTone (temp.file ("q.opus"), 48000.0, 0.15))
        add (temp.file ("q.opus"));
    return result;
}

std::string mutate (const juce::MemoryBlock& seed, std::mt19937& random)
{
    // The length is passed because sound files contain zero bytes, at which a plain C string would
    // end.
    std::string bytes (static_cast<const char*> (seed.getData()), seed.getSize());
    const char* fragments[] = { "\xff\xff\xff\xff", "\0\0\0\0", "data", "fmt ", "COMM", "SSND", "fLaC", "OggS", "ID3", "\xff\xfb\x90\x64",
                                "\x7f\xff\xff\xff", "\x40\x0e\xac\x44", "moov", "stsz", "stco", "mdat", "desc", "pakt", "OpusHead" };
    std::uniform_int_distribution<int> kind (0, 4), byte (0, 255);
    const int mutations = 1 + (int) (random() % 4);
    // Cutting or erasing can leave nothing, and the choice of a position below would then divide
    // by zero, so an empty result ends the loop early.
    for (int m = 0; m < mutations && ! bytes.empty(); ++m)
    {
        // Headers are where readers go wrong: most mutations land in the first 64 bytes.
        const size_t at = (random() % 4 != 0) ? random() % std::min<size_t> (64, bytes.size()) : random() % bytes.size();
        switch (kind (random))
        {
            case 0: bytes[at] = (char) byte (random); break;
            // This mostly cuts the file, but near its end it can lengthen it with zero bytes: with
            // 10 bytes, at 8 and an extra 5, the new size is 13.
            case 1: bytes.resize (at + (random() % 8)); break;
            // The fragment of zero bytes is empty when read as a C string, so four zeros are put
            // in explicitly. Near the end the whole fragment still goes in: with 10 bytes and at
            // 8, "data" replaces 2 bytes and the size becomes 12.
            case 2: { const std::string f = fragments[random() % std::size (fragments)]; bytes.replace (at, std::min (f.size(), bytes.size() - at), f.empty() ? std::string (4, '\0') : f); break; }
            case 3: bytes.erase (at, std::min<size_t> (bytes.size() - at, 1 + random() % 16)); break;
            // A run of up to 16 of the file's own bytes is copied to another place, which shifts
            // all that follows it.
            default: bytes.insert (at, bytes.substr (random() % bytes.size(), 1 + random() % 16)); break;
        }
    }
    return bytes;
}

juce::uint8 selector (const juce::String& extension)
{
    const juce::StringArray order { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", "", ".aifc", ".caf", ".opus" };
    // An extension not in the list gives -1 and is treated as .wav. The value comes from the
    // position, so moving an entry changes what it selects.
    const int index = juce::jmax (0, order.indexOf (extension));
    // The low three bits stay in place and bit 3 moves to bit 5, so .m4a at 5 gives 5 and .opus at
    // 9 gives 1 + 32 = 33. That leaves bit 3 free for the first test to set.
    return (juce::uint8) ((index & 7) | ((index & 8) << 2));
}
} // namespace

// In this process: the reading code itself, with every reader but Ogg Vorbis (whose library is
// known to crash on some malformed files; that is what the decoder's own process is for).
TEST (SoundFuzz, MutatedFilesAreReadWithinTheirLimits)
{
    TempFolder temp;
    const auto start = seeds (temp, false);
    // With every tool present there are 15 seeds without Ogg Vorbis, so at most two may be
    // missing; without ffmpeg's four the test stops here.
    ASSERT_GE (start.size(), 13u);
    std::mt19937 random (20260313);
    for (int i = 0; i < 3000; ++i)
    {
        const auto& seed = start[(size_t) i % start.size()];
        auto bytes = mutate (seed.bytes, random);
        // The selector goes in front after the mutation, so the mutation can't alter it.
        bytes.insert (bytes.begin(), (char) (selector (seed.extension) | (i % 3 == 0 ? 8 : 0)));
        EXPECT_EQ (veldrin::fuzz::readArbitrarySound (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size()), 0);
    }
}

// Through the decoder program, as a drop on the window: nothing a file does harms the instrument.
TEST (SoundFuzz, MutatedFilesNeverHarmTheInstrument)
{
    TempFolder temp;
    // Ogg Vorbis is included here because the reading happens in the decoder's process, where a
    // crash doesn't take the test down.
    const auto start = seeds (temp, true);
    std::mt19937 random (20260314);
    // The same instrument takes every file, so harm done by an early one can still show in the
    // final render.
    Harness h;
    int loaded = 0;
    for (int i = 0; i < 150; ++i)
    {
        const auto& seed = start[(size_t) i % start.size()];
        const auto bytes = mutate (seed.bytes, random);
        const auto file = temp.file ("m" + juce::String (i) + seed.extension);
        file.replaceWithData (bytes.data(), bytes.size());
        loaded += h.p->loadSoundFile (file) ? 1 : 0;
        if (i % 10 == 0)
            h.p->auditionFile (file);
        file.deleteFile();
    }
    // If every file were refused, the render below would say nothing about sounds made from
    // mutated files.
    EXPECT_GT (loaded, 0);   // some mutations are still sounds
    const auto out = h.render (0.3, { on (60), on (64) });
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; }))
        << "peak " << peak (out) << ", last sound " << h.p->getSoundName() << ", its loop's first sample "
        << h.p->getCurrentSource()->loopA.front() << ", world gain " << h.p->getCurrentSource()->worldGain;
}
