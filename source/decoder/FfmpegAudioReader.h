#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace veldrin::decoding
{

/** The containers read through FFmpeg: MPEG-4 (.m4a, .mp4), Core Audio Format (.caf) and Ogg
    (for Opus; Ogg Vorbis keeps the framework's reader). */
enum class FfmpegContainer { mpeg4, caf, ogg };

/** A reader for AAC, ALAC, Opus and PCM in one of those containers through FFmpeg's libraries,
    holding the first `maxSeconds`. FFmpeg reads only from `stream` (it opens no file, device or
    address of its own) and only the one demuxer and the decoders named here. Takes ownership of
    the stream in every case; returns null with the reason in `problem` when it cannot read it. */
std::unique_ptr<juce::AudioFormatReader> createFfmpegAudioReader (juce::InputStream* stream, FfmpegContainer container,
                                                                  double maxSeconds, juce::String& problem);

/** The container the bytes start like, if one of those: an MPEG-4 "ftyp" box, a CAF header, or
    an Ogg page whose first packet is an Opus header. */
std::optional<FfmpegContainer> ffmpegContainerOfContent (const juce::uint8* bytes, size_t size) noexcept;

} // namespace veldrin::decoding
