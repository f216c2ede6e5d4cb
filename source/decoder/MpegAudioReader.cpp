/*
 * Decodes the start of an MPEG audio stream to interleaved floats through libmpg123, and tells by
 * the first bytes whether data looks like such a stream. The reader does all its decoding in the
 * constructor: open() connects the stream callbacks and fixes the output format, then
 * decodeStart() fills `decoded` using that rate and channel count. A failure sets the sample rate
 * to zero, which isValid() reports and createMpegAudioReader turns into null.
 */
#include "decoder/MpegAudioReader.h"

#include "decoder/DecodedStartReader.h"

#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace veldrin::decoding
{
namespace
{
mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto wanted = (int) std::min<size_t> (bytes, 1u << 30);
    // A negative result is passed on as 0, which mpg123 takes as the end of the data.
    return (mpg123_ssize_t) std::max (0, stream->read (buffer, wanted));
}

// Follows lseek: the new absolute position, or -1 on failure. In a stream of 1000 bytes, SEEK_END
// with -128 goes to 872.
off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
        target += stream->getTotalLength();
    if (target < 0 || ! stream->setPosition (target))
        return -1;
    return (off_t) stream->getPosition();
}

/** Decodes up to the frames asked for when it opens, so the length is exact without scanning the
    whole file first (an hour-long recording costs no more than its first seconds). */
class MpegAudioReader final : public DecodedStartReader
{
public:
    MpegAudioReader (juce::InputStream* stream, double maxSeconds)
        : DecodedStartReader (stream, "MPEG audio")
    {
        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr || ! open() || ! decodeStart (maxSeconds))
            sampleRate = 0.0;
        // The samples are already in memory, so the handle is not needed after construction.
        // Closing it leaves the stream itself with the reader.
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
            handle = nullptr;
        }
    }

    bool isValid() const noexcept { return sampleRate > 0.0 && numChannels > 0 && lengthInSamples > 0; }

private:
    bool open()
    {
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_NO_FRANKENSTEIN, 0.0);
        // Clears every output format, then allows only 32-bit float at the library's own rates,
        // because decodeStart() has mpg123 write straight into a float vector.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, input) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        // Asking for the format makes mpg123 look for the first frame, so data without one fails
        // here.
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
            || channels < 1 || channels > 2 || rate <= 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        return true;
    }

    bool decodeStart (double maxSeconds)
    {
        // Counts single floats, not frames: 2 s of 48000 Hz stereo is 96000 frames, or 192000
        // floats.
        const auto wanted = (size_t) std::max (1.0, std::ceil (sampleRate * maxSeconds)) * numChannels;
        decoded.resize (wanted);
        size_t filled = 0;
        while (filled < wanted)
        {
            size_t bytes = 0;
            const int result = mpg123_read (handle, reinterpret_cast<unsigned char*> (decoded.data() + filled),
                                            (wanted - filled) * sizeof (float), &bytes);
            // Added before the result is examined, since a call that reports the end can still
            // deliver samples.
            filled += bytes / sizeof (float);
            if (result == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat (handle, &rate, &channels, &encoding);
                // mpg123 may announce a format equal to the current one; decoding then simply goes
                // on.
                if ((double) rate != sampleRate || channels != (int) numChannels || encoding != MPG123_ENC_FLOAT_32)
                    break;   // a stream that changes shape half-way: keep what came before
                continue;
            }
            if (result != MPG123_OK)
                break;   // the end, or damage from here on: keep what decoded cleanly
        }
        // The division drops an incomplete frame: 1001 floats of stereo give 500 frames, and the
        // vector shrinks to 1000.
        lengthInSamples = (juce::int64) (filled / numChannels);
        decoded.resize ((size_t) lengthInSamples * numChannels);
        return lengthInSamples > 0;
    }

    mpg123_handle* handle = nullptr;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createMpegAudioReader (juce::InputStream* stream, double maxSeconds)
{
   #if MPG123_API_VERSION < 46
    // Library versions below this API need one global initialisation before any handle is made;
    // the static runs it once, even with several threads.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (! initialised)
    {
        // No reader exists yet to own the stream, so it is deleted here.
        delete stream;
        return {};
    }
   #endif
    auto reader = std::make_unique<MpegAudioReader> (stream, maxSeconds);   // owns the stream from here on
    if (! reader->isValid())
        return {};
    return reader;
}

bool looksLikeMpegAudio (const juce::uint8* b, size_t size) noexcept
{
    if (size >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        return true;
    // A frame header opens with eleven set bits: all of the first byte and the top three of the
    // second.
    if (size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
    const int bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
    // Rejects the reserved values of each field. The bytes FF FB 90 00 give version 3, layer 1,
    // bitrate 9 and rate 0, and pass. Bitrate 0, the free format, passes too.
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

} // namespace veldrin::decoding
