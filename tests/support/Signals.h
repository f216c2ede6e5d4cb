#pragma once

// Measurements of rendered audio shared by the tests and the benchmarks: level, peak, pitch, onset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace veldrin::test
{

/** RMS of x[from, to). */
inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

/** Largest magnitude in x[from, to). */
inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    float largest = 0.0f;
    for (size_t i = from; i < to; ++i)
        largest = std::max (largest, std::abs (x[i]));
    return largest;
}

/** Frequency of a steady tone from its positive-going zero crossings, with sub-sample interpolation. */
inline double zeroCrossingFrequency (const std::vector<float>& x, double rate, size_t from = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** The first sample at or after `from` whose magnitude exceeds `threshold` (x.size() if none). */
inline size_t onset (const std::vector<float>& x, float threshold, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return x.size();
}

} // namespace veldrin::test
