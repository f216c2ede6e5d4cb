/*
 * Runs TonalSource on synthetic sounds whose pitch, key or loudness is known beforehand, and
 * checks what the analysis stores: tracks, fundamental, key, loops and snapshots. The helpers
 * build sines and chord sequences, and analysed() puts them through one analysis. findKey and
 * followPartials are also called directly with hand-made data, which tests their tie and gap rules
 * without a transform. The last tests compare the two transform engines on the same material and
 * check the built-in drone against its formula.
 */
#include "analysis/BuiltInDrone.h"
#include "analysis/TonalSource.h"
#include "support/Signals.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using veldrin::TonalSource;

namespace
{

/** A sum of steady sines (frequency, amplitude) of the given length. */
std::vector<float> tones (std::initializer_list<std::pair<double, double>> partials, double seconds, double rate = 44100.0)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (const auto& [f, a] : partials)
            v += a * std::sin (juce::MathConstants<double>::twoPi * f * (double) i / rate);
        x[i] = (float) v;
    }
    return x;
}

// Plays the chords one after another, each a list of MIDI notes in equal temperament: 69 is 440
// Hz, 60 is about 261.6 Hz.
std::vector<float> chordSequence (const std::vector<std::vector<int>>& chords, double secondsEach, double rate = 44100.0)
{
    std::vector<float> x;
    for (const auto& chord : chords)
    {
        const auto n = (size_t) (secondsEach * rate);
        const size_t start = x.size();
        // Appends silence for the new chord; its notes are then added on top of each other from
        // start on.
        x.resize (start + n, 0.0f);
        for (int note : chord)
        {
            const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (size_t i = 0; i < n; ++i)
            {
                // A linear fade over 400 samples (about 9 ms at 44.1 kHz) at both ends, so a chord
                // change makes no click that would spread over the spectrum.
                const double fade = std::min (1.0, std::min ((double) i, (double) (n - i)) / 400.0);
                x[start + i] += (float) (0.2 * fade * std::sin (juce::MathConstants<double>::twoPi * f * (double) i / rate));
            }
        }
    }
    return x;
}

// Takes the samples by value because analyse is handed them by move; a named vector passed in
// stays intact for the caller.
TonalSource analysed (std::vector<float> x, double rate = 44100.0)
{
    TonalSource s;
    s.analyse (std::move (x), rate);
    return s;
}
} // namespace

TEST (TonalAnalysis, AShortClickIsZeroFilledToTwoFrames)
{
    // An impulse has no pitch, so only the frame layout and the limits of the gain are checked.
    std::vector<float> click (2048, 0.0f);
    click[100] = 1.0f;
    const auto s = analysed (click);
    EXPECT_EQ (s.frameCount, 2);
    EXPECT_EQ (s.frameTracks.size(), 2u);
    // The hop is 1024 samples at this rate, about 23 ms.
    EXPECT_DOUBLE_EQ (s.hopSeconds, 1024.0 / 44100.0);
    EXPECT_GE (s.worldGain, 0.4f);
    EXPECT_LE (s.worldGain, 12.0f);
}

TEST (TonalAnalysis, APureSineIsOneTrackAtItsPitch)
{
    // 440 Hz is MIDI note 69, so the fractional note and the rounded home note must both land
    // there.
    const auto s = analysed (tones ({ { 440.0, 0.5 } }, 2.0));
    EXPECT_EQ (s.tracks.size(), 1u);
    EXPECT_NEAR (s.fundamental, 440.0, 0.5);
    EXPECT_NEAR (s.note, 69.0, 0.01);
    EXPECT_EQ (s.homeNote, 69);
    EXPECT_GT (s.harmonicity, 0.95f);
    EXPECT_FALSE (s.tonal);   // a single track
    EXPECT_TRUE (s.tracks[0].harmonic);
}

TEST (TonalAnalysis, AMissingFundamentalIsStillFound)
{
    // These are harmonics 2 to 5 of 110 Hz, which itself is absent. 110 Hz lies two octaves below
    // 440 Hz, hence home note 69 - 24 = 45.
    const auto s = analysed (tones ({ { 220.0, 0.3 }, { 330.0, 0.3 }, { 440.0, 0.25 }, { 550.0, 0.2 } }, 2.0));
    EXPECT_NEAR (s.fundamental, 110.0, 0.5);
    EXPECT_EQ (s.homeNote, 45);
    // Every track fits, each weighted by 1/√n of its harmonic number.
    EXPECT_GT (s.harmonicity, 0.5f);
    for (const auto& t : s.tracks)
        EXPECT_TRUE (t.harmonic);
    EXPECT_TRUE (s.tonal);
}

