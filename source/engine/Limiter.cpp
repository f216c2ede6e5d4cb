/*
 * Limits a stereo pair with one shared gain, worked out from arriving samples but applied to
 * samples delayed by length, so the gain has time to fall before a peak comes out. For each
 * sample, process passes the louder channel to windowMaximum, moves the gain towards its target
 * and swaps the sample through the delay ring. Until prepare has run, process leaves its buffers
 * untouched.
 */
#include "engine/Limiter.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{
namespace
{
float finiteOrSilence (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

int Limiter::lookAheadFor (double rate)
{
    return std::max (8, (int) (0.0015 * rate));
}

void Limiter::prepare (double rate)
{
    length = lookAheadFor (rate);
    writePosition = 0;
    gain = 1.0f;
    // At 44100 Hz the look-ahead is 66 samples and this time constant about 22, so the gain covers
    // some 95 % of a drop in time.
    attack = (float) (1.0 - std::exp (-1.0 / (0.0005 * rate)));
    release = (float) (1.0 - std::exp (-1.0 / (0.12 * rate)));
    delayLeft.assign ((size_t) length, 0.0f);
    delayRight.assign ((size_t) length, 0.0f);
    // One slot more than the window, because the newest value is added before the expired one is
    // removed.
    queueValue.assign ((size_t) length + 1, 0.0f);
    queueTime.assign ((size_t) length + 1, 0);
    queueHead = queueSize = 0;
    time = 0;
}

float Limiter::windowMaximum (float newest) noexcept
{
    // Values are kept in falling order; the oldest (the front) is the maximum of the last K.
    const int capacity = (int) queueValue.size();
    // Head and size are each below the capacity, so one subtraction wraps their sum (no division).
    auto wrap = [capacity] (int i) { return i >= capacity ? i - capacity : i; };
    // An older value no greater than the newest leaves the window first and can never be the
    // maximum again: adding 0.4 to 0.5, 0.3 leaves 0.5, 0.4.
    while (queueSize > 0)
    {
        const int back = wrap (queueHead + queueSize - 1);
        if (queueValue[(size_t) back] > newest)
            break;
        --queueSize;
    }
    const int slot = wrap (queueHead + queueSize);
    queueValue[(size_t) slot] = newest;
    queueTime[(size_t) slot] = time;
    ++queueSize;
    // Needs no test for an empty queue: the entry just added carries the current time and cannot
    // expire here.
    while (queueTime[(size_t) queueHead] <= time - length)
    {
        queueHead = wrap (queueHead + 1);
        --queueSize;
    }
    ++time;
    return queueValue[(size_t) queueHead];   // never below 0, like the zeros the window starts with
}

void Limiter::process (float* left, float* right, int numSamples) noexcept
{
    if (length <= 0)
        return;

    for (int n = 0; n < numSamples; ++n)
    {
        left[n] = finiteOrSilence (left[n]);
        right[n] = finiteOrSilence (right[n]);
        const int w = writePosition;
        const float peak = windowMaximum (std::max (std::abs (left[n]), std::abs (right[n])));
        const float target = peak > 0.9f ? 0.9f / peak : 1.0f;
        gain += (target - gain) * (gain > target ? attack : release);
        if (! std::isfinite (gain))
            gain = 1.0f;

        const float dl = delayLeft[(size_t) w], dr = delayRight[(size_t) w];
        delayLeft[(size_t) w] = left[n];
        delayRight[(size_t) w] = right[n];
        writePosition = w + 1 == length ? 0 : w + 1;

        // The clamp catches what the smoothed gain has not yet reached.
        left[n] = std::clamp (dl * gain, -1.0f, 1.0f);
        right[n] = std::clamp (dr * gain, -1.0f, 1.0f);
    }
}

} // namespace veldrin
