#include "fuzz/SoundFuzzTarget.h"
#include "decoder/SoundFileReading.h"

#include <cstdlib>

namespace veldrin::fuzz
{

int readArbitrarySound (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Bits 0-2 and 5 of the first byte choose the extension the file seems to have.
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", "", ".aifc",
                                              ".caf", ".opus", ".mp4", ".oga", ".m4b", ".mov", ".aif", ".bwf" };
    const auto& extension = extensions[(data[0] & 7) | ((data[0] & 32) >> 2)];
    decoding::ReadLimits limits;
    limits.mixToMono = (data[0] & 8) == 0;
    // Short reads: the headers and the decoders' set-up are where files go wrong, and a long read
    // of noise at a huge rate only slows the sanitizers down.
    limits.maxSeconds = (data[0] & 16) == 0 ? 0.5 : 0.02;

    auto stream = std::make_unique<juce::MemoryInputStream> (data + 1, size - 1, false);
    const auto sound = decoding::readSound (std::move (stream), extension, limits);
    if (! sound.ok())
        return 0;

    const auto frames = sound.frames();
    const bool shapeOk = sound.channels.size() <= (limits.mixToMono ? 1u : 2u)
                      && frames > 0 && (double) frames <= sound.sampleRate * limits.maxSeconds
                      && sound.sampleRate >= decoding::minSampleRate && sound.sampleRate <= decoding::maxSampleRate;
    for (const auto& channel : sound.channels)
        if (channel.size() != frames)
            std::abort();
    if (! shapeOk)
        std::abort();
    return 0;
}

} // namespace veldrin::fuzz
