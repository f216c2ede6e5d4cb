/*
 * Decodes the start of a FLAC stream into memory as interleaved floats, all within the reader's
 * constructor. The constructor drives libFLAC, which calls back into the same object: one callback
 * fetches bytes, one fills in the format, and one appends samples to `decoded` and counts frames.
 * Metadata has to come before audio, because the number of frames wanted is worked out from the
 * sample rate. Text left in `problem` makes createFlacReader drop the reader.
 */
#include "decoder/FlacReader.h"

#include "decoder/DecodedStartReader.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <vector>

namespace veldrin::decoding
{
namespace
{
/** Decodes up to the frames asked for when it opens, counting what the frames really hold. */
class FlacReader final : public DecodedStartReader
{
public:
    FlacReader (juce::InputStream* stream, double maxSeconds)
        : DecodedStartReader (stream, "FLAC")
    {
        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
        {
            problem = "it cannot be decoded";
            return;
        }
        // The checksum covers the whole stream, while decoding normally stops after the part asked
        // for.
        FLAC__stream_decoder_set_md5_checking (decoder, false);
        if (FLAC__stream_decoder_init_stream (decoder, readCallback, nullptr, nullptr, nullptr, nullptr, writeCallback,
                                              metadataCallback, errorCallback, this)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            decodeStart (decoder, maxSeconds);
        else
            problem = "it cannot be decoded";
        // Both outcomes of the start-up end here. The decoder holds `this` for its callbacks, so
        // it must not outlive the constructor.
        FLAC__stream_decoder_finish (decoder);
        FLAC__stream_decoder_delete (decoder);
    }

    // Empty means the stream was accepted.
    juce::String problem;

private:
    void decodeStart (FLAC__StreamDecoder* decoder, double maxSeconds)
    {
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || sampleRate <= 0.0 || numChannels == 0)
        {
            problem = "its stream information cannot be read";
            return;
        }
        // Rounded up and never below one frame: 44100 Hz for 20 s gives 882000.
        wanted = (juce::int64) std::max (1.0, std::ceil (sampleRate * maxSeconds));
        // Each pass handles one block, and writeCallback moves `frames` on.
        while (frames < wanted && ! stop)
        {
            const auto state = FLAC__stream_decoder_get_state (decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED
                || ! FLAC__stream_decoder_process_single (decoder))
                break;
        }
        // A reason set by writeCallback is more exact than the frame count checks below, so it
        // stands.
        if (problem.isNotEmpty())
            return;
        // What the header promised of the part asked for; zero means the writer did not say.
        const auto promised = std::min (claimedLength, wanted);
        // With 882000 wanted, a header claiming 500000 promises 500000, so 400000 decoded frames
        // are refused, while one claiming 2000000 need only yield 882000.
        if (frames == 0)
            problem = "it holds no sample data";
        else if (claimedLength > 0 && frames < promised)
            problem = "the file is cut short";
        lengthInSamples = frames;
        decoded.resize ((size_t) frames * numChannels);
    }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        // The cap of 1 MiB keeps the size within an int; libFLAC asks again for the rest.
        const auto got = *bytes == 0 ? 0 : reader.input->read (buffer, (int) std::min<size_t> (*bytes, 1u << 20));
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.numChannels = info.channels;
        // These describe the floats handed out, not the width stored in the file.
        reader.bitsPerSample = 32;
        reader.usesFloatingPointData = true;
        reader.claimedLength = (juce::int64) info.total_samples;
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        const auto& header = frame->header;
        // Bit depth may differ between frames, since the scale is taken from each frame's own
        // header. Its range keeps the shift below between 3 and 31.
        if ((double) header.sample_rate != reader.sampleRate || header.channels != reader.numChannels
            || header.bits_per_sample < 4 || header.bits_per_sample > 32)
        {
            // A stream that changes shape part-way is not one sound.
            reader.problem = "it changes its sample rate or channels part-way";
            reader.stop = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The last block is usually trimmed: after 215 blocks of 4096, a target of 882000 leaves
        // room for 1360 frames.
        const auto take = (size_t) std::min<juce::int64> (header.blocksize, reader.wanted - reader.frames);
        // For 16 bits the divisor is 32768, so -32768 becomes -1.0 and 16384 becomes 0.5.
        const float scale = 1.0f / (float) (1ll << (header.bits_per_sample - 1));
        const auto channels = (size_t) reader.numChannels;
        // Growing may move the storage, so the write pointer is taken afterwards.
        reader.decoded.resize (((size_t) reader.frames + take) * channels);
        float* out = reader.decoded.data() + (size_t) reader.frames * channels;
        for (size_t i = 0; i < take; ++i)
            for (size_t c = 0; c < channels; ++c)
                out[i * channels + c] = (float) buffer[c][i] * scale;
        reader.frames += (juce::int64) take;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // libFLAC will not start without an error callback.
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    // All three count frames, one sample for each channel, not single values.
    juce::int64 wanted = 0, frames = 0, claimedLength = 0;
    bool stop = false;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFlacReader (juce::InputStream* stream, double maxSeconds, juce::String& problem)
{
    auto reader = std::make_unique<FlacReader> (stream, maxSeconds);   // owns the stream from here on
    // Copied out first, because returning null destroys the reader that holds it.
    problem = reader->problem;
    if (problem.isNotEmpty())
        return {};
    return reader;
}

} // namespace veldrin::decoding
