/*
 * Measures the output stage and its reverb, limiter and saturator against numbers worked out from
 * their formulas, and compares the reverb and the limiter bit for bit with plainly written
 * references. Stage tests use prepareStage, which prepares first and then sets the targets, and
 * runStage, which feeds both buses and returns the left channel. State carries over between
 * process calls, so several tests run one object over many blocks and judge only the later output.
 * The stage's output lags its input by at least the limiter's look-ahead, so expected samples are
 * indexed from there.
 */
#include "ProcessorHarness.h"
#include "Signals.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using veldrin::Limiter;
using veldrin::OutputStage;
using veldrin::SpaceReverb;

namespace
{

/** Reverberation time from an impulse response by Schroeder backward integration, fitted from -5 to -25 dB. */
double schroederT60 (const std::vector<float>& ir, double rate)
{
    // Summing from the last sample back leaves in energy[i] all the energy from sample i to the
    // end. That curve never rises, so a threshold once crossed stays crossed. The response must
    // not be all zero, since its total is used as a divisor.
    std::vector<double> energy (ir.size());
    double sum = 0.0;
    for (size_t i = ir.size(); i-- > 0;)
    {
        sum += (double) ir[i] * ir[i];
        energy[i] = sum;
    }
    const double total = energy[0];
    // The value -1 marks a level that has not been reached. The response has to be long enough to
    // fall by 25 dB, or t25 would keep the -1 and spoil the result.
    double t5 = -1, t25 = -1;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total);
        if (t5 < 0 && db <= -5.0) t5 = (double) i / rate;
        if (t25 < 0 && db <= -25.0) { t25 = (double) i / rate; break; }
    }
    // For example, -5 dB at 0.1 s and -25 dB at 0.5 s give 0.4 × 3 = 1.2 s.
    return (t25 - t5) * 3.0;   // 20 dB of decay, scaled to 60
}

std::vector<float> reverbImpulseResponse (double rate, float depth, double seconds)
{
    SpaceReverb reverb;
    reverb.prepare (rate);
    std::vector<float> left ((size_t) (seconds * rate), 0.0f), right (left.size(), 0.0f);
    left[0] = right[0] = 1.0f;
    // Space is 1 here, which fixes the dry share at 0.65. Only the left channel is corrected
    // afterwards because the right one is not returned.
    reverb.process (left.data(), right.data(), (int) left.size(), 1.0f, depth);
    left[0] -= 0.65f;   // remove the dry part (1 - 0.35 × space)
    return left;
}

/** No reverb, no level change and no world: each test turns on what it looks at. */
OutputStage::Settings neutralSettings()
{
    OutputStage::Settings s;
    s.space = 0.0f;
    s.levelDb = 0.0f;
    s.world = 0.0f;
    return s;
}

/** Prepares the stage at this rate and block size and sets it to the neutral settings as `adjust`
    changes them; returns those settings. */
template <typename Adjust>
OutputStage::Settings prepareStage (OutputStage& stage, double rate, int block, Adjust&& adjust)
{
    stage.prepare (rate, block);
    auto s = neutralSettings();
    adjust (s);
    stage.setTargets (s);
    return s;
}

/** Runs a whole-output-stage block with the given synth and world input (both channels alike). */
std::vector<float> runStage (OutputStage& stage, const std::vector<float>& synthIn, const std::vector<float>& worldIn)
{
    // process takes writable pointers for its input buses, so each channel gets a copy and the
    // caller's vectors stay as they were.
    auto sl = synthIn, sr = synthIn, wl = worldIn, wr = worldIn;
    std::vector<float> l (synthIn.size()), r (synthIn.size());
    stage.process (sl.data(), sr.data(), wl.data(), wr.data(), l.data(), r.data(), (int) l.size());
    return l;
}
} // namespace