TEST (TonalAnalysis, KeyOfChordSequences)
{
    // C, F, G and C major: the chords I, IV, V and I. Tonics are pitch classes counted from C = 0.
    const auto cMajor = analysed (chordSequence ({ { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } }, 0.8));
    EXPECT_EQ (cMajor.tonic, 0);
    // A minor, D minor, E major, A minor. The G sharp (68) in the E chord belongs to A harmonic
    // minor and not to C major, which otherwise shares its notes.
    const auto aMinor = analysed (chordSequence ({ { 57, 60, 64 }, { 62, 65, 69 }, { 64, 68, 71 }, { 57, 60, 64 } }, 0.8));
    EXPECT_EQ (aMinor.tonic, 9);
}

TEST (TonalAnalysis, FindKeyTakesTheFirstStrictlyBetterKey)
{
    // A profile with no variation correlates with nothing, so no key can beat the starting value;
    // that value is A (9).
    const double flat[12] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    EXPECT_EQ (TonalSource::findKey (flat), 9);   // no correlation anywhere: the default tonic stays
    const double silent[12] = {};
    EXPECT_EQ (TonalSource::findKey (silent), 9);
    double g[12] = {};
    // These six notes fit C major as well as G major, since neither F nor F sharp is present. The
    // weight of 3 on G is what decides.
    for (int pc : { 7, 11, 2, 0, 4, 9 })          // G major's notes, G loudest
        g[pc] = pc == 7 ? 3.0 : 1.0;
    EXPECT_EQ (TonalSource::findKey (g), 7);
}

// Feeds peaks straight to followPartials, one inner list per frame, each peak a frequency and an
// amplitude. A frame without a match adds a provisional value at 0.6 of the last amplitude; a
// second miss in a row ends the track and takes that value off again.
TEST (TonalAnalysis, TracksFollowSmallStepsAndBreakOnLargeOnes)
{
    using P = TonalSource::Peak;
    // The first number is how many tracks must result, the second which of them has its amplitudes
    // compared. In the 4 % case track 1 starts in the middle frame and misses the last, so its
    // bridged 0.6 is still there when the frames run out. In the last case 445 lies 5 Hz from both
    // peaks, but 450/445 = 1.0112 is a smaller ratio than 445/440 = 1.0114, so the quieter 450
    // track gets it.
    const struct { const char* what; std::vector<std::vector<P>> frames; size_t tracks; size_t check; std::vector<float> amplitudes; } cases[] = {
        { "3 % steps continue", { { { 440, 1 } }, { { 453, 1 } }, { { 466, 1 } } }, 1, 0, { 1, 1, 1 } },
        { "4 % steps break", { { { 440, 1 } }, { { 458, 1 } }, { { 476, 1 } } }, 3, 1, { 1, 0.6f } },
        { "a one-frame gap is bridged at 0.6", { { { 440, 1 } }, {}, { { 441, 0.8f } } }, 1, 0, { 1, 0.6f, 0.8f } },
        { "a two-frame gap ends without the bridged value", { { { 440, 1 } }, {}, {}, { { 440, 1 } } }, 2, 0, { 1 } },
        { "the closest ratio wins", { { { 440, 1 }, { 450, 0.5f } }, { { 445, 0.9f } } }, 2, 1, { 0.5f, 0.9f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tracks = TonalSource::followPartials (c.frames);
        // Stops before the index below could run past the end.
        ASSERT_EQ (tracks.size(), c.tracks);
        EXPECT_EQ (tracks[c.check].amplitudes, c.amplitudes);
    }
}

TEST (TonalAnalysis, ShortSoundsFallBackToTheShorterTrackRule)
{
    // A 0.1 s tone in silence covers about eight frames: under the 0.2 s rule (nine), over 0.12 s (six).
    std::vector<float> x (44100, 0.0f);
    // 4410 samples, from 20000 on, with silence on both sides.
    for (int i = 0; i < 4410; ++i)
        x[(size_t) (20000 + i)] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));
    const auto s = analysed (x);
    ASSERT_EQ (s.tracks.size(), 1u);
    // 0.2 s over a hop of 1024/44100 s is 8.6, rounded up to 9: the track is shorter than the
    // normal rule asks, yet it was kept.
    EXPECT_LT ((double) s.tracks[0].frequencies.size(), std::ceil (0.2 / s.hopSeconds));
}

