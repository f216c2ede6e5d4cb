#include "decoder/FfmpegAudioReader.h"

#include "decoder/DecodedStartReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace veldrin::decoding
{
namespace
{
/** The decoders this instrument uses FFmpeg for; any other codec in these containers is refused.
    The Windows build compiles exactly these (tools/windows/build-ffmpeg.sh). */
constexpr const char* decoderNames = "aac,alac,opus,pcm_s8,pcm_u8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,"
                                     "pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw";
constexpr const char* demuxerNames = "mov,caf,ogg";

bool isReadCodec (AVCodecID id) noexcept
{
    switch (id)
    {
        case AV_CODEC_ID_AAC: case AV_CODEC_ID_ALAC: case AV_CODEC_ID_OPUS:
        case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE: case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE: case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE: case AV_CODEC_ID_PCM_ALAW: case AV_CODEC_ID_PCM_MULAW:
            return true;
        default:
            return false;
    }
}

const char* demuxerOf (FfmpegContainer c) noexcept
{
    return c == FfmpegContainer::mpeg4 ? "mov" : c == FfmpegContainer::caf ? "caf" : "ogg";
}

juce::String nameOf (FfmpegContainer container, AVCodecID codec)
{
    const juce::String box = container == FfmpegContainer::mpeg4 ? "MPEG-4" : container == FfmpegContainer::caf ? "CAF" : "Ogg";
    const juce::String coding = codec == AV_CODEC_ID_AAC ? "AAC" : codec == AV_CODEC_ID_ALAC ? "ALAC" : codec == AV_CODEC_ID_OPUS ? "Opus" : "PCM";
    return box + " " + coding;
}

/** How a musician would name the codec a file uses, for a refusal. */
juce::String describeCodec (AVCodecID id)
{
    if (const auto* d = avcodec_descriptor_get (id); d != nullptr && d->name != nullptr)
        return juce::String (d->name).toUpperCase();
    return "an unknown coding";
}

/** FFmpeg quiet (nothing is logged) and no single allocation beyond what any sane sound needs. */
void setUpOnce()
{
    static const bool done = [] {
        av_log_set_level (AV_LOG_QUIET);
        av_max_alloc (256u << 20);
        return true;
    }();
    (void) done;
}

int readFromStream (void* opaque, uint8_t* buffer, int size)
{
    const int got = static_cast<juce::InputStream*> (opaque)->read (buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t seekInStream (void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (opaque);
    const auto total = stream->getTotalLength();
    if ((whence & AVSEEK_SIZE) != 0)
        return total >= 0 ? total : AVERROR (ENOSYS);
    whence &= ~AVSEEK_FORCE;
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
        target += total;
    else if (whence != SEEK_SET)
        return AVERROR (EINVAL);
    if (target < 0 || (total >= 0 && target > total) || ! stream->setPosition (target))
        return AVERROR (EIO);
    return stream->getPosition();
}

/** Any other file, address or device a demuxer might want to open (an MPEG-4 reference to
    another file, say) is refused: it reads the one stream it is given. */
int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

/** True if an Ogg stream ends with a whole last page that marks the end of its stream: a file
    cut short ends part-way through a page, or on a page that does not say it is the last. */
bool oggEndsWhole (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    const auto origin = in.getPosition();
    constexpr juce::int64 longestPage = 27 + 255 + 255 * 255;
    const auto from = std::max<juce::int64> (0, total - longestPage);
    std::vector<juce::uint8> tail ((size_t) (total - from));
    const bool read = in.setPosition (from) && in.read (tail.data(), (int) tail.size()) == (int) tail.size();
    in.setPosition (origin);
    if (! read || tail.size() < 27)
        return false;
    for (size_t at = tail.size() - 27 + 1; at-- > 0;)
    {
        if (std::memcmp (tail.data() + at, "OggS", 4) != 0 || tail[at + 4] != 0)
            continue;
        const size_t segments = tail[at + 26];
        if (at + 27 + segments > tail.size())
            continue;
        size_t size = 27 + segments;
        for (size_t s = 0; s < segments; ++s)
            size += tail[at + 27 + s];
        if (at + size == tail.size())
            return (tail[at + 5] & 4) != 0;
    }
    return false;
}

/** True if an MPEG-4 file's top-level boxes, or a CAF file's chunks, run past its end: a
    recording that stopped before the writer added its index, or a file cut off part-way. */
bool boxesRunPastTheEnd (juce::InputStream& in, FfmpegContainer container)
{
    const bool caf = container == FfmpegContainer::caf;
    const auto total = in.getTotalLength();
    const auto origin = in.getPosition();
    juce::int64 at = caf ? 8 : 0;   // CAF: "caff", version, flags
    bool past = false;
    for (int boxes = 0; boxes < 4096 && at + 8 <= total && in.setPosition (at); ++boxes)
    {
        juce::int64 header = 8, size = 0;
        if (caf)
        {
            in.skipNextBytes (4);
            size = in.readInt64BigEndian();
            header = 12;
            if (size == -1)
                break;   // sample data running to the end of the file, as a recorder may leave it
            size = size < 0 ? -1 : size + header;
        }
        else
        {
            size = (juce::uint32) in.readIntBigEndian();
            in.skipNextBytes (4);
            if (size == 1)
                size = in.readInt64BigEndian();
            else if (size == 0)
                size = total - at;   // to the end of the file
        }
        if (size < header)
            break;
        if (size > total - at)
        {
            past = true;
            break;
        }
        at += size;
    }
    in.setPosition (origin);
    return past || (at < total && at + 8 > total);
}

/** True if the stream starts the way files of the container do (not only its name says so). */
bool startsLike (juce::InputStream& in, FfmpegContainer container)
{
    juce::uint8 head[512] {};
    const auto origin = in.getPosition();
    const int got = in.read (head, (int) sizeof head);
    in.setPosition (origin);
    const auto found = ffmpegContainerOfContent (head, (size_t) std::max (0, got));
    return found.has_value() && *found == container;
}

struct FormatCloser { void operator() (AVFormatContext* c) const { avformat_close_input (&c); } };
struct CodecCloser { void operator() (AVCodecContext* c) const { avcodec_free_context (&c); } };
struct PacketFree { void operator() (AVPacket* p) const { av_packet_free (&p); } };
struct FrameFree { void operator() (AVFrame* f) const { av_frame_free (&f); } };
struct ResamplerFree { void operator() (SwrContext* s) const { swr_free (&s); } };
struct IoFree
{
    void operator() (AVIOContext* io) const
    {
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
};

/** Decodes the start of a stream: up to the frames asked for, as interleaved floats. The first
    decoded frame sets the rate and channels (an AAC stream's header may name its core rate only);
    every later one must match. */
class FfmpegDecoding
{
public:
    FfmpegDecoding (juce::InputStream& stream, FfmpegContainer kind, double maxSeconds)
        : input (&stream), container (kind)
    {
        setUpOnce();
        problem = openAndDecode (maxSeconds);
    }

    juce::String name() const { return nameOf (container, codecId); }

    juce::String problem;
    std::vector<float> decoded;
    unsigned int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;

private:
    juce::String openAndDecode (double maxSeconds)
    {
        const auto streamLength = input->getTotalLength();
        const bool looksRight = startsLike (*input, container);
        if (looksRight && (container == FfmpegContainer::ogg ? ! oggEndsWhole (*input) : boxesRunPastTheEnd (*input, container)))
            return "the file is cut short";

        constexpr int ioBufferBytes = 32768;
        auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));
        if (ioBuffer == nullptr)
            return "it cannot be decoded";
        io.reset (avio_alloc_context (ioBuffer, ioBufferBytes, 0, input, readFromStream, nullptr, seekInStream));
        if (io == nullptr)
        {
            av_free (ioBuffer);
            return "it cannot be decoded";
        }

        auto* context = avformat_alloc_context();
        if (context == nullptr)
            return "it cannot be decoded";
        context->pb = io.get();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->io_open = refuseToOpen;
        context->format_whitelist = av_strdup (demuxerNames);
        context->codec_whitelist = av_strdup (decoderNames);
        context->protocol_whitelist = av_strdup ("none");
        context->max_streams = 16;
        // The demuxer is the one the content named, never a guess among all of FFmpeg's.
        if (avformat_open_input (&context, nullptr, av_find_input_format (demuxerOf (container)), nullptr) < 0)
            return "it is not a sound file this instrument reads";   // FFmpeg freed the context
        format.reset (context);
        const auto dataStart = avio_tell (io.get());

        int index = -1;
        for (unsigned int i = 0; i < format->nb_streams; ++i)
        {
            auto* s = format->streams[i];
            const bool audio = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
            if (audio && index < 0)
                index = (int) i;
            else
                s->discard = AVDISCARD_ALL;
        }
        if (index < 0)
            return "it holds no sound";
        auto* stream = format->streams[index];
        const auto* parameters = stream->codecpar;
        codecId = parameters->codec_id;
        if (! isReadCodec (codecId))
            return "its sound is coded as " + describeCodec (codecId) + ", which this instrument does not read";

        // What the header says before anything is decoded: a file that lies about its channels
        // or rate is refused with the usual reasons, after this reader returns.
        numChannels = (unsigned int) std::max (0, parameters->ch_layout.nb_channels);
        sampleRate = parameters->sample_rate;
        if (! shapeIsReadable (numChannels, sampleRate))
            return placeholder();

        if (! sampleDataFits (*stream, dataStart, streamLength))
            return "the file is cut short";

        const auto* codec = avcodec_find_decoder (codecId);
        decoder.reset (avcodec_alloc_context3 (codec));
        if (codec == nullptr || decoder == nullptr || avcodec_parameters_to_context (decoder.get(), parameters) < 0)
            return "its sound is coded as " + describeCodec (codecId) + ", which this instrument does not read";
        decoder->thread_count = 1;   // no threads of its own
        decoder->pkt_timebase = stream->time_base;
        decoder->codec_whitelist = av_strdup (decoderNames);
        if (avcodec_open2 (decoder.get(), codec, nullptr) < 0)
            return "its sound data cannot be decoded";

        return decodeStart (index, maxSeconds);
    }

    static bool shapeIsReadable (unsigned int channels, double rate)
    {
        return channels >= 1 && channels <= 64 && std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6;
    }

    /** Leaves the header's channel count and rate for the caller's checks to refuse by name. */
    juce::String placeholder()
    {
        lengthInSamples = 1;
        decoded.assign (std::clamp (numChannels, 1u, 1u << 16), 0.0f);   // never read: the checks refuse it first
        return {};
    }

    /** The packets the tables list must lie inside the file: a file whose sample data was cut
        off would otherwise play its start and stop without a word. */
    bool sampleDataFits (AVStream& stream, int64_t dataStart, juce::int64 streamLength) const
    {
        if (streamLength < 0)
            return true;
        if (const int entries = avformat_index_get_entries_count (&stream); entries > 0)
        {
            juce::int64 end = 0;
            for (int i = 0; i < entries; ++i)
                if (const auto* e = avformat_index_get_entry (&stream, i))
                    end = std::max<juce::int64> (end, e->pos + e->size);
            return end <= streamLength;
        }
        // Plain samples without a table (CAF): the stated length of them must be there.
        const int bits = av_get_bits_per_sample (stream.codecpar->codec_id);
        if (bits > 0 && stream.duration > 0 && stream.duration != AV_NOPTS_VALUE && dataStart >= 0)
            return dataStart + stream.duration * (juce::int64) numChannels * (bits / 8) <= streamLength;
        return true;
    }

    juce::String decodeStart (int index, double maxSeconds)
    {
        std::unique_ptr<AVPacket, PacketFree> packet (av_packet_alloc());
        frame.reset (av_frame_alloc());
        if (packet == nullptr || frame == nullptr)
            return "it cannot be decoded";
        const auto* stream = format->streams[index];
        this->maxSeconds = maxSeconds;

        bool ended = false;
        while (! full() && problemSoFar.isEmpty())
        {
            const int status = av_read_frame (format.get(), packet.get());
            if (status < 0)
            {
                ended = true;
                avcodec_send_packet (decoder.get(), nullptr);   // what the decoder still holds
                receiveFrames();
                break;
            }
            if (packet->stream_index == index)
            {
                const int sent = avcodec_send_packet (decoder.get(), packet.get());
                if (sent < 0 && sent != AVERROR (EAGAIN))
                    damaged = true;
                else
                    receiveFrames();
            }
            av_packet_unref (packet.get());
            if (damaged)
                break;
        }
        if (problemSoFar.isNotEmpty())
            return problemSoFar;
        if (outOfShape)
            return placeholder();
        if (frames == 0)
            return damaged ? "its sound data cannot be decoded" : "it holds no sample data";

        // What the header promises of the part asked for, at the decoded rate; a little may go
        // to the codec's own delay and padding.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && stream->time_base.num > 0)
        {
            const auto declared = av_rescale_q (stream->duration, stream->time_base, AVRational { 1, (int) sampleRate });
            const auto promised = std::min<juce::int64> (wanted, declared);
            const auto slack = (juce::int64) std::max (4096.0, sampleRate * 0.05);
            if (frames + slack < promised)
                return damaged || ! ended ? "its sound data is damaged" : "the file is cut short";
            // The encoder's padding after the last sample (AAC pads its last frame) is not sound.
            if (declared > 0 && frames > declared)
                frames = declared;
        }
        lengthInSamples = frames;
        decoded.resize ((size_t) frames * numChannels);
        return {};
    }

    bool full() const noexcept { return wanted > 0 && frames >= wanted; }

    void receiveFrames()
    {
        while (! full() && problemSoFar.isEmpty() && ! outOfShape)
        {
            const int status = avcodec_receive_frame (decoder.get(), frame.get());
            if (status == AVERROR (EAGAIN) || status == AVERROR_EOF)
                return;
            if (status < 0)
            {
                damaged = true;
                return;
            }
            take (*frame);
            av_frame_unref (frame.get());
        }
    }

    void take (const AVFrame& f)
    {
        const auto channels = (unsigned int) std::max (0, f.ch_layout.nb_channels);
        if (frames == 0 && wanted == 0)
        {
            numChannels = channels;
            sampleRate = f.sample_rate;
            if (! shapeIsReadable (numChannels, sampleRate))
            {
                outOfShape = true;
                return;
            }
            wanted = (juce::int64) std::max (1.0, std::ceil (sampleRate * maxSeconds));
        }
        else if (channels != numChannels || (double) f.sample_rate != sampleRate)
        {
            // A stream that changes shape part-way is not one sound.
            problemSoFar = "it changes its sample rate or channels part-way";
            return;
        }
        if (resampler == nullptr || f.format != resamplerFormat)
        {
            SwrContext* s = nullptr;
            // Only the sample format changes: same layout, same rate. (FFmpeg 5 takes the layouts
            // as non-const pointers, and only reads them.)
            auto* layout = const_cast<AVChannelLayout*> (&f.ch_layout);
            if (swr_alloc_set_opts2 (&s, layout, AV_SAMPLE_FMT_FLT, f.sample_rate, layout,
                                     (AVSampleFormat) f.format, f.sample_rate, 0, nullptr) < 0
                || swr_init (s) < 0)
            {
                swr_free (&s);
                problemSoFar = "its sound data cannot be converted";
                return;
            }
            resampler.reset (s);
            resamplerFormat = f.format;
        }
        const auto take = (int) std::min<juce::int64> (f.nb_samples, wanted - frames);
        if (take <= 0)
            return;
        decoded.resize ((size_t) (frames + take) * numChannels);
        auto* out = reinterpret_cast<uint8_t*> (decoded.data() + (size_t) frames * numChannels);
        const int converted = swr_convert (resampler.get(), &out, take, const_cast<const uint8_t**> (f.extended_data), take);
        if (converted < 0)
        {
            problemSoFar = "its sound data cannot be converted";
            return;
        }
        frames += converted;
    }

    juce::InputStream* input;
    FfmpegContainer container;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::unique_ptr<AVIOContext, IoFree> io;               // freed after the format context that uses it
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    int resamplerFormat = -1;
    double maxSeconds = 0.0;
    juce::int64 wanted = 0, frames = 0;
    bool damaged = false, outOfShape = false;
    juce::String problemSoFar;
};

class FfmpegAudioReader final : public DecodedStartReader
{
public:
    FfmpegAudioReader (juce::InputStream* stream, FfmpegDecoding&& done)
        : DecodedStartReader (stream, done.name())
    {
        sampleRate = done.sampleRate;
        numChannels = done.numChannels;
        lengthInSamples = done.lengthInSamples;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        decoded = std::move (done.decoded);
    }
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFfmpegAudioReader (juce::InputStream* stream, FfmpegContainer container,
                                                                  double maxSeconds, juce::String& problem)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    FfmpegDecoding decoding (*owned, container, maxSeconds);
    problem = decoding.problem;
    if (problem.isNotEmpty())
        return {};
    return std::make_unique<FfmpegAudioReader> (owned.release(), std::move (decoding));
}

std::optional<FfmpegContainer> ffmpegContainerOfContent (const juce::uint8* b, size_t size) noexcept
{
    auto is = [&] (size_t at, const char* text, size_t length) { return size >= at + length && std::memcmp (b + at, text, length) == 0; };
    if (is (4, "ftyp", 4))
        return FfmpegContainer::mpeg4;
    if (is (0, "caff", 4))
        return FfmpegContainer::caf;
    if (is (0, "OggS", 4) && size > 26 && is (27 + (size_t) b[26], "OpusHead", 8))
        return FfmpegContainer::ogg;
    return std::nullopt;
}

} // namespace veldrin::decoding