TEST (SpaceReverb, DelayAndAllPassLengthsFollowTheRate)
{
    // The delays are rate × 1.35 × a time in seconds, rounded: 44100 × 1.35 × 0.0297 = 1768.2
    // gives 1768. The all-pass lengths are given for 44.1 kHz and scaled with the rate: 142 ×
    // 48000 / 44100 = 154.6 gives 155. The look-ahead is 1.5 ms, 72 samples at 48 kHz.
    const struct { double rate; int delays[8]; int chainA[4]; int chainB[4]; int lookAhead; } cases[] = {
        { 44100, { 1768, 2209, 2447, 2602, 3161, 3530, 4031, 4400 }, { 142, 107, 379, 277 }, { 155, 120, 392, 290 }, 66 },
        { 48000, { 1925, 2404, 2663, 2832, 3441, 3843, 4387, 4789 }, { 155, 116, 413, 301 }, { 169, 131, 427, 316 }, 72 },
    };
    for (const auto& c : cases)
    {
        SpaceReverb reverb;
        reverb.prepare (c.rate);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (reverb.delayLength (i), c.delays[i]) << c.rate << " line " << i;
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (reverb.allPassLength (0, s), c.chainA[s]) << c.rate;
            EXPECT_EQ (reverb.allPassLength (1, s), c.chainB[s]) << c.rate;
        }
        EXPECT_EQ (Limiter::lookAheadFor (c.rate), c.lookAhead);
    }
    // At this rate 1.5 ms would be just 6 samples, but the look-ahead is held at 8.
    EXPECT_EQ (Limiter::lookAheadFor (4000.0), 8);
}

TEST (SpaceReverb, TailDecaysWithTheDepthsReverberationTime)
{
    for (float depth : { 0.0f, 0.5f, 1.0f })
    {
        // Depth 0, 0.5 and 1 give about 0.5, 2.65 and 14 seconds.
        const double expected = 0.5 * std::pow (28.0, (double) depth);
        // The response is rendered for 1.6 times the expected time plus half a second, so that the
        // fit finds its -25 dB point. The accepted band runs from 0.75 to 1.05 times the expected
        // time.
        const auto ir = reverbImpulseResponse (44100.0, depth, expected * 1.6 + 0.5);
        // The damping inside the loop takes about a fifth off the broadband decay time.
        EXPECT_NEAR (schroederT60 (ir, 44100.0), expected * 0.9, expected * 0.15) << "depth " << depth;
    }
}

