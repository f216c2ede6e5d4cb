/*
 * Turns a note request into a sounding voice and mixes active voices into a stereo pair. Starting
 * a voice computes its phases, per-sample steps and decay factors from the note, velocity and
 * current sample rate, so the rate must be set before the first note. Rendering carries each
 * active voice through oscillators, optional layer, envelope, clipper, low-pass filter, gain and
 * pan, and frees it when its pluck envelope fades out or its release finishes. Releasing a voice
 * only begins that ramp, so rendering must go on for it to end. Two smoothed gains, for held and
 * pulse voices, are shared across voices.
 */
#include "engine/Synth.h"
#include "engine/Envelopes.h"
#include "engine/VoicePool.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Layer partial banks: bell, glass, wood; four partials each.
constexpr double bankRatio[3][4] = { { 1, 2.76, 5.4, 8.93 }, { 2, 3, 4.02, 6.05 }, { 1, 3.9, 9.2, 12 } };
constexpr double bankAmp[3][4]   = { { 1, 0.55, 0.35, 0.2 }, { 0.7, 0.5, 0.3, 0.2 }, { 1, 0.45, 0.2, 0.1 } };
// Time constants in seconds at note 60. `start` stretches them for lower notes and shortens them
// for higher ones, with a floor of 0.02: the last wood partial at note 100 would get 0.04 / e ≈
// 0.015 and so takes 0.02.
constexpr double bankSecs[3][4]  = { { 3, 1.8, 1, 0.5 }, { 1.6, 1.2, 0.9, 0.6 }, { 0.5, 0.12, 0.06, 0.04 } };

/** PolyBLEP residual for a phase t in cycles and an increment d. */
inline double blep (double t, double d) noexcept
{
    // Just after the wrap the residual climbs from −1 to 0 over one increment; just before the
    // wrap it climbs from 0 to 1. Subtracted from the saw, it brings both sides of the jump to 0
    // at the wrap.
    if (t < d)
    {
        const double x = t / d;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - d)
    {
        const double x = (t - 1.0) / d;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

// `phase` and `inc` are in cycles. The sine and triangle have no jump, so they ignore `inc`.
inline double oscillator (int wave, double phase, double inc) noexcept
{
    switch (wave)
    {
        case 0:  return std::sin (twoPi * phase);
        case 1:  return 4.0 * std::abs (phase - 0.5) - 1.0;
        case 2:  return 2.0 * phase - 1.0 - blep (phase, inc);
        default:
        {
            // The square falls at half a cycle. Shifting by 0.5 moves that edge to 0, where `blep`
            // can smooth it: at phase 0.5 the result is −1 + 0 + 1 = 0, midway through the fall.
            double shifted = phase + 0.5;
            if (shifted >= 1.0) shifted -= 1.0;
            return (phase < 0.5 ? 1.0 : -1.0) + blep (phase, inc) - blep (shifted, inc);
        }
    }
}

constexpr double waveGain[4] = { 1.0, 1.0, 0.95, 0.6 };

/** Samples of one voice taken through each stage together (a small array on the stack). */
constexpr int clipRun = 128;

/** tanh by a [7/6] Padé approximant: within 1e-6 of tanh up to |x| = 3 (a voice stays under 1),
    within 1e-4 up to the clamp at 5; several times cheaper than the library call. */
inline float softClip (float x) noexcept
{
    x = std::clamp (x, -5.0f, 5.0f);
    const float x2 = x * x;
    const float numerator = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
    const float denominator = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2));
    // The quotient slightly passes 1 near the input limit (about 1.00001 at x = 5), so the result
    // needs its own clamp.
    return std::clamp (numerator / denominator, -1.0f, 1.0f);
}

// Subtracts one turn at most, so the step added before the call must stay below 2π.
inline void wrapRadians (double& phase) noexcept
{
    if (phase > twoPi) phase -= twoPi;
}
} // namespace

Synth::Synth() = default;

float Synth::filterTarget (const Voice& v) const
{
    // Velocity scales the cutoff from 0.55 to 1.45 times. With a cutoff of 3000, velocity 0.5 and
    // a 44100 Hz rate, this gives 3000 Hz and a coefficient of about 0.35.
    const double hz = std::min (0.45 * sampleRate, (double) settings.cutoff * (0.9 * v.velocity + 0.55));
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}

