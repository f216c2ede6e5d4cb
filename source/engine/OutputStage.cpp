/*
 * Mixes two stereo buses into one finished block. setTargets turns the settings into gains and
 * gain targets, which process then applies between the world filter and the saturators, before the
 * sum, reverb and limiter. Filter state, tilt gains and each stage's memory carry over between
 * blocks, so prepare must come first. Samples are checked around the stages with feedback, because
 * one NaN kept in their state would spoil every later block.
 */
#include "engine/OutputStage.h"
#include "engine/FiniteSamples.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace veldrin
{

void OutputStage::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    worldLowLeft = worldLowRight = 0.0f;
    reverb.prepare (rate);
    synthSaturator.prepare (maximumBlockSize);
    worldSaturator.prepare (maximumBlockSize);
    limiter.prepare (rate);
}

int OutputStage::latencySamples() const
{
    return (int) std::lround (synthSaturator.latencyInSamples()) + Limiter::lookAheadFor (sampleRate);
}

void OutputStage::setTargets (const Settings& s)
{
    settings = s;
    // Tilt moves the buses in opposite directions: at 1 the synth goes to -9 dB (about 0.355) and
    // the world to +9 dB (about 2.82).
    synthTiltTarget = std::pow (10.0f, -9.0f * s.tilt / 20.0f);
    worldTiltTarget = std::pow (10.0f, 9.0f * s.tilt / 20.0f);
    // A quarter circle keeps the summed power of the two factors constant: at 0.5 both are 0.707,
    // giving 1.13 for the synth and 0.39 for the world.
    synthAmount = 1.6f * std::cos (s.world * 1.5707963f);
    worldAmount = 0.55f * std::sin (s.world * 1.5707963f);
}

void OutputStage::filterWorld (float* left, float* right, int n)
{
    // The cap keeps the cutoff below half the sample rate. A setting of 3000 gives 4200 Hz, and at
    // 44100 Hz a coefficient of about 0.45.
    const double fc = std::min (1.4 * settings.cutoffWorld, 0.45 * sampleRate);
    const float target = (float) (1.0 - std::exp (-6.283185307 * fc / sampleRate));
    for (int i = 0; i < n; ++i)
    {
        // Glides with a time constant of about 500 samples, so a moved cutoff does not click.
        worldLowCoefficient += 0.002f * (target - worldLowCoefficient);
        worldLowLeft += worldLowCoefficient * (left[i] - worldLowLeft);
        worldLowRight += worldLowCoefficient * (right[i] - worldLowRight);
        left[i] = worldLowLeft;
        right[i] = worldLowRight;
    }
    // One test after the loop is enough, since a non-finite state feeds back into itself and stays
    // non-finite.
    if (! std::isfinite (worldLowLeft) || ! std::isfinite (worldLowRight))
    {
        worldLowLeft = worldLowRight = 0.0f;
        zeroNonFinite (left, n);
        zeroNonFinite (right, n);
    }
}

OutputStage::BrokenInput OutputStage::process (float* sl, float* sr, float* wl, float* wr, float* left, float* right, int n)
{
    BrokenInput broken;
    // The single | matters: || would skip cleaning the right channel whenever the left had a bad
    // sample.
    broken.synth = zeroNonFinite (sl, n) | zeroNonFinite (sr, n);
    broken.world = zeroNonFinite (wl, n) | zeroNonFinite (wr, n);

    filterWorld (wl, wr, n);

    const float level = juce::Decibels::decibelsToGain (settings.levelDb);
    for (int i = 0; i < n; ++i)
    {
        synthTiltGain += 0.002f * (synthTiltTarget - synthTiltGain);
        worldTiltGain += 0.002f * (worldTiltTarget - worldTiltGain);
        const float synthGain = level * synthTiltGain * synthAmount;
        const float worldGain = level * worldTiltGain * worldAmount;
        sl[i] *= synthGain;
        sr[i] *= synthGain;
        wl[i] *= worldGain;
        wr[i] *= worldGain;
    }

    synthSaturator.process (sl, sr, n, settings.drive);
    if (zeroNonFinite (sl, n) | zeroNonFinite (sr, n))
        synthSaturator.reset();
    worldSaturator.process (wl, wr, n, settings.driveWorld);
    if (zeroNonFinite (wl, n) | zeroNonFinite (wr, n))
        worldSaturator.reset();

    for (int i = 0; i < n; ++i)
    {
        left[i] = sl[i] + wl[i];
        right[i] = sr[i] + wr[i];
    }

    // At "space" 0 the reverb is not run at all, so its tail waits, frozen, for "space" to return.
    if (settings.space > 0.001f)
    {
        // The sum of two finite samples can still overflow, and the reverb's feedback would hold
        // on to the result.
        zeroNonFinite (left, n);
        zeroNonFinite (right, n);
        reverb.process (left, right, n, settings.space, settings.depth);
        if (zeroNonFinite (left, n) | zeroNonFinite (right, n))
            reverb.clear();
    }

    juce::FloatVectorOperations::multiply (left, 2.0f, n);
    juce::FloatVectorOperations::multiply (right, 2.0f, n);
    limiter.process (left, right, n);
    return broken;
}

} // namespace veldrin