TEST (SpaceReverb, ExtremeInputStaysBounded)
{
    SpaceReverb reverb;
    reverb.prepare (48000.0);
    std::vector<float> left (48000), right (48000);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> huge (-1.0e6f, 1.0e6f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = huge (random);
    // process works in place, so the dry input has to be saved to be subtracted afterwards.
    const auto dry = left;
    reverb.process (left.data(), right.data(), (int) left.size(), 1.0f, 1.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The bound below allows 1.0 on top of the wet part's 8.8 for rounding: near 650000, the
        // largest dry value, neighbouring floats are 0.0625 apart.
        ASSERT_TRUE (std::isfinite (left[i]));
        // Each delay line holds at most ±4; the wet part is half a sum of four taps, times 1.1.
        ASSERT_LE (std::abs (left[i] - 0.65f * dry[i]), 0.5f * 16.0f * 1.1f + 1.0f) << i;
    }
}

TEST (OutputStage, TiltWorldAmountAndLevel)
{
    // Full tilt is 9 dB down on one bus and 9 dB up on the other: 0.35481 and 2.81838. The amounts
    // cross over from 1.6 for the synth to 0.55 for the world, and at the halfway point both are
    // scaled by 0.7071: 1.13137 and 0.38891.
    const struct { float tilt, world; float synthTilt, worldTilt, synthAmount, worldAmount; } cases[] = {
        { 1.0f, 0.5f, 0.35481f, 2.81838f, 1.13137f, 0.38891f },
        { -1.0f, 0.0f, 2.81838f, 0.35481f, 1.6f, 0.0f },
        { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.55f },
    };
    for (const auto& c : cases)
    {
        OutputStage stage;
        prepareStage (stage, 48000.0, 512, [&] (auto& t) { t.tilt = c.tilt; t.world = c.world; });
        EXPECT_NEAR (stage.synthTiltTarget, c.synthTilt, 1e-4f);
        EXPECT_NEAR (stage.worldTiltTarget, c.worldTilt, 1e-4f);
        EXPECT_NEAR (stage.synthAmount, c.synthAmount, 1e-5f);
        EXPECT_NEAR (stage.worldAmount, c.worldAmount, 1e-5f);
    }

    // The tilt glides in over about 500 samples; level -24 dB scales the bus by about 0.063.
    OutputStage stage;
    prepareStage (stage, 48000.0, 512, [&] (auto& t) { t.tilt = 1.0f; t.levelDb = -24.0f; });
    std::vector<float> synth (500, 0.01f), world (500, 0.0f);
    const auto out = runStage (stage, synth, world);
    // The gain starts at 1 and covers 0.002 of the remaining distance per sample. After 500
    // samples 0.998^500 = 0.3675 of the distance is left, so it stands at about 0.592.
    EXPECT_NEAR (stage.synthTiltGain, 0.35481f + (1.0f - 0.35481f) * std::pow (0.998f, 500.0f), 1e-4f);
    // The output lags by the look-ahead; sample 100 is the first input sample, doubled.
    const int k = stage.limiter.lookAhead();
    // The first sample is already scaled by the gain after one step: 1 - 0.002 × 0.64519 =
    // 0.99871. With the level, the synth amount of 1.6 and the doubling, 0.01 comes out as about
    // 0.00202.
    const float firstGain = 1.0f + 0.002f * (0.35481f - 1.0f);
    EXPECT_NEAR (out[(size_t) k], 0.01f * 0.0630957f * firstGain * 1.6f * 2.0f, 1e-6f);
}

TEST (OutputStage, WorldLowPassCutsAboveItsCorner)
{
    // "cutoffW" 14000 at 44.1 kHz: fc = min(19600, 19845) = 19600 Hz.
    {
        OutputStage stage;
        prepareStage (stage, 44100.0, 512, [&] (auto& t) { t.cutoffWorld = 14000.0f; });
        std::vector<float> zeros (44100, 0.0f);
        runStage (stage, zeros, zeros);
        // The corner is 1.4 times the setting but no more than 0.45 times the rate. For 19600 Hz
        // the coefficient is 1 - exp(-2.7925), about 0.939.
        EXPECT_NEAR (stage.worldLowCoefficient, 1.0f - std::exp (-6.283185307f * 19600.0f / 44100.0f), 1e-4f);
    }

    // A lower corner measured on sines: 1000 Hz × 1.4 = 1400 Hz is 3 dB down (a one-pole filter).
    auto gainAt = [] (double hz) {
        OutputStage stage;
        prepareStage (stage, 48000.0, 512, [&] (auto& t) { t.world = 1.0f; t.cutoffWorld = 1000.0f; });
        std::vector<float> synth (48000, 0.0f), world (48000);
        for (size_t i = 0; i < world.size(); ++i)
            world[i] = (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / 48000.0));
        const auto out = runStage (stage, synth, world);
        // Dividing by the input's RMS, the world amount of 0.55 and the final doubling leaves the
        // filter's own gain, which is 1 well below the corner.
        return veldrin::test::rms (out, 24000) / (0.1 / std::sqrt (2.0) * 0.55 * 2.0);
    };
    EXPECT_NEAR (gainAt (50.0), 1.0, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (gainAt (1400.0)), -3.0, 0.5);
    // A one-pole filter with its corner at 1400 Hz is about 15.3 dB down at 8000 Hz, so -14 leaves
    // a small margin.
    EXPECT_LT (20.0 * std::log10 (gainAt (8000.0)), -14.0);
}