TEST (TonalAnalysis, InharmonicSoundsCopyLoopAAndItsSnapshots)
{
    // Seeded, so the noise added to the harmonic tone below is the same on each run.
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    // Partials at irrational ratios: no candidate fundamental explains more than one of them.
    const auto s = analysed (tones ({ { 300.0, 0.3 }, { 300.0 * 1.4142, 0.3 }, { 300.0 * 1.7321, 0.3 }, { 300.0 * 2.2361, 0.3 }, { 300.0 * 2.6458, 0.3 }, { 300.0 * 3.3166, 0.3 } }, 2.0));
    EXPECT_LT (s.harmonicity, 0.25f);
    // Below a harmonicity of 0.25 there is nothing to purify towards: B must equal A sample for
    // sample, with gain 1.
    EXPECT_EQ (s.loopA, s.loopB);
    EXPECT_EQ (s.pureGain, 1.0f);
    EXPECT_EQ (s.snapshotsA, s.snapshotsB);

    // A harmonic sound gets a more strongly purified loop B of its own.
    std::vector<float> tone = tones ({ { 220.0, 0.3 }, { 440.0, 0.2 }, { 660.0, 0.1 } }, 2.0);
    // Scales the noise to a standard deviation of 0.06, which gives the purified loop something to
    // differ in.
    for (auto& v : tone)
        v += 0.3f * noise (random);
    const auto h = analysed (tone);
    EXPECT_GE (h.harmonicity, 0.25f);
    EXPECT_NE (h.loopA, h.loopB);
    EXPECT_GE (h.pureGain, 1.0f);
    // One snapshot for each 0.15 s begun, or 6615 samples: a loop of 70000 samples gives 10.6,
    // rounded up to 11.
    EXPECT_EQ (h.snapshotCount, (int) std::ceil (h.loopA.size() / (0.15 * 44100.0)));
    // The snapshots share one flat vector, 8193 values for each.
    EXPECT_EQ (h.snapshotsB.size(), (size_t) h.snapshotCount * 8193);
}

TEST (TonalAnalysis, LoopsJoinWithoutAStep)
{
    for (const auto& x : { tones ({ { 233.0, 0.4 }, { 466.0, 0.2 } }, 3.0), chordSequence ({ { 60, 64, 67 }, { 62, 65, 69 } }, 1.5) })
    {
        const auto s = analysed (x);
        const auto& loop = s.loopA;
        // Also keeps front() and back() below from being called on an empty vector.
        ASSERT_GT (loop.size(), 1000u);
        float largestStep = 0.0f;
        for (size_t i = 1; i < loop.size(); ++i)
            largestStep = std::max (largestStep, std::abs (loop[i] - loop[i - 1]));
        // On repeating, the last sample is followed by the first. That step may be no larger than
        // the largest one inside the loop, so the sound itself sets the limit.
        EXPECT_LE (std::abs (loop.front() - loop.back()), largestStep);
        float peak = 0.0f;
        for (float v : loop)
            peak = std::max (peak, std::abs (v));
        // The loop is normalised to a peak of 0.9.
        EXPECT_NEAR (peak, 0.9f, 1e-5f);
    }
}

TEST (TonalAnalysis, LoopsJoinWithoutAStepAtHighRatesToo)
{
    // Above the search's own rate the end is first sought on an averaged copy, then among the
    // ends around it; the join must be as clean as at an ordinary rate.
    for (double rate : { 192000.0, 1000000.0 })
    {
        SCOPED_TRACE (rate);
        // Makes sure the coarse search really runs at this rate; with a stride of 1 the test would
        // only repeat the ordinary case.
        ASSERT_GT (TonalSource::loopSearchStride (rate), 1);
        const auto s = analysed (tones ({ { 233.0, 0.4 }, { 466.0, 0.2 } }, 2.0, rate), rate);
        const auto& loop = s.loopA;
        // The loop must last more than one second, whatever the rate.
        ASSERT_GT (loop.size(), (size_t) rate);
        float largestStep = 0.0f;
        for (size_t i = 1; i < loop.size(); ++i)
            largestStep = std::max (largestStep, std::abs (loop[i] - loop[i - 1]));
        EXPECT_LE (std::abs (loop.front() - loop.back()), largestStep);
    }
    // At these rates the search looks at the samples themselves, without the averaged copy.
    EXPECT_EQ (TonalSource::loopSearchStride (44100.0), 1);
    EXPECT_EQ (TonalSource::loopSearchStride (96000.0), 1);
}

