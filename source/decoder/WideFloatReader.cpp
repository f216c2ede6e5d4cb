/*
 * Recognises WAV and AIFF-C streams that hold 64-bit float samples and delivers them to JUCE as
 * 32-bit floats. Two header parsers walk the chunks from the stream's current position and fill a
 * Layout. The factory at the end tries WAV, rewinds, then tries AIFF-C, and builds a reader only
 * from a layout that passes its checks. The reader relies on those checks, for instance when it
 * divides by the channel count.
 */
#include "decoder/WideFloatReader.h"

#include <cmath>
#include <cstring>

namespace veldrin::decoding
{
namespace
{
// Packs the name in the byte order readInt uses, so IDs compare directly in both formats, even in
// AIFF-C, whose sizes are big-endian.
constexpr int chunkId (const char (&name)[5]) noexcept
{
    return (int) juce::ByteOrder::littleEndianInt (name);
}

/** Where the samples are and how they are laid out, as a file's header describes them. */
struct Layout
{
    double rate = 0.0;
    int channels = 0;
    juce::int64 dataStart = -1, dataBytes = 0;
    bool bigEndian = false;
    bool wideFloat = false;   // 64-bit IEEE samples
};

/** An AIFF sample rate: an 80-bit extended float. */
double readExtended (const juce::uint8* b) noexcept
{
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    juce::uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | b[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    // The exponent is biased by 16383 and the mantissa carries 63 bits after its leading one. For
    // 44100 the exponent field is 16398 and the mantissa 0xAC44 shifted up by 48, so scaling by
    // 2^-48 gives 44100.
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

Layout parseWav (juce::InputStream& in)
{
    Layout layout;
    const auto riff = in.readInt();
    in.readInt();
    if (riff != chunkId ("RIFF") || in.readInt() != chunkId ("WAVE"))
        return {};
    while (! in.isExhausted())
    {
        const auto id = in.readInt();
        // Going through uint32 keeps sizes of 2 GiB and more positive.
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        if (id == chunkId ("fmt ") && size >= 16)
        {
            const auto tag = (juce::uint16) in.readShort();
            layout.channels = (juce::uint16) in.readShort();
            layout.rate = (double) (juce::uint32) in.readInt();
            in.readInt();
            const auto blockAlign = (juce::uint16) in.readShort();
            const auto bits = (juce::uint16) in.readShort();
            bool isFloat = tag == 3;
            // An extensible header's tag does not tell the sample type. With 16 bytes already
            // read, skipping 8 reaches the sub-format at byte 24.
            if (tag == 0xFFFE && size >= 40)
            {
                in.skipNextBytes (8);   // extension size, valid bits, channel mask
                isFloat = in.readInt() == 3;   // the sub-format GUID starts with the format tag
            }
            // Frames must be tightly packed (16 bytes for stereo), because the reader computes
            // positions as channels times 8.
            layout.wideFloat = isFloat && bits == 64 && blockAlign == layout.channels * 8;
        }
        else if (id == chunkId ("data"))
        {
            layout.dataStart = start;
            layout.dataBytes = size;
            break;
        }
        // Chunks are padded to an even length, so a size of 5 advances by 6. Seeking from the
        // chunk's start also makes up for whatever the branch above has read.
        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    return layout;
}

Layout parseAiffC (juce::InputStream& in)
{
    Layout layout;
    layout.bigEndian = true;
    if (in.readInt() != chunkId ("FORM"))
        return {};
    in.readInt();
    if (in.readInt() != chunkId ("AIFC"))
        return {};
    while (! in.isExhausted())
    {
        const auto id = in.readInt();
        const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto start = in.getPosition();
        // The fields read below take 2 + 4 + 2 + 10 + 4 = 22 bytes.
        if (id == chunkId ("COMM") && size >= 22)
        {
            layout.channels = (juce::uint16) in.readShortBigEndian();
            in.readIntBigEndian();   // frame count: the data chunk's size decides
            const auto bits = (juce::uint16) in.readShortBigEndian();
            juce::uint8 rate[10] {};
            in.read (rate, 10);
            layout.rate = readExtended (rate);
            const auto compression = in.readInt();
            layout.wideFloat = (compression == chunkId ("fl64") || compression == chunkId ("FL64")) && (bits == 64 || bits == 0);
        }
        else if (id == chunkId ("SSND") && size >= 8)
        {
            // The samples follow two 4-byte fields and then the offset. An offset larger than the
            // chunk makes dataBytes negative, which the factory refuses.
            const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();
            layout.dataStart = start + 8 + offset;
            layout.dataBytes = size - 8 - offset;
            break;
        }
        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    return layout;
}

class WideFloatReader final : public juce::AudioFormatReader
{
public:
    WideFloatReader (juce::InputStream* stream, const Layout& layout, const juce::String& name)
        : juce::AudioFormatReader (stream, name), dataStart (layout.dataStart), bigEndian (layout.bigEndian)
    {
        sampleRate = layout.rate;
        numChannels = (unsigned int) layout.channels;
        bitsPerSample = 64;
        usesFloatingPointData = true;
        // Integer division drops an incomplete last frame: 100 bytes of stereo give 6 frames. The
        // factory has ruled out zero channels.
        lengthInSamples = layout.dataBytes / (8 * layout.channels);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Silences the part of the request past the end and lowers numSamples to what remains,
        // which may be zero or less.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        const auto frameBytes = (int) numChannels * 8;
        if (! input->setPosition (dataStart + startSampleInFile * frameBytes))
            return false;
        juce::HeapBlock<juce::uint8> block;
        // Stereo gives 4096 frames per block. The minimum of one keeps the loop advancing when a
        // single frame is wider than 64 KiB.
        const int framesPerBlock = std::max (1, 65536 / frameBytes);
        block.malloc ((size_t) framesPerBlock * (size_t) frameBytes);
        int done = 0;
        while (done < numSamples)
        {
            const int frames = std::min (framesPerBlock, numSamples - done);
            const int got = input->read (block.get(), frames * frameBytes);
            // A short or failed read becomes silence, since zero bytes decode to 0.0 in either
            // byte order; the call still succeeds.
            if (got < frames * frameBytes)
                std::memset (block.get() + std::max (0, got), 0, (size_t) (frames * frameBytes - std::max (0, got)));
            for (int ch = 0; ch < numDestChannels && ch < (int) numChannels; ++ch)
            {
                if (destChannels[ch] == nullptr)
                    continue;
                // With usesFloatingPointData set, JUCE's int buffers actually hold floats.
                auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done;
                for (int i = 0; i < frames; ++i)
                {
                    const auto* bytes = block.get() + (size_t) i * (size_t) frameBytes + (size_t) ch * 8;
                    const auto bits = bigEndian ? juce::ByteOrder::bigEndianInt64 (bytes) : juce::ByteOrder::littleEndianInt64 (bytes);
                    double value;
                    std::memcpy (&value, &bits, sizeof value);
                    dest[i] = (float) value;
                }
            }
            done += frames;
        }
        return true;
    }

private:
    juce::int64 dataStart;
    bool bigEndian;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createWideFloatReader (std::unique_ptr<juce::InputStream>& stream)
{
    const auto origin = stream->getPosition();
    auto layout = parseWav (*stream);
    juce::String name = "WAV file (64-bit float)";
    if (! layout.wideFloat)
    {
        // The WAV attempt has moved the stream, so AIFF-C parsing must start again from the
        // origin.
        stream->setPosition (origin);
        layout = parseAiffC (*stream);
        name = "AIFF-C file (64-bit float)";
    }
    // Requires a data chunk that was found and holds at least one whole frame. The finite test is
    // needed because an AIFF-C rate can overflow a double.
    if (! layout.wideFloat || layout.channels <= 0 || layout.dataStart < 0 || layout.dataBytes < 8 * layout.channels
        || ! std::isfinite (layout.rate) || layout.rate <= 0.0)
    {
        stream->setPosition (origin);
        return {};
    }
    // From here the reader owns the stream and the caller's pointer is null.
    return std::make_unique<WideFloatReader> (stream.release(), layout, name);
}

} // namespace veldrin::decoding
