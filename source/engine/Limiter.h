#pragma once

#include <vector>

namespace veldrin
{

/** Look-ahead peak limiter: delays the signal by K samples and lowers the gain as soon as a peak
    enters the window, so every output sample stays within ±1. Memory is allocated in prepare only. */
class Limiter
{
public:
    static int lookAheadFor (double sampleRate);

    void prepare (double sampleRate);
    int lookAhead() const noexcept { return length; }
    float currentGain() const noexcept { return gain; }

    /** Every output sample is finite and within ±1, whatever comes in: a non-finite input sample
        counts as silence. */
    void process (float* left, float* right, int numSamples) noexcept;

private:
    int length = 0;
    int writePosition = 0;
    float gain = 1.0f;
    float attack = 0.0f, release = 0.0f;
    std::vector<float> delayLeft, delayRight;

    // The window's maximum, kept exactly by a monotonic queue instead of a scan per sample.
    std::vector<float> queueValue;
    std::vector<long long> queueTime;
    int queueHead = 0, queueSize = 0;
    long long time = 0;
    float windowMaximum (float newest) noexcept;
};

} // namespace veldrin
