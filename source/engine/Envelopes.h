#pragma once

#include <algorithm>
#include <cmath>

namespace veldrin
{

/** min(age / length, 1) for a positive length: the division only while the attack lasts. Once
    age reaches length the quotient rounds to at least 1, so the result is the same bit for bit. */
inline double attackFraction (double age, double length) noexcept
{
    return age >= length ? 1.0 : std::min (age / length, 1.0);
}

/** Per-sample decay of the "Pluck" envelope: a time constant from 5.5 s down to 75 ms; none at 0.02 or below. */
inline double pluckCoefficient (float pluck, double sampleRate)
{
    return pluck > 0.02f ? std::exp (-1.0 / (6.0 * std::pow (0.0125, (double) pluck) * sampleRate)) : 1.0;
}

/** The length of a release ramp in samples: the "Linger" time, at least `floorSeconds` and 200 samples. */
inline double releaseSamples (double sampleRate, float lingerSeconds, double floorSeconds)
{
    return std::max (200.0, sampleRate * std::max ((double) lingerSeconds, floorSeconds));
}

/** Puts a voice of either engine into its release ramp, unless it is already releasing; it is no
    longer held or sustained either way. */
template <typename Voice>
void beginRelease (Voice& v, double lengthInSamples)
{
    if (v.releasing)
        return;
    v.releasing = true;
    v.held = false;
    v.sustained = false;
    v.releaseCounter = 0;
    v.releaseLength = lengthInSamples;
}

/** One sample of a voice's release ramp: scales `e` by the squared ramp, and returns false once the
    ramp has run out (the voice ends at once). Voices not releasing pass unchanged. */
template <typename Voice>
bool releaseStep (Voice& v, double& e)
{
    if (! v.releasing)
        return true;
    const double r = 1.0 - v.releaseCounter / v.releaseLength;
    ++v.releaseCounter;
    if (r <= 0.0)
        return false;
    e *= r * r;
    return true;
}

} // namespace veldrin
