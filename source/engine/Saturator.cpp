#include "engine/Saturator.h"

namespace
{
double energy (const float* left, const float* right, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
    return sum;
}
} // namespace

void Saturator::prepare (int maximumBlockSize)
{
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) std::max (maximumBlockSize, 4096));
    gain = 1.0f;
}

float Saturator::latencyInSamples() const
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void Saturator::process (float* left, float* right, int numSamples, float drive)
{
    if (oversampler == nullptr || numSamples <= 0)
        return;
    if (drive <= 0.003f)
    {
        oversampler->reset();
        gain = 1.0f;
        return;
    }

    const double energyIn = energy (left, right, numSamples);

    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);

    const float k = 1.0f + 12.0f * drive * drive;
    const float mix = std::min (4.0f * drive, 1.0f);
    const float makeUp = (1.5f * k + 1.0f) / (2.5f * k);
    for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
    {
        auto* x = up.getChannelPointer (ch);
        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            const float y = std::tanh (2.5f * k * x[i]) * makeUp;
            x[i] += (y - x[i]) * mix;
        }
    }
    oversampler->processSamplesDown (block);

    const double energyOut = energy (left, right, numSamples);
    if (energyIn > 1.0e-12 && energyOut > 1.0e-12)
    {
        const float target = (float) juce::jlimit (0.1, 4.0, std::sqrt (energyIn / energyOut));
        gain += (target - gain) * 0.25f;
        juce::FloatVectorOperations::multiply (left, gain, numSamples);
        juce::FloatVectorOperations::multiply (right, gain, numSamples);
    }
}