TEST (TonalAnalysis, StartMovesOnlyForAClearlyLouderWindow)
{
    // Six seconds of a steady tone whose second half, from 3 s on, is scaled by the given factor.
    auto stepped = [] (double louder) {
        auto x = tones ({ { 440.0, 0.3 } }, 6.0);
        for (size_t i = x.size() / 2; i < x.size(); ++i)
            x[i] *= (float) louder;
        return analysed (x);
    };
    EXPECT_EQ (stepped (1.01).startPosition, 0.0);   // 1 % louder: not enough to move
    // startPosition counts samples: the start must lie beyond 66150, that is 1.5 s, halfway to the
    // step.
    EXPECT_GT (stepped (1.3).startPosition, 1.5 * 44100.0);
}

TEST (TonalAnalysis, BuiltInDroneIsSharedAndTonal)
{
    const auto& a = veldrin::BuiltInDrone::shared();
    const auto& b = veldrin::BuiltInDrone::shared();
    // The same pointer shows that the drone is analysed once and shared, not analysed for each
    // caller.
    EXPECT_EQ (a.analysis.get(), b.analysis.get());
    EXPECT_EQ (a.copy.size(), (size_t) veldrin::BuiltInDrone::length);
    EXPECT_EQ (a.analysis->tonic, 2);                    // D
    EXPECT_NEAR (a.analysis->fundamental, 73.42, 1.0);   // D2
    EXPECT_TRUE (a.analysis->isPlayable());
    EXPECT_GT (a.analysis->snapshotCount, 0);
    int peak = 0;
    for (auto v : a.copy)
        peak = std::max (peak, std::abs ((int) v));
    // The copy holds integers scaled to 32767, so a peak of 0.9 is 29490.3; the tolerance of 1
    // allows for rounding.
    EXPECT_NEAR (peak, 0.9 * 32767, 1);
}

TEST (TonalAnalysis, SoundsWithoutTracksKeepTheDefaultKeyAndHomeNote)
{
    // With nothing tracked the pitch profile is flat: no key wins, and the sound counts as A3.
    std::vector<float> clicks (44100, 0.0f);
    // Four single-sample clicks, a quarter of a second apart: sound with energy but no steady
    // partial to follow.
    for (size_t i = 0; i < clicks.size(); i += 11025)
        clicks[i] = 0.8f;
    for (const auto& x : { std::vector<float> (44100, 0.0f), clicks })
    {
        const auto s = analysed (x);
        ASSERT_TRUE (s.tracks.empty());
        EXPECT_EQ (s.tonic, 9);
        EXPECT_EQ (s.homeNote, 57);
        EXPECT_DOUBLE_EQ (s.note, 57.0);
        // Zero stands for no fundamental found, while note and homeNote still hold usable values.
        EXPECT_EQ (s.fundamental, 0.0);
    }
}

namespace
{
// Compares only up to the shorter length, so a difference in size goes unnoticed: check the sizes
// first. Two empty vectors give 0.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

} // namespace

