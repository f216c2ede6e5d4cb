#include "decoder/SoundFileReading.h"

#include "decoder/FfmpegAudioReader.h"
#include "decoder/FlacReader.h"
#include "decoder/MpegAudioReader.h"
#include "decoder/WideFloatReader.h"
#include "family/RegularFiles.h"

#include <optional>
#include <cmath>
#include <cstring>

namespace veldrin::decoding
{
namespace
{
enum class Kind { unknown, wav, aiff, flac, ogg, mpeg, mpeg4, caf, opus };

Kind kindOfContent (const juce::uint8* b, size_t size) noexcept
{
    auto is = [&] (size_t at, const char* text) { return size >= at + 4 && std::memcmp (b + at, text, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return Kind::wav;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Kind::aiff;
    if (is (0, "fLaC"))
        return Kind::flac;
    if (const auto container = ffmpegContainerOfContent (b, size))
        return *container == FfmpegContainer::mpeg4 ? Kind::mpeg4 : *container == FfmpegContainer::caf ? Kind::caf : Kind::opus;
    if (is (0, "OggS"))
        return Kind::ogg;
    if (looksLikeMpegAudio (b, size))
        return Kind::mpeg;
    return Kind::unknown;
}

Kind kindOfExtension (const juce::String& extension)
{
    const auto e = extension.toLowerCase().trimCharactersAtStart (".");
    if (e == "wav" || e == "wave" || e == "bwf") return Kind::wav;
    if (e == "aif" || e == "aiff" || e == "aifc") return Kind::aiff;
    if (e == "flac") return Kind::flac;
    if (e == "ogg" || e == "oga") return Kind::ogg;
    if (e == "mp3" || e == "mp2" || e == "mpga") return Kind::mpeg;
    if (e == "m4a" || e == "mp4" || e == "m4b" || e == "mov" || e == "3gp") return Kind::mpeg4;
    if (e == "caf") return Kind::caf;
    if (e == "opus") return Kind::opus;
    return Kind::unknown;
}

/** The framework's WAV and AIFF readers trust the sizes and counts in a file's chunks: a chunk
    that claims gigabytes is allocated in full, and the AIFF reader walks as many markers and
    comments as a count states, even where the chunk holds far fewer (a few kilobytes could keep
    it busy for minutes). So every chunk before the sample data must fit in what is left of the
    file, and every marker or comment (at least 8 bytes each) in its chunk. The sample data may
    run short (the truncation check decides about that); chunks after it are let be, since some
    writers leave out the pad byte after odd-sized sample data and the walk loses its step there. */
std::optional<juce::int64> chunksFitTheFile (juce::InputStream& in, Kind kind)
{
    const bool aiff = kind == Kind::aiff;
    auto id = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };
    const auto origin = in.getPosition();
    const auto total = in.getTotalLength();
    bool fits = true, pastSamples = false;
    juce::int64 sampleDataStart = -1;
    in.skipNextBytes (12);   // RIFF/FORM, size, WAVE/AIFF
    while (fits && ! in.isExhausted())
    {
        const auto chunk = in.readInt();
        const auto size = (juce::int64) (juce::uint32) (aiff ? in.readIntBigEndian() : in.readInt());
        const auto start = in.getPosition();
        const auto held = total - start;
        const bool samples = chunk == id (aiff ? "SSND" : "data");
        if (! samples && ! pastSamples && size > held)
            fits = false;
        else if (samples && ! pastSamples)
            sampleDataStart = aiff ? start + 8 + (juce::int64) (juce::uint32) in.readIntBigEndian() : start;   // AIFF: offset, block size
        else if (aiff && (chunk == id ("COMT") || chunk == id ("MARK")))
            fits = 2 + (juce::int64) (juce::uint16) in.readShortBigEndian() * 8 <= std::min (size, held);
        pastSamples = pastSamples || samples;
        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    in.setPosition (origin);
    if (! fits)
        return std::nullopt;
    return sampleDataStart;
}

/** The reader for the kind of file, or null with the reason in `problem` (when there is more to
    say than that it is not such a file). `sampleDataStart` is where a WAV or AIFF file's sample
    data begins by its chunks. */
std::unique_ptr<juce::AudioFormatReader> createReader (Kind kind, std::unique_ptr<juce::InputStream> stream, double maxSeconds,
                                                       juce::String& problem, juce::int64& sampleDataStart)
{
    auto framework = [&] (juce::AudioFormat&& format) {
        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true));
    };
    switch (kind)
    {
        case Kind::wav:
        case Kind::aiff:
        {
            // The framework's readers refuse 64-bit float data; a reader of ours takes that.
            const auto dataStart = chunksFitTheFile (*stream, kind);
            if (! dataStart)
                return {};
            sampleDataStart = *dataStart;
            if (auto wide = createWideFloatReader (stream))
                return wide;
            return kind == Kind::wav ? framework (juce::WavAudioFormat()) : framework (juce::AiffAudioFormat());
        }
        case Kind::flac:    return createFlacReader (stream.release(), maxSeconds, problem);
        case Kind::ogg:     return framework (juce::OggVorbisAudioFormat());
        case Kind::mpeg:    return createMpegAudioReader (stream.release(), maxSeconds);
        case Kind::mpeg4:   return createFfmpegAudioReader (stream.release(), FfmpegContainer::mpeg4, maxSeconds, problem);
        case Kind::caf:     return createFfmpegAudioReader (stream.release(), FfmpegContainer::caf, maxSeconds, problem);
        case Kind::opus:    return createFfmpegAudioReader (stream.release(), FfmpegContainer::ogg, maxSeconds, problem);
        case Kind::unknown: break;
    }
    return {};
}

/** The framework's WAV and AIFF readers take the header's 16-bit channel count as a signed
    number, so 65535 arrives as 2^32 - 1: the count the file states is its low 16 bits. */
unsigned int channelCountInHeader (unsigned int reported)
{
    return reported > 0xffffu ? (reported & 0xffffu) : reported;
}

/** A rate as a musician reads it: whole hertz, never rounded to the limit it broke. */
juce::String describeRate (double rate)
{
    if (! std::isfinite (rate))
        return "not a number";
    if (std::abs (rate - std::round (rate)) < 1.0e-9 && std::abs (rate) < 1.0e15)
        return juce::String ((juce::int64) std::llround (rate)) + " Hz";
    return juce::String (rate, 3) + " Hz";
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name.containsIgnoreCase ("WAV") || name.containsIgnoreCase ("AIFF");
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    return family::whyNotARegularFile (file).isEmpty();
}

juce::String checkReader (const juce::AudioFormatReader& reader, juce::int64 streamLength)
{
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) maxChannels)
        return "it has " + juce::String (channelCountInHeader (reader.numChannels)) + " channels (1 to "
               + juce::String (maxChannels) + " are read)";
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < minSampleRate || reader.sampleRate > maxSampleRate)
        return "its sample rate is " + describeRate (reader.sampleRate) + " (" + describeRate (minSampleRate) + " to "
               + describeRate (maxSampleRate) + " are read)";
    if (reader.lengthInSamples <= 0)
        return "it holds no samples";

    const auto bits = reader.bitsPerSample;
    if (isUncompressed (reader))
    {
        const bool usual = bits == 8 || bits == 16 || bits == 24 || bits == 32 || (bits == 64 && reader.usesFloatingPointData);
        if (! usual)
            return "its samples are " + juce::String (bits) + " bits wide";
        // A header that promises more sample data than the file holds: the framework's readers
        // would quietly fill the missing part with silence.
        const auto dataBytes = reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (bits / 8);
        if (reader.lengthInSamples > streamLength || dataBytes > streamLength)
            return "the file is cut short";
    }
    else if (bits < 1 || bits > 64)
    {
        return "its samples are " + juce::String (bits) + " bits wide";
    }
    return {};
}

