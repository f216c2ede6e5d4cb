#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veldrin::decoding
{

/** A reader for MPEG audio (layers I–III of MPEG-1, MPEG-2 and MPEG-2.5) through libmpg123,
    holding the first `maxSeconds` (its length says how much of them the file has). Takes ownership
    of the stream in every case; returns null if the stream is not MPEG audio. */
std::unique_ptr<juce::AudioFormatReader> createMpegAudioReader (juce::InputStream* stream, double maxSeconds);

/** True if the bytes start like an MPEG audio stream: an ID3v2 tag or a plausible frame header. */
bool looksLikeMpegAudio (const juce::uint8* bytes, size_t size) noexcept;

} // namespace veldrin::decoding
