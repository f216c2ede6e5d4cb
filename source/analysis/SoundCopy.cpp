#include "analysis/SoundCopy.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

std::vector<int16_t> sixteenBitCopy (const std::vector<float>& samples)
{
    // In double, and rounded: a quiet passage under a loud peak keeps its shape to the nearest
    // step instead of losing up to a whole step towards zero.
    double peak = 1.0e-6;
    for (float v : samples)
        peak = std::max (peak, (double) std::abs (v));
    const double scale = 0.9 * 32767.0 / peak;
    std::vector<int16_t> copy (samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        copy[i] = (int16_t) std::lround (std::clamp ((double) samples[i] * scale, -32767.0, 32767.0));
    return copy;
}

std::vector<float> samplesOfCopy (const std::vector<int16_t>& copy)
{
    std::vector<float> samples (copy.size());
    for (size_t i = 0; i < copy.size(); ++i)
        samples[i] = (float) copy[i] / 32767.0f;
    return samples;
}

} // namespace veldrin