TEST (OutputStage, SpaceZeroPassesTheDrySumAndFreezesTheTail)
{
    OutputStage stage;
    auto s = prepareStage (stage, 48000.0, 4096, [&] (auto& t) { t.world = 0.5f; t.space = 0.6f; });
    std::vector<float> click (4096, 0.0f), silence (4096, 0.0f);
    click[0] = 0.2f;
    // This block fills the reverb's delay lines, so there is a tail to freeze.
    runStage (stage, click, silence);

    s.space = 0.0f;
    stage.setTargets (s);
    const int k = stage.limiter.lookAhead();
    // The first look-ahead's worth of samples still comes from the previous block, held in the
    // limiter's delay. From there on the output must be exactly zero, so the reverb has to stop at
    // once, without a fade.
    const auto frozen = runStage (stage, silence, silence);
    for (size_t i = (size_t) k; i < frozen.size(); ++i)
        ASSERT_EQ (frozen[i], 0.0f) << i;   // past the look-ahead: silent input, no reverb, exactly silent
    const auto dry = runStage (stage, click, silence);
    // 0.2 × 1.6 × 0.7071 × 2 is about 0.4525, below the limiter's 0.9, so the limiter leaves the
    // click alone.
    EXPECT_NEAR (dry[(size_t) k], 0.2f * 1.6f * 0.7071068f * 2.0f, 1e-5f);

    s.space = 0.6f;
    stage.setTargets (s);
    // The input is silent, so whatever is heard now was kept in the delay lines while the space
    // was zero.
    const auto resumed = runStage (stage, silence, silence);
    EXPECT_GT (veldrin::test::rms (resumed), 1e-4);   // the old tail rings on
}

TEST (Limiter, SquareOfTwoSettlesAtPointNine)
{
    Limiter limiter;
    limiter.prepare (48000.0);
    std::vector<float> l (48000), r (48000);
    // The sign flips every 100 samples while the magnitude stays at 2, so the gain has one steady
    // goal: 0.9 / 2 = 0.45. The first half second is left out of the check to let it settle.
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (i / 100) % 2 == 0 ? 2.0f : -2.0f;
    limiter.process (l.data(), r.data(), (int) l.size());
    for (size_t i = 24000; i < l.size(); ++i)
        ASSERT_NEAR (std::abs (l[i]), 0.9f, 1e-3f) << i;
}

TEST (Limiter, ASpikeIsCaughtInAdvanceAndNothingExceedsOne)
{
    Limiter limiter;
    limiter.prepare (48000.0);
    const int k = limiter.lookAhead();
    std::vector<float> l (4000, 0.5f), r (4000, 0.5f);
    // Only the left channel gets the spike. The right one stays at 0.5 and so shows the shared
    // gain directly: below 0.25 means the gain is under 0.5. The spike enters at 2000 and leaves
    // at 2000 + 72.
    l[2000] = 3.0f;
    limiter.process (l.data(), r.data(), (int) l.size());
    EXPECT_LT (r[(size_t) (2000 + k - 1)], 0.5f * 0.5f);   // the gain was already down before the spike came out
    // When the spike comes out the gain is near the 0.3 it needs: its neighbour is scaled alike.
    EXPECT_LT (l[(size_t) (2000 + k + 1)], 0.5f * 0.4f);

    // Wild input: one gain for both channels (the image stays put), and the look-ahead, not the
    // final clamp, does the limiting: only the sharpest spikes are left for the clamp.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> wild (-50.0f, 50.0f);
    std::vector<float> a (20000), b (20000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Every 997th sample of the left channel can reach 5000, far above its neighbours, which
        // stay within 50.
        a[i] = wild (random) * (i % 997 == 0 ? 100.0f : 1.0f);
        b[i] = wild (random);
    }
    const auto inA = a, inB = b;
    Limiter wide;
    wide.prepare (48000.0);
    wide.process (a.data(), b.data(), (int) a.size());
    int clamped = 0;
    // Output i belongs to input i - k, so the first k outputs have no input to be compared with.
    for (size_t i = (size_t) k; i < a.size(); ++i)
    {
        const bool aClamped = std::abs (a[i]) >= 1.0f, bClamped = std::abs (b[i]) >= 1.0f;
        clamped += aClamped || bClamped ? 1 : 0;
        // Output over input gives the gain back only where the clamp did not act, and inputs above
        // 1 keep the division from magnifying rounding errors.
        if (! aClamped && ! bClamped && std::abs (inA[i - (size_t) k]) > 1.0f && std::abs (inB[i - (size_t) k]) > 1.0f)
        {
            ASSERT_NEAR (a[i] / inA[i - (size_t) k], b[i] / inB[i - (size_t) k], 1e-5f) << i;
        }
    }
    // Fewer than 200 of the 20000 positions may touch the clamp, counted once even if both
    // channels do.
    EXPECT_LT (clamped, (int) a.size() / 100);
}

