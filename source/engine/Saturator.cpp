/*
 * Saturates a stereo block at twice the host rate and then corrects its loudness. process cuts the
 * block into pieces the oversampler can hold; processPiece measures the energy before and after
 * the shaping and steers a gain by their ratio. The filter states and that gain run on from piece
 * to piece, and are cleared by reset or by a drive close to zero. Before prepare, process does
 * nothing.
 */
#include "engine/Saturator.h"

namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int blockSize)
{
    // Two channels and one doubling stage, with the high-quality filters and without padding the
    // delay to a whole number of samples.
    auto o = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    o->initProcessing ((size_t) blockSize);
    return o;
}

/** The oversampling round trip's delay as measured on a smooth low-frequency click. JUCE's own
    figure for the polyphase IIR filters leaves out one sample at the doubled rate, which would make
    the reported latency a sample short of what a host measures. */
float measuredRoundTripDelay()
{
    constexpr int length = 4096, at = 1000, width = 200;
    auto o = makeOversampler (length);
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    for (int i = 0; i < width; ++i)
        left[(size_t) (at + i)] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / width));
    float* channels[] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) length);
    o->processSamplesUp (block);
    o->processSamplesDown (block);

    // Weighting each position by its sample value gives the output's centre of mass, which can lie
    // between two samples where a peak position could not.
    double weighted = 0.0, total = 0.0;
    for (int i = 0; i < length; ++i)
    {
        weighted += (double) i * left[(size_t) i];
        total += left[(size_t) i];
    }
    return (float) (weighted / total - (at + (width - 1) / 2.0));
}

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
    preparedSize = std::max (maximumBlockSize, 4096);
    oversampler = makeOversampler (preparedSize);
    gain = 1.0f;
}

void Saturator::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();
    gain = 1.0f;
}

float Saturator::latencyInSamples() const
{
    // The static runs the measurement on the first call and keeps the result for all instances.
    // That first call allocates, so it does not belong in the audio callback.
    static const float delay = measuredRoundTripDelay();   // the same at every sample rate
    return oversampler != nullptr ? delay : 0.0f;
}

void Saturator::process (float* left, float* right, int numSamples, float drive)
{
    if (oversampler == nullptr || numSamples <= 0)
        return;
    // Clearing the filters here means that a later rise in drive starts from silence, not from the
    // remains of older audio.
    if (drive <= 0.003f)
    {
        oversampler->reset();
        gain = 1.0f;
        return;
    }

    for (int done = 0; done < numSamples; done += preparedSize)
        processPiece (left + done, right + done, std::min (preparedSize, numSamples - done), drive);
}

void Saturator::processPiece (float* left, float* right, int numSamples, float drive)
{
    const double energyIn = energy (left, right, numSamples);

    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);

    // Drive 0.5 gives k = 4, a fully saturated mix and a makeUp of 0.7, so a full-scale sample
    // comes out near 0.7. Below 0.25 the clean signal is still blended in: drive 0.1 gives a mix
    // of 0.4.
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
    // Near silence the ratio means nothing and could divide by zero, so the gain keeps its value.
    if (energyIn > 1.0e-12 && energyOut > 1.0e-12)
    {
        // The square root turns an energy ratio into an amplitude: four times the energy asks for
        // 0.5, and a gain of 1 moves a quarter of the way, to 0.875.
        const float target = (float) juce::jlimit (0.1, 4.0, std::sqrt (energyIn / energyOut));
        gain += (target - gain) * 0.25f;
        juce::FloatVectorOperations::multiply (left, gain, numSamples);
        juce::FloatVectorOperations::multiply (right, gain, numSamples);
    }
}
