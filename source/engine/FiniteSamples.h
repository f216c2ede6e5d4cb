#pragma once

#include <cstddef>
#include <vector>

namespace veldrin
{

/** A peak this far above full scale is no longer a level but a broken file. */
constexpr float absurdPeak = 16.0f;

/** Makes samples from outside safe to analyse and play: every non-finite sample becomes 0, and a
    sound whose peak is absurdly far above full scale is brought down to a peak of 1. */
void cleanSamples (float* samples, std::size_t count);
inline void cleanSamples (std::vector<float>& samples) { cleanSamples (samples.data(), samples.size()); }

/** Replaces every non-finite sample by 0; returns whether there was one. */
bool zeroNonFinite (float* samples, int count) noexcept;

} // namespace veldrin