TEST (Saturator, BypassLevelMatchingAndSilence)
{
    auto sine = [] (float amplitude, int n) {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 48000.0);
        return x;
    };

    Saturator bypass;
    bypass.prepare (512);
    auto l = sine (0.7f, 512), r = sine (0.7f, 512);
    const auto original = l;
    // A drive this small must leave the samples alone altogether; a trip through any filter would
    // already break the exact comparison.
    bypass.process (l.data(), r.data(), 512, 0.003f);
    EXPECT_EQ (l, original);   // bit-exact

    Saturator driven;
    driven.prepare (512);
    double inRms = 0, outRms = 0;
    // The make-up gain carries over from block to block, so 60 equal blocks let it settle. Both
    // RMS values are overwritten each time, and only the last block is judged.
    for (int block = 0; block < 60; ++block)
    {
        l = sine (0.5f, 512);
        r = l;
        inRms = veldrin::test::rms (l);
        driven.process (l.data(), r.data(), 512, 0.8f);
        outRms = veldrin::test::rms (l);
    }
    EXPECT_NEAR (outRms / inRms, 1.0, 0.02);

    const float settled = driven.makeUpGain();
    std::vector<float> silent (512, 0.0f), silentR (512, 0.0f);
    // Silence gives no level to match. The gain has to keep its settled value exactly, or the next
    // note would start at the wrong level.
    driven.process (silent.data(), silentR.data(), 512, 0.8f);
    EXPECT_EQ (driven.makeUpGain(), settled);
}

TEST (Saturator, DriveQuarterReplacesTheDrySignal)
{
    // Residual after removing the best-fitting scaled, delayed copy of the input.
    auto residual = [] (float drive) {
        Saturator s;
        s.prepare (4096);
        std::vector<float> in (4096), l, r;
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (0.6 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * (double) i / 48000.0));
        // The same saturator runs ten times over the same input, and the measurement below uses
        // the last result only.
        for (int b = 0; b < 10; ++b)
        {
            l = in;
            r = in;
            s.process (l.data(), r.data(), 4096, drive);
        }
        // Correlating with a sine and a cosine and taking the hypotenuse gives the amplitude at
        // 110 Hz whatever the phase, so the delay through the saturator does not matter.
        const double fundamental = std::hypot (
            [&] { double a = 0; for (size_t i = 0; i < l.size(); ++i) a += l[i] * std::sin (juce::MathConstants<double>::twoPi * 110.0 * (double) i / 48000.0); return a; }(),
            [&] { double a = 0; for (size_t i = 0; i < l.size(); ++i) a += l[i] * std::cos (juce::MathConstants<double>::twoPi * 110.0 * (double) i / 48000.0); return a; }())
            * 2.0 / (double) l.size();
        const double total = veldrin::test::rms (l) * std::sqrt (2.0);
        // A pure sine has an RMS of its peak over the square root of 2, so for one the two
        // amplitudes agree and the residual is near 0. The max keeps a slightly negative
        // difference out of the square root.
        return std::sqrt (std::max (0.0, total * total - fundamental * fundamental)) / total;
    };
    const double light = residual (0.05f), full = residual (0.25f);
    EXPECT_LT (light, 0.05);
    EXPECT_GT (full, 0.15);
    EXPECT_GT (full, 4.0 * light);
}

