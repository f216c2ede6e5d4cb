/*
 * Removes offset from a sound in place, subtracting its mean and then running one recursive filter
 * over it in both directions, with the filter's memory starting from zero on each pass.
 */
#include "analysis/DcOffset.h"

#include <cmath>
#include <numeric>

namespace veldrin
{
namespace
{
/** y[n] = x[n] - x[n-1] + r y[n-1], in double: at high rates r is within 1e-5 of 1. */
template <typename Index>
void highPass (std::vector<float>& s, double r, Index first, Index last, Index step)
{
    double previousIn = 0.0, previousOut = 0.0;
    for (Index i = first; i != last; i += step)
    {
        const double x = s[(size_t) i];
        previousOut = x - previousIn + r * previousOut;
        previousIn = x;
        s[(size_t) i] = (float) previousOut;
    }
}
} // namespace

void removeDcOffset (std::vector<float>& samples, double sampleRate)
{
    // Written as a negation so that a NaN rate is turned away too.
    if (samples.empty() || ! (sampleRate > 0.0))
        return;
    const double mean = std::accumulate (samples.begin(), samples.end(), 0.0) / (double) samples.size();
    for (auto& s : samples)
        s = (float) (s - mean);

    // At 48 kHz this gives about 0.99961.
    const double r = std::exp (-2.0 * 3.14159265358979323846 * dcCornerHz / sampleRate);
    // Signed, because the backward pass ends at index -1.
    const auto n = (long long) samples.size();
    highPass<long long> (samples, r, 0, n, 1);
    highPass<long long> (samples, r, n - 1, -1, -1);
}

} // namespace veldrin
