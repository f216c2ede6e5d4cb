#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veldrin::decoding
{

/** A reader for FLAC through libFLAC, holding the first `maxSeconds` of the stream. Unlike the
    framework's reader, which fills whatever it cannot decode with silence, it knows how many
    samples the frames really gave: a stream that holds fewer than its header promises (no frames
    at all, or cut off) is refused with `problem` set. Takes ownership of the stream in every case;
    returns null if the stream is not FLAC or is refused. */
std::unique_ptr<juce::AudioFormatReader> createFlacReader (juce::InputStream* stream, double maxSeconds, juce::String& problem);

} // namespace veldrin::decoding