Synth::Voice& Synth::start (int note, float velocity, double gateSeconds, float panOffset,
                            double gatedReleaseSeconds, int rootKey, int harmonySlot)
{
    Voice& v = pickVoice (voices);
    // Clears whatever a reused voice held. The fields not set below, such as `age`, `releasing`
    // and `sustained`, depend on this reset.
    v = Voice {};
    const double sr = sampleRate;
    v.active = true;
    v.held = gateSeconds < 0;
    v.gated = gateSeconds >= 0;
    v.note = note;
    v.rootKey = rootKey >= 0 ? rootKey : note;
    v.harmonySlot = harmonySlot;
    v.order = ++startCounter;
    v.velocity = velocity;
    v.panOffset = panOffset;
    v.gate = gateSeconds;
    // Stored in samples, whereas `gate` stays in seconds until `renderVoices` converts it.
    v.gatedRelease = gatedReleaseSeconds * sr;
    v.frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    // Phases seeded from the note and start order, so renders repeat exactly.
    const uint32_t g = (uint32_t) note * 40503u;
    // A value from 0 to 6.27 radians in steps of 0.01: note 60 gives 2430180 % 628 = 448, hence
    // 4.48. It depends on the note alone, while the pan phase below also mixes in the start order,
    // so a repeated note begins elsewhere in its pan sweep.
    const double h = (double) (g % 628u) / 100.0;
    v.phaseA = h;
    v.phaseB = h + 1.7;
    v.panPhase = (double) ((v.order * 977u + (uint32_t) note * 2654435761u) % 628u) / 100.0;
    v.tinePhase = h;
    const double tineStep = twoPi * v.frequency / sr;
    v.tineRotor.set (h, tineStep);
    v.tineClankRotor.set (14.0 * h, 14.0 * tineStep);
    v.panRotor.set (v.panPhase, twoPi * 0.35 / sr);
    v.tremoloRotor.set (1.3, twoPi * 4.3 / sr);

    const double vel = velocity;
    v.tineAmp = 1.0;
    v.tineIndex = 1.5 * vel + 0.5;
    v.tineClank = 1.0;
    // A factor of exp (−1 / (T × rate)) leaves 1/e after T seconds. Here T is 5.4 s at note 48 and
    // about 2.6 s at note 78.
    v.tineAmpDecay = std::exp (-1.0 / ((4.5 * std::exp ((48 - note) / 30.0) + 0.9) * sr));
    v.tineIndexDecay = std::exp (-1.0 / (0.45 * sr));
    v.tineClankDecay = std::exp (-1.0 / (0.05 * sr));

    for (int b = 0; b < 3; ++b)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto& p = v.partials[(size_t) (b * 4 + k)];
            p.phase = k == 0 ? h : (double) ((g + 977u * (uint32_t) k) % 628u) / 100.0;
            // The snapped ratio sets the pitch and also decides the mute at the end of the loop: a
            // partial above 0.45 of the sample rate gets amplitude 0, since it would come close to
            // folding back as an alias.
            const double snapped = snapRatio (note, bankRatio[b][k]);
            p.increment = snapped * twoPi * v.frequency / sr;
            // Upper partials lose more at low velocity than the first one does: at velocity 0 the
            // first keeps 0.6 of its amplitude, the others 0.3, so soft notes sound darker.
            p.amplitude = bankAmp[b][k] * (0.4 * vel + 0.6);
            if (k >= 1)
                p.amplitude *= 0.5 * vel + 0.5;
            p.envelope = 1.0;
            p.decay = std::exp (-1.0 / (std::max (bankSecs[b][k] * std::exp ((60 - note) / 40.0), 0.02) * sr));
            p.rotor.set (p.phase, p.increment);
            if (snapped * v.frequency > 0.45 * sr)
                p.amplitude = 0.0;
        }
    }

    v.attackLength = std::max ((double) settings.attack * sr, 4.0);
    v.pluckEnvelope = 1.0;
    v.releaseCounter = 0;
    // Begins at the target, so a new note does not glide up from a closed filter.
    v.filterCoefficient = filterTarget (v);
    v.filterState = 0.0f;
    return v;
}

double Synth::releaseLengthFor (const Voice& v) const
{
    // A gated voice keeps the length given at its start; other voices read the release setting
    // when the release begins, so a change made while a note is held still applies to it.
    if (v.gated)
        return v.gatedRelease;
    return releaseSamples (sampleRate, settings.release, minimumReleaseSeconds);
}

void Synth::release (Voice& v) const
{
    beginRelease (v, releaseLengthFor (v));
}

