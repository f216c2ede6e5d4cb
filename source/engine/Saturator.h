#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

/** The "Drive" stage: oversampled tanh saturation whose output loudness is matched to its input
    block by block, so drive changes the colour and not the level. */
class Saturator
{
public:
    /** Allocates the oversampler for blocks of up to max(maximumBlockSize, 4096) samples. */
    void prepare (int maximumBlockSize);

    /** Latency of the oversampling filters, in samples at the host rate. */
    float latencyInSamples() const;

    /** Processes in place. Blocks longer than prepared are taken in prepared-size pieces. */
    void process (float* left, float* right, int numSamples, float drive);

    float makeUpGain() const noexcept { return gain; }

    /** Forgets the filter states and the make-up gain (no allocation). */
    void reset();

private:
    void processPiece (float* left, float* right, int numSamples, float drive);

    int preparedSize = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float gain = 1.0f;
};