TEST (OutputStage, ReportedLatencyIsTheDelayAHostMeasures)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        OutputStage stage;
        prepareStage (stage, rate, 8192, [&] (auto& t) { t.drive = 0.5f; });
        // A smooth, low click: its delay through the oversampling filters is their low-frequency latency.
        std::vector<float> synth (8192, 0.0f), world (8192, 0.0f);
        const int at = 1000, width = 200;
        for (int i = 0; i < width; ++i)
            synth[(size_t) (at + i)] = (float) (0.01 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / width)));
        const auto out = runStage (stage, synth, world);

        // Centre of gravity of the output click against the input's.
        double weighted = 0, total = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Weighting the positions by the output and dividing by its sum cancels the stage's
            // gain, so only the position of the click counts.
            weighted += (double) i * out[i];
            total += out[i];
        }
        const double delay = weighted / total - (at + (width - 1) / 2.0);
        // The measured delay covers the whole path, the limiter's look-ahead as well as the
        // drive's filters, and latencySamples has to account for all of it.
        EXPECT_NEAR (delay, stage.latencySamples(), 0.5) << rate;
    }
}

TEST (Limiter, MatchesTheWindowScanSampleForSample)
{
    // The reference: scan the whole look-ahead window at every sample.
    const double sampleRate = 44100.0;
    const int k = Limiter::lookAheadFor (sampleRate);
    // Time constants of 0.5 ms and 120 ms become steps per sample: the gain covers about 0.044 of
    // the distance when falling but only 0.00019 when rising.
    const float attack = (float) (1.0 - std::exp (-1.0 / (0.0005 * sampleRate)));
    const float release = (float) (1.0 - std::exp (-1.0 / (0.12 * sampleRate)));
    std::vector<float> window ((size_t) k, 0.0f), dl ((size_t) k, 0.0f), dr ((size_t) k, 0.0f);
    float gain = 1.0f;
    int w = 0;

    std::mt19937 random (17);
    std::uniform_real_distribution<float> level (-3.0f, 3.0f);
    std::vector<float> l (30000), r (30000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Every third stretch of 700 samples is loud, up to 3. The others reach at most 0.6, below
        // the 0.9 threshold, so the gain is driven both down and back up.
        const float burst = (i / 700) % 3 == 0 ? 1.0f : 0.2f;
        l[i] = level (random) * burst;
        r[i] = level (random) * burst * 0.5f;
    }
    auto expectedL = l, expectedR = r;
    for (size_t i = 0; i < l.size(); ++i)
    {
        // The newest peak enters the window before the maximum is taken, so the gain starts to
        // fall k samples before that input is put out. Both channels share one window and so one
        // gain.
        window[(size_t) w] = std::max (std::abs (expectedL[i]), std::abs (expectedR[i]));
        const float m = *std::max_element (window.begin(), window.end());
        const float target = m > 0.9f ? 0.9f / m : 1.0f;
        gain += (target - gain) * (gain > target ? attack : release);
        // The slot still holds the input from k samples ago. It must be read before the new input
        // overwrites it, or the delay would be lost.
        const float a = dl[(size_t) w], b = dr[(size_t) w];
        dl[(size_t) w] = expectedL[i];
        dr[(size_t) w] = expectedR[i];
        w = (w + 1) % k;
        expectedL[i] = std::clamp (a * gain, -1.0f, 1.0f);
        expectedR[i] = std::clamp (b * gain, -1.0f, 1.0f);
    }

    Limiter limiter;
    limiter.prepare (sampleRate);
    // Blocks of 333 are no multiple of the 66-sample look-ahead and leave a last block of 30, so
    // the limiter's ring and gain have to carry over at changing positions.
    for (size_t done = 0; done < l.size(); done += 333)
    {
        const int n = (int) std::min<size_t> (333, l.size() - done);
        limiter.process (l.data() + done, r.data() + done, n);
    }
    EXPECT_EQ (l, expectedL);
    EXPECT_EQ (r, expectedR);
}

