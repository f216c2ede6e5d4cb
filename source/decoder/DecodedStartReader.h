#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace veldrin::decoding
{

/** A reader whose subclass decodes the start of its stream once, when it opens, into `decoded`
    (interleaved float frames, `lengthInSamples` of them); reading then copies from there, with
    silence outside it. */
class DecodedStartReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;
            const auto source = (size_t) std::min (ch, (int) numChannels - 1);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto frame = startSampleInFile + i;
                dest[i] = frame >= 0 && frame < lengthInSamples ? decoded[(size_t) frame * numChannels + source] : 0.0f;
            }
        }
        return true;
    }

protected:
    std::vector<float> decoded;   // interleaved frames from the start
};

} // namespace veldrin::decoding
