#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veldrin::decoding
{

/** A reader for 64-bit floating-point sound files, which the framework's WAV and AIFF readers
    refuse: WAV (plain or extensible) and AIFF-C with "fl64" data. Takes the stream only when it
    holds such a sound; otherwise returns null and leaves the stream where it was. */
std::unique_ptr<juce::AudioFormatReader> createWideFloatReader (std::unique_ptr<juce::InputStream>& stream);

} // namespace veldrin::decoding