TEST (OutputStage, NonFiniteInputNeverReachesTheOutputAndDoesNotStick)
{
    // One block with a non-finite sample on one bus, then a plain tone: every output sample stays
    // finite within ±1, and the tone is heard again once the bad block has passed.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };
    for (int bus = 0; bus < 2; ++bus)
        for (float value : bad)
        {
            SCOPED_TRACE (juce::String (bus == 0 ? "synth " : "world ") + juce::String (value));
            OutputStage stage;
            prepareStage (stage, 48000.0, 512, [&] (auto& t) { t.space = 0.6f; t.world = 0.5f; t.drive = 0.4f; t.driveWorld = 0.4f; });

            std::vector<float> tone (512);
            bool finite = true;
            double lateLevel = 0.0;
            for (int block = 0; block < 60; ++block)
            {
                // The phase follows from the block number, so the tone runs on without a jump and
                // the bad sample is the only disturbance.
                for (int i = 0; i < 512; ++i)
                    tone[(size_t) i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * (block * 512 + i) / 48000.0);
                auto synthIn = tone, worldIn = tone;
                if (block == 3)
                    (bus == 0 ? synthIn : worldIn)[100] = value;
                const auto out = runStage (stage, synthIn, worldIn);
                for (float x : out)
                    finite = finite && std::isfinite (x) && std::abs (x) <= 1.0f;
                // By block 50 the bad block is 46 blocks, almost half a second, in the past. If a
                // non-finite value had stuck in a filter or delay line, the tone would still be
                // missing.
                if (block >= 50)
                    lateLevel = std::max (lateLevel, veldrin::test::rms (out));
            }
            EXPECT_TRUE (finite);
            EXPECT_GT (lateLevel, 0.05);
        }
}

namespace
{
/** The reverb written plainly, one sample at a time, straight from its definition (eight sines,
    a modulo per tap, the line gains recomputed every sample), for comparison with the engine. */
struct ReferenceReverb
{
    explicit ReferenceReverb (double sampleRate) : rate (sampleRate)
    {
        const double seconds[8] = { 0.0297, 0.0371, 0.0411, 0.0437, 0.0531, 0.0593, 0.0677, 0.0739 };
        const int base[2][4] = { { 142, 107, 379, 277 }, { 155, 120, 392, 290 } };
        for (int i = 0; i < 8; ++i)
        {
            length[i] = (int) std::round (rate * 1.35 * seconds[i]);
            // At 96 kHz the modulation swings by about 30 samples, so a tap can lie up to about 28
            // samples beyond the nominal length. The 64 extra cells keep it from passing the write
            // position.
            line[i].assign ((size_t) length[i] + 64, 0.0f);
            // The offsets keep the eight modulations from moving together; the largest, 5.6, is
            // still below a full turn.
            phase[i] = 0.8f * (float) i;
        }
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 4; ++s)
                allPass[c][s].assign ((size_t) std::round (rate / 44100.0 * base[c][s]), 0.0f);
    }

