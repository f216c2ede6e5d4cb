#pragma once

#include "engine/Limiter.h"
#include "engine/Saturator.h"
#include "engine/SpaceReverb.h"

namespace veldrin
{

/** Turns the synth and world buses into the plug-in's output: world low-pass, tilt and world
    amount, level, a saturator per bus, the sum, the space reverb, a gain of 2 and the limiter. */
class OutputStage
{
public:
    /** Per-block parameter snapshot. */
    struct Settings
    {
        float tilt = 0.0f, world = 0.5f, space = 0.5f, depth = 0.5f;
        float levelDb = -6.0f, cutoffWorld = 3000.0f, drive = 0.0f, driveWorld = 0.0f;
    };

    /** Allocates every buffer; resets the filter states. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Latency the host must compensate: the synth saturator's oversampling plus the look-ahead. */
    int latencySamples() const;

    /** Sets the tilt and world-amount targets for this block (before its events). */
    void setTargets (const Settings& settings);

    /** Which engine bus carried a non-finite sample into the last block (it was taken as silence). */
    struct BrokenInput { bool synth = false, world = false; };

    /** Processes one block: the four buses are changed in place, the result goes to outLeft/outRight,
        every sample finite and within ±1. A stage whose own state turns non-finite starts afresh. */
    BrokenInput process (float* synthLeft, float* synthRight, float* worldLeft, float* worldRight,
                         float* outLeft, float* outRight, int numSamples);

    SpaceReverb reverb;
    Limiter limiter;
    Saturator synthSaturator, worldSaturator;

    // Mix state
    float synthTiltGain = 1.0f, worldTiltGain = 1.0f;
    float worldLowLeft = 0.0f, worldLowRight = 0.0f;
    float worldLowCoefficient = 0.3f;
    float synthTiltTarget = 1.0f, worldTiltTarget = 1.0f;
    float synthAmount = 1.6f * 0.70710677f, worldAmount = 0.55f * 0.70710677f;

private:
    void filterWorld (float* left, float* right, int numSamples);

    Settings settings;
    double sampleRate = 44100.0;
};

} // namespace veldrin