// FFTW's plans and the framework's FFT change the analysis by float rounding only: the same
// tracks, key, home note and loop ends, loops and snapshots equal to a few parts in a million.
TEST (TonalAnalysis, BothTransformEnginesGiveTheSameAnalysis)
{
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    // The third partial lies slightly off the exact harmonic, 3 × 196 = 588 Hz.
    auto noisyTone = tones ({ { 196.0, 0.3 }, { 392.0, 0.2 }, { 588.5, 0.1 } }, 3.0);
    for (auto& v : noisyTone)
        v += 0.2f * noise (random);
    const std::vector<std::pair<std::vector<float>, double>> material {
        { veldrin::BuiltInDrone::synthesise(), veldrin::BuiltInDrone::sampleRate },
        { chordSequence ({ { 60, 64, 67 }, { 57, 60, 64 }, { 62, 65, 69 } }, 1.2), 44100.0 },
        { noisyTone, 44100.0 },
    };
    for (const auto& [x, rate] : material)
    {
        TonalSource fastest, framework;
        fastest.analyse (x, rate, veldrin::RealTransform::Engine::fastest);
        framework.analyse (x, rate, veldrin::RealTransform::Engine::framework);

        // The structure is asserted before the values, because the loop indexes both track lists
        // with the same t.
        ASSERT_EQ (fastest.tracks.size(), framework.tracks.size());
        for (size_t t = 0; t < fastest.tracks.size(); ++t)
        {
            ASSERT_EQ (fastest.tracks[t].startFrame, framework.tracks[t].startFrame);
            ASSERT_EQ (fastest.tracks[t].frequencies.size(), framework.tracks[t].frequencies.size());
            EXPECT_LT (largestDifference (fastest.tracks[t].frequencies, framework.tracks[t].frequencies), 1.0e-3f);
        }
        EXPECT_EQ (fastest.tonic, framework.tonic);
        EXPECT_EQ (fastest.homeNote, framework.homeNote);
        EXPECT_NEAR (fastest.harmonicity, framework.harmonicity, 1.0e-5f);
        // Relative to the gain, which can be well above 1; the loops below have a bounded peak and
        // take an absolute limit.
        EXPECT_NEAR (fastest.worldGain, framework.worldGain, 1.0e-5f * framework.worldGain);
        ASSERT_EQ (fastest.loopA.size(), framework.loopA.size());
        ASSERT_EQ (fastest.loopB.size(), framework.loopB.size());
        EXPECT_LT (largestDifference (fastest.loopA, framework.loopA), 1.0e-5f);
        EXPECT_LT (largestDifference (fastest.loopB, framework.loopB), 1.0e-5f);
        ASSERT_EQ (fastest.snapshotCount, framework.snapshotCount);
        // Spectral values have no fixed scale, so the limit follows the largest one.
        EXPECT_LT (largestDifference (fastest.snapshotsA, framework.snapshotsA), 1.0e-5f * veldrin::test::peak (framework.snapshotsA));
        EXPECT_LT (largestDifference (fastest.snapshotsB, framework.snapshotsB), 1.0e-5f * veldrin::test::peak (framework.snapshotsB));
    }
}

// The drone is its formula in double precision, stored as float: every sample within one float
// rounding of the formula evaluated directly.
TEST (TonalAnalysis, BuiltInDroneIsItsFormulaToFloatRounding)
{
    // In radians per second, as they are multiplied by t in seconds: 461.311 / 2π is 73.42 Hz (D2)
    // and 691.150 / 2π is 110 Hz (A2). The slow breath rates use the same unit; the first,
    // 0.314159, takes 20 s for one cycle.
    static constexpr double frequency[6] = { 461.31146472600005, 691.150383, 922.560097599, 1162.3892805, 1382.300766, 1845.1201951980004 };
    static constexpr double breath[6] = { 0.314159265, 0.4461061563, 0.5780530476, 0.7099999389, 0.8419468302, 0.9738937215 };
    static constexpr double weight[6] = { 0.5, 0.5, 0.4, 0.22, 0.3, 0.16 };
    const auto samples = veldrin::BuiltInDrone::synthesise();
    ASSERT_EQ (samples.size(), (size_t) veldrin::BuiltInDrone::length);
    int differing = 0;
    // Steps by 7 to save time, but goes from a sample at the end of a block of 256 to the very
    // next one: 0, 7, ... 504, 511, 512, 519. Both sides of such a boundary are thus compared, and
    // the pattern repeats every 512 samples.
    for (int n = 0; n < veldrin::BuiltInDrone::length; n += (n % 256 == 255 ? 1 : 7))
    {
        const double t = n / veldrin::BuiltInDrone::sampleRate;
        double sum = 0.0;
        // Each partial swells between 0.1 and 1 times its weight, and its phase is bent slightly
        // by a slow sine; k shifts both, so the partials do not move together.
        for (int k = 0; k < 6; ++k)
            sum += weight[k] * (0.55 + 0.45 * std::sin (breath[k] * t + 1.3 * k))
                   * std::sin (frequency[k] * t * (1.0 + 0.0008 * std::sin (0.7 * t + k)));
        const float expected = (float) sum;
        // The limit is the gap to the next float above: about 6.0e-8 for an expected 0.5. The
        // weights add up to 2.08, so 10 lies above any expected value and nextafter always steps
        // upwards.
        ASSERT_LE (std::abs (samples[(size_t) n] - expected), std::abs (std::nextafter (expected, 10.0f) - expected)) << "sample " << n;
        differing += samples[(size_t) n] != expected ? 1 : 0;
    }
    // One rounding off is allowed only as an exception; nearly all the samples compared must match
    // exactly.
    EXPECT_LT (differing, 50);
}