    void process (float* left, float* right, int n, float space, float depth)
    {
        const float wet = 1.1f * space, dry = 1.0f - 0.35f * space;
        const double decay = 0.5 * std::pow (28.0, (double) depth);
        for (int k = 0; k < n; ++k)
        {
            const float x = 0.5f * (left[k] + right[k]);
            float chainOut[2];
            for (int c = 0; c < 2; ++c)
            {
                float u = x;
                for (int s = 0; s < 4; ++s)
                {
                    auto& b = allPass[c][s];
                    // One all-pass stage: the cell read here holds the value stored one buffer
                    // length ago. The output must be computed first because the value written back
                    // depends on it and takes the same cell.
                    const float y = -0.6f * u + b[(size_t) apPos[c][s]];
                    b[(size_t) apPos[c][s]] = u + 0.6f * y;
                    apPos[c][s] = (apPos[c][s] + 1) % (int) b.size();
                    u = y;
                }
                chainOut[c] = u;
            }
            float t[8], h[8];
            for (int i = 0; i < 8; ++i)
            {
                // The rates run from 0.11 Hz for the first line to 0.369 Hz for the last. Each
                // step is a tiny part of a turn, so one subtraction is enough to wrap. The sum is
                // kept in float because rounding has to match the engine's.
                phase[i] += (float) (6.2831855f * (0.11 + 0.037 * i) / rate);
                if (phase[i] > 6.2831855f)
                    phase[i] -= 6.2831855f;
                const int size = (int) line[i].size();
                // The tap sits 3 samples closer than the line's length, moved by a sine of up to
                // 14 samples at 44.1 kHz. While the write position is still near the start of the
                // ring this goes negative, and the loop below wraps it.
                float r = (float) (w[i] - length[i] + 3) + (float) (14.0 * rate / 44100.0) * std::sin (phase[i]);
                while (r < 0.0f)
                    r += (float) size;
                const int f = (int) r;
                // Interpolates between neighbouring cells. Both indices need the modulo: f + 1
                // runs off the end when f is the last cell, and a tiny negative r can round up to
                // exactly the size when wrapped.
                const float s0 = line[i][(size_t) (f % size)], s1 = line[i][(size_t) ((f + 1) % size)];
                t[i] = s0 + (s1 - s0) * (r - (float) f);
            }
            // The Walsh–Hadamard sums by the usual butterflies (pairs 1 apart, then 2, then 4).
            std::copy (t, t + 8, h);
            // The sums are formed in a copy because the output further down still needs the taps
            // themselves. They grow by the square root of 8, which the factor 0.35355338 takes
            // back.
            for (int span = 1; span < 8; span *= 2)
                for (int i = 0; i < 8; ++i)
                    if ((i & span) == 0)
                    {
                        const float p = h[i], q = h[i + span];
                        h[i] = p + q;
                        h[i + span] = p - q;
                    }
            for (int i = 0; i < 8; ++i)
            {
                // Each pass through a line loses its share of the 60 dB due over the decay time.
                // For 1768 samples at 44.1 kHz and depth 0.5, with a decay of 2.65 s, the gain is
                // about 0.90. The cap keeps it below 1.
                const float g = (float) std::min (std::pow (10.0, -3.0 * length[i] / (rate * decay)), 0.99985);
                // A one-pole low-pass inside the loop: high frequencies lose a little more on
                // every round than low ones.
                d[i] += 0.62f * (0.35355338f * h[i] * g - d[i]);
                const float e = (i % 2 == 0 ? chainOut[0] : chainOut[1]) * ((i & 2) != 0 ? -1.0f : 1.0f);
                line[i][(size_t) w[i]] = std::clamp (d[i] + 0.3f * e, -4.0f, 4.0f);
                w[i] = (w[i] + 1) % (int) line[i].size();
            }
            // Left takes the even taps and right the odd ones, with alternating signs. The dry
            // input is still in place here, because the samples are overwritten only at this
            // point.
            left[k] = 0.5f * (t[0] - t[2] + t[4] - t[6]) * wet + left[k] * dry;
            right[k] = 0.5f * (t[1] - t[3] + t[5] - t[7]) * wet + right[k] * dry;
        }
    }

    double rate;
    std::vector<float> line[8], allPass[2][4];
    int length[8] {}, w[8] {}, apPos[2][4] {};
    float phase[8] {}, d[8] {};
};
} // namespace

// The engine computes the reverb in its own order of work (sines ahead, wraps without divisions,
// gains once per "depth"): what comes out must still be the reference's, to the last bit.
TEST (SpaceReverb, MatchesTheReferenceSampleForSample)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SpaceReverb reverb;
        reverb.prepare (rate);
        ReferenceReverb reference (rate);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        double worst = 0.0;
        // The uneven block sizes make any state lost or misplaced between calls show up as a
        // difference.
        for (int block : { 1000, 7, 300, 4096, 129, 2000 })
        {
            std::vector<float> l ((size_t) block), r ((size_t) block);
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = noise (random);
                r[i] = noise (random);
            }
            auto pl = l, pr = r;
            // The depth changes for the 7-sample block only, so gains that the engine keeps
            // between calls have to be renewed on the way in and again on the way out.
            const float depth = block == 7 ? 0.9f : 0.5f;
            reverb.process (l.data(), r.data(), block, 0.6f, depth);
            reference.process (pl.data(), pr.data(), block, 0.6f, depth);
            for (size_t i = 0; i < l.size(); ++i)
                worst = std::max ({ worst, (double) std::abs (l[i] - pl[i]), (double) std::abs (r[i] - pr[i]) });
        }
        EXPECT_EQ (worst, 0.0) << rate;
    }
}