DecodedSound readSound (std::unique_ptr<juce::InputStream> stream, const juce::String& extension, const ReadLimits& limits)
{
    DecodedSound result;
    auto refuse = [&result] (const juce::String& why) { result.channels.clear(); result.problem = why; return result; };
    if (stream == nullptr)
        return refuse ("it cannot be opened");

    const auto streamLength = stream->getTotalLength();
    juce::uint8 head[512] {};   // enough for an Ogg page's header and the start of its first packet
    const auto got = stream->read (head, (int) sizeof head);
    if (! stream->setPosition (0))
        return refuse ("it cannot be read");

    auto kind = kindOfContent (head, (size_t) std::max (0, got));
    if (kind == Kind::unknown)
        kind = kindOfExtension (extension);
    if (kind == Kind::unknown)
        return refuse ("it is not a sound file this instrument reads");

    juce::String problem;
    juce::int64 sampleDataStart = -1;
    auto reader = createReader (kind, std::move (stream), limits.maxSeconds, problem, sampleDataStart);
    if (reader == nullptr)
        return refuse (problem.isNotEmpty() ? problem : juce::String ("it is not a sound file this instrument reads"));
    if (const auto why = checkReader (*reader, streamLength); why.isNotEmpty())
        return refuse (why);
    // The sample data the header promises must lie inside the file, where its chunks put it:
    // the framework's readers would quietly read silence past the end.
    if (sampleDataStart >= 0 && isUncompressed (*reader)
        && sampleDataStart + reader->lengthInSamples * (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8) > streamLength)
        return refuse ("the file is cut short");

    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const auto frames = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (rate * limits.maxSeconds));
    if (frames <= 0)
        return refuse ("it holds no samples");
    const int kept = limits.mixToMono ? 1 : std::min (channels, 2);
    result.channels.assign ((size_t) kept, std::vector<float> ((size_t) frames, 0.0f));

    // Read in pieces, so a file with many channels needs no more memory than what is kept.
    constexpr int piece = 32768;
    juce::AudioBuffer<float> work (channels, (int) std::min<juce::int64> (piece, frames));
    for (juce::int64 start = 0; start < frames; start += piece)
    {
        const int n = (int) std::min<juce::int64> (piece, frames - start);
        if (! reader->read (&work, 0, n, start, true, true))
            return refuse ("its sample data cannot be read");
        // A FLAC stream can announce a new rate or channel count half-way: not one sound.
        if (reader->sampleRate != rate || (int) reader->numChannels != channels)
            return refuse ("it changes its sample rate or channels part-way");
        if (limits.mixToMono)
        {
            auto* mono = result.channels[0].data() + start;
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::add (mono, work.getReadPointer (ch), n);
        }
        else
        {
            for (int ch = 0; ch < kept; ++ch)
                std::copy (work.getReadPointer (ch), work.getReadPointer (ch) + n, result.channels[(size_t) ch].begin() + start);
        }
    }
    if (limits.mixToMono)
        juce::FloatVectorOperations::multiply (result.channels[0].data(), 1.0f / (float) channels, (int) frames);

    result.sampleRate = rate;
    result.formatName = reader->getFormatName();
    return result;
}

DecodedSound readSoundFile (const juce::File& file, const ReadLimits& limits)
{
    auto opened = family::openRegularFile (file);
    if (opened == nullptr)
    {
        DecodedSound refused;
        refused.problem = family::whyNotARegularFile (file).isEmpty() ? "it cannot be opened" : "it is not a regular file";
        return refused;
    }
    auto stream = std::make_unique<juce::BufferedInputStream> (opened.release(), 65536, true);
    return readSound (std::move (stream), file.getFileExtension(), limits);
}

} // namespace veldrin::decoding