void Synth::allOff (bool hard)
{
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        if (hard)
        {
            v.active = false;
            v.level = 0.0f;
        }
        else
        {
            release (v);
        }
    }
    // Zeroing the count is enough to forget the held-key list; its old entries stay in the array
    // beyond the count.
    pedalDown = false;
    keyDown.fill (false);
    keySustained.fill (false);
    heldCount = 0;
}

void Synth::renderVoices (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    const double sr = sampleRate;
    const int w = std::clamp (settings.wave, 0, 3);
    const bool pulseOn = settings.pulseAmount > 0.001f;
    // At a mix of 0.5 both targets are 1; moving away from it lowers one side only, so 0.75 gives
    // held 0.5 and pulse 1.
    const float heldTarget = pulseOn ? std::min (1.0f, 2.0f * (1.0f - settings.pulseMix)) : 1.0f;
    const float pulseTarget = pulseOn ? std::min (1.0f, 2.0f * settings.pulseMix) : 1.0f;
    const double pluckCoeff = pluckCoefficient (settings.pluck, sr);
    const int layer = settings.layer;
    const bool layerOn = layer != 0 && settings.layerAmount > 0.001f;
    const double layerAmount = settings.layerAmount;
    const double baseMix = 1.0 - 0.45 * layerAmount;
    const double layerMix = layerAmount * 1.1;
    // Layers 2, 3 and 4 select banks 0, 1 and 2. Layers 0 and 1 clamp to bank 0, which keeps the
    // partial copies in range though those layers do not sound it.
    const int bank = std::clamp (layer - 2, 0, 2);

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // Covers 35% of the remaining distance per call, not per sample, so the glide's speed
        // depends on the block length.
        v.filterCoefficient += (filterTarget (v) - v.filterCoefficient) * 0.35f;
        double phaseA = v.phaseA / twoPi;
        double phaseB = v.phaseB / twoPi;
        const double dA = v.frequency * 0.999 / sr;
        const double dB = v.frequency * 1.001 / sr;
        // Every voice starts from the same block-start gains and ramps its own copies; the members
        // move once, after the voice loop.
        float gHeld = heldGain, gPulse = pulseGain;
        const bool isPulse = v.gate >= 0;
        const double vel = v.velocity;
        const double gateSamples = v.gate * sr;
        const double tineStep = twoPi * v.frequency / sr;
        const double panNote = 0.5 + 0.004 * (v.note - 60) + 0.3 * v.panOffset;
        bool ended = false;

        // The state the loop carries from sample to sample, in locals: the stores into the output
        // cannot touch them, so they stay in registers. Written back after the loop.
        const float filterCoefficient = v.filterCoefficient;
        float filterState = v.filterState;
        double pluckEnvelope = v.pluckEnvelope, age = v.age;
        Phasor panRotor = v.panRotor, tremoloRotor = v.tremoloRotor;
        // Only the selected bank advances. The others stand still, so changing the layer during a
        // note lets the new bank ring from where it last stopped.
        std::array<Partial, 4> partials;
        std::copy_n (v.partials.begin() + bank * 4, 4, partials.begin());

        // In runs: first the voice's signal before its clipper (everything that does not depend on
        // the filter), then the clipper over the whole run in one loop the compiler vectorises,
        // then the filter, gains and pan. The same arithmetic on the same values as sample by
        // sample, with the long per-sample chain cut into pieces the processor overlaps.
        for (int start = 0; start < numSamples && ! ended; start += clipRun)
        {
            const int count = std::min (clipRun, numSamples - start);
            // If the voice ends inside a run, the samples made before that point still pass
            // through the clipper, filter and pan.
            int valid = count;
            float clipped[clipRun];
            for (int k = 0; k < count; ++k)
            {
                double base = 0.5 * (oscillator (w, phaseA, dA) + oscillator (w, phaseB, dB)) * waveGain[w];
                phaseA += dA;
                if (phaseA >= 1.0) phaseA -= 1.0;
                phaseB += dB;
                if (phaseB >= 1.0) phaseB -= 1.0;

                double o = base;
                if (layerOn)
                {
                    double s = 0.0;
                    if (layer == 1)
                    {
                        const double sinTheta = v.tineRotor.sine();
                        const float fm = std::sin ((float) (v.tinePhase + v.tineIndex * sinTheta));
                        s = (0.9 * fm + vel * 0.06 * v.tineClank * v.tineClankRotor.sine()) * v.tineAmp;
                        v.tinePhase += tineStep;
                        // Keeping the phase small preserves precision in the cast to float above.
                        wrapRadians (v.tinePhase);
                        v.tineRotor.advance();
                        v.tineClankRotor.advance();
                        v.tineAmp *= v.tineAmpDecay;
                        // Decays towards 0.12 rather than 0, so some modulation remains: from 2.0
                        // at full velocity it reaches about 0.81 after 0.45 s.
                        v.tineIndex = v.tineIndex * v.tineIndexDecay + (1.0 - v.tineIndexDecay) * 0.12;
                        v.tineClank *= v.tineClankDecay;
                    }
                    else
                    {
                        for (auto& p : partials)
                        {
                            s += p.rotor.sine() * p.amplitude * p.envelope;
                            p.rotor.advance();
                            p.envelope *= p.decay;
                        }
                        s *= 0.45;
                    }
                    o = base * baseMix + s * layerMix;
                }

                double e = pluckEnvelope * attackFraction (age, v.attackLength);
                pluckEnvelope *= pluckCoeff;
                // About −68 dB. Ending here frees a voice that has faded out though its key may
                // still be down.
                if (pluckEnvelope < 0.0004)
                {
                    ended = true;
                    valid = k;
                    break;
                }

                // Tested before `releaseStep`, so the ramp starts on the very sample where the
                // gate runs out. Held voices have a negative gate and never enter here.
                if (v.gate > 0 && ! v.releasing && age >= gateSamples)
                    release (v);
                if (! releaseStep (v, e))
                {
                    ended = true;
                    valid = k;
                    break;
                }
                clipped[k] = (float) (0.3 * vel * o * e);
                age += 1.0;
            }
            for (int k = 0; k < valid; ++k)
                clipped[k] = softClip (clipped[k]);
            for (int k = 0; k < valid; ++k)
            {
                const int i = start + k;
                gHeld += (heldTarget - gHeld) * 0.002f;
                gPulse += (pulseTarget - gPulse) * 0.002f;

                const float y = clipped[k];
                filterState += (0.5f * y - filterState) * filterCoefficient;

                const double m = layer == 1 ? 1.0 + 0.1 * layerAmount * tremoloRotor.sine() : 1.0;
                // Advances for every layer, so the tremolo keeps its place if the layer changes
                // during the note.
                tremoloRotor.advance();
                const float sample = (float) (m * filterState) * (isPulse ? gPulse : gHeld);

                // The clamp keeps both square roots below real. Their squares sum to 1, so power
                // stays constant across the pan; the centre gives each side about 0.707.
                const double q = std::clamp (panNote + 0.2 * panRotor.sine(), 0.0, 1.0);
                left[i] += (float) std::sqrt (1.0 - q) * sample;
                right[i] += (float) std::sqrt (q) * sample;

                panRotor.advance();
            }
        }

        v.filterState = filterState;
        v.pluckEnvelope = pluckEnvelope;
        v.age = age;
        v.panRotor = panRotor;
        v.tremoloRotor = tremoloRotor;
        std::copy_n (partials.begin(), 4, v.partials.begin() + bank * 4);

        if (ended)
        {
            v.active = false;
            v.level = 0.0f;
            continue;
        }

        // Repeated rotation lets rounding errors build up in a rotor's length; correcting once per
        // call keeps that cost out of the sample loop.
        for (auto* rotor : { &v.tineRotor, &v.tineClankRotor, &v.panRotor, &v.tremoloRotor })
            rotor->normalise();
        for (auto& p : v.partials)
            p.rotor.normalise();

        v.phaseA = phaseA * twoPi;
        v.phaseB = phaseB * twoPi;
        const double releaseShape = v.releasing ? std::max (0.0, 1.0 - v.releaseCounter / v.releaseLength) : 1.0;
        v.level = (float) (releaseShape * vel * v.pluckEnvelope) * (isPulse ? gPulse : gHeld);
    }

    // The closed form of the per-sample smoothing, whose 0.002 step leaves 0.998 of the distance
    // each time: 512 samples leave about 36%. The gains therefore move on even when no voice
    // sounds or one ends early.
    const float decay = std::pow (0.998f, (float) numSamples);
    heldGain = decay * (heldGain - heldTarget) + heldTarget;
    pulseGain = decay * (pulseGain - pulseTarget) + pulseTarget;
}

} // namespace veldrin
