/*
 * Repairs sample buffers in place, either replacing NaN and infinity alone or also scaling down an
 * absurdly high peak.
 */
#include "engine/FiniteSamples.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

void cleanSamples (float* samples, std::size_t count)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
        // Taken after the repair, so the peak stays finite and the division below cannot spread
        // NaN.
        peak = std::max (peak, std::abs (samples[i]));
    }
    if (peak > absurdPeak)
        for (std::size_t i = 0; i < count; ++i)
            samples[i] /= peak;
}

bool zeroNonFinite (float* samples, int count) noexcept
{
    bool found = false;
    for (int i = 0; i < count; ++i)
    {
        if (! std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            found = true;
        }
    }
    return found;
}

} // namespace veldrin
