#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reading the start of an untrusted sound file into float samples. The decoder program runs this
    outside the instrument's process; tests, benchmarks and the fuzzer call it directly. */
namespace veldrin::decoding
{

/** What to read: how many seconds from the start, and whether to mix every channel to one. */
struct ReadLimits
{
    double maxSeconds = 20.0;
    bool mixToMono = true;   // otherwise the first two channels are kept (one for a mono file)
};

struct DecodedSound
{
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;
    juce::String formatName;
    juce::String problem;   // why nothing was read; empty on success

    bool ok() const noexcept { return problem.isEmpty() && ! channels.empty(); }
    size_t frames() const noexcept { return channels.empty() ? 0 : channels.front().size(); }
};

/** The sample rates and channel counts a sound may have. */
constexpr double minSampleRate = 1000.0, maxSampleRate = 1.0e6;
constexpr int maxChannels = 64;

/** Reads a sound file. Only regular files are opened (FIFOs, devices and folders are refused
    without blocking); the reader is chosen by the file's content, then by its extension. */
DecodedSound readSoundFile (const juce::File& file, const ReadLimits& limits);

/** Reads a sound from a stream; `extension` (".mp3", ".wav", …) is the fallback when the content
    does not say what it is. */
DecodedSound readSound (std::unique_ptr<juce::InputStream> stream, const juce::String& extension, const ReadLimits& limits);

/** True for an existing regular file (after following symbolic links); never opens it. */
bool isRegularFile (const juce::File& file);

/** The reason a reader's report is unusable, or an empty string. */
juce::String checkReader (const juce::AudioFormatReader& reader, juce::int64 streamLength);

} // namespace veldrin::decoding
