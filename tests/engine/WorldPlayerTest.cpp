#include "support/ProcessorHarness.h"
#include "support/Signals.h"
#include "analysis/BuiltInDrone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using veldrin::TonalSource;
using veldrin::WorldPlayer;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double rate = 48000.0;

/** An analysed steady tone with the given partials (frequency, amplitude). */
std::shared_ptr<TonalSource> analysedTone (std::initializer_list<std::pair<double, double>> partials, double seconds = 2.0)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        for (const auto& [f, a] : partials)
            x[i] += (float) (a * std::sin (twoPi * f * (double) i / rate));
    auto s = std::make_shared<TonalSource>();
    s->analyse (std::move (x), rate);
    return s;
}

const TonalSource& sine440()
{
    static const auto source = analysedTone ({ { 440.0, 0.5 } });
    return *source;
}

struct World
{
    explicit World (float stretch, const TonalSource& source = sine440())
    {
        player.prepare (rate);
        player.source = &source;
        player.settings.stretch = stretch;
        player.settings.pluck = 0.0f;
        player.settings.attack = 0.01f;
        player.settings.tune = 0.0f;
    }

    std::vector<float> render (int numSamples)
    {
        std::vector<float> l ((size_t) numSamples, 0.0f), r ((size_t) numSamples, 0.0f);
        for (int done = 0; done < numSamples; done += 512)
            player.render (l.data() + done, r.data() + done, std::min (512, numSamples - done));
        return l;
    }

    WorldPlayer player;
};

double magnitudeAt (const std::vector<float>& x, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) x.size());
        re += x[i] * w * std::cos (twoPi * hz * (double) i / rate);
        im += x[i] * w * std::sin (twoPi * hz * (double) i / rate);
    }
    return std::sqrt (re * re + im * im);
}
} // namespace

TEST (WorldPlayer, PitchFollowsTheKeyInBothPlayers)
{
    ASSERT_NEAR (sine440().note, 69.0, 0.01);
    for (float stretch : { 0.0f, 1.0f })
        for (auto [key, hz] : { std::pair { 81, 880.0 }, std::pair { 57, 220.0 } })
        {
            SCOPED_TRACE (std::to_string (stretch) + " key " + std::to_string (key));
            World w (stretch);
            ASSERT_NE (w.player.startVoice (key, 1.0f, -1, -1), nullptr);
            EXPECT_EQ (w.player.voices[0].stretching, stretch > 0.06f);
            w.render (4800);
            const auto out = w.render (48000);
            const double at = magnitudeAt (out, hz);
            EXPECT_GT (at, 10.0 * magnitudeAt (out, hz * std::pow (2.0, 1 / 12.0)));
            EXPECT_GT (at, 10.0 * magnitudeAt (out, hz * std::pow (2.0, -1 / 12.0)));
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v));
        }
}

TEST (WorldPlayer, GrainReadHeadMovesAtTheSquareOfOneMinusStretch)
{
    for (auto [stretch, speed] : { std::pair { 0.0f, 1.0 }, std::pair { 0.5f, 0.25 } })
    {
        // Without its transform the player has grains only, at any stretch.
        WorldPlayer player;
        player.setSampleRate (rate);
        player.source = &sine440();
        player.settings.stretch = stretch;
        auto* v = player.startVoice (69, 1.0f, -1, -1);
        ASSERT_FALSE (v->stretching);
        const double start = v->position;
        std::vector<float> l (4800), r (4800);
        player.render (l.data(), r.data(), 4800);
        EXPECT_NEAR ((v->position - start) / 4800.0, speed, 1e-9) << stretch;
    }
}

TEST (WorldPlayer, ModeSwitchHasHysteresisAndTakesSixMilliseconds)
{
    World w (0.05f);
    w.player.startVoice (69, 1.0f, -1, -1);
    w.render (4800);
    EXPECT_FALSE (w.player.voices[0].stretching);

    w.player.settings.stretch = 0.07f;
    std::vector<float> l (288), r (288);
    w.player.render (l.data(), r.data(), 288);   // 6 ms at 48 kHz
    EXPECT_TRUE (w.player.voices[0].stretching);

    w.player.settings.stretch = 0.05f;           // between the thresholds: stays
    w.render (4800);
    EXPECT_TRUE (w.player.voices[0].stretching);

    w.player.settings.stretch = 0.03f;
    auto out = w.render (4800);
    EXPECT_FALSE (w.player.voices[0].stretching);

    // No click at the switch: no step larger than the signal's own steps, far from it.
    w.player.settings.stretch = 0.2f;
    auto across = w.render (9600);
    float largest = 0.0f, steady = 0.0f;
    for (size_t i = 1; i < across.size(); ++i)
        largest = std::max (largest, std::abs (across[i] - across[i - 1]));
    for (size_t i = 1; i < out.size(); ++i)
        steady = std::max (steady, std::abs (out[i] - out[i - 1]));
    EXPECT_LT (largest, 3.0f * steady);
}

TEST (WorldPlayer, TheSameKeyTwiceStartsWithDifferentPhases)
{
    World w (1.0f);
    w.player.startVoice (69, 1.0f, -1, -1);
    w.player.startVoice (69, 1.0f, -1, -1);
    EXPECT_NE (w.player.stretch[0].random, w.player.stretch[1].random);
    EXPECT_NE (w.player.stretch[0].leftRing, w.player.stretch[1].leftRing);
    // Left and right draw their own phases.
    EXPECT_NE (w.player.stretch[0].leftRing, w.player.stretch[0].rightRing);
}

TEST (WorldPlayer, TunePullsPeaksOntoTheScale)
{
    // A partial a quarter tone above A (452.9 Hz) over a root of A minor: tune 0.5 or more puts it on A.
    static const auto source = analysedTone ({ { 440.0 * std::pow (2.0, 0.5 / 12.0), 0.5 } });
    for (auto [tune, expectedSemitones] : { std::pair { 0.0f, 0.5 }, std::pair { 0.5f, 0.0 }, std::pair { 1.0f, 0.0 }, std::pair { 0.25f, 0.25 } })
    {
        World w (1.0f, *source);
        w.player.settings.tune = tune;
        w.player.settings.scale = 1;
        w.player.settings.tuningRoot = 57;
        // Play the source's own pitch, so only the tuning moves the partial.
        w.player.startVoice ((int) std::round (source->note), 1.0f, -1, -1);
        w.player.voices[0].ratio = 1.0;
        w.render (16384);
        const auto out = w.render (48000);
        const double expectedHz = 440.0 * std::pow (2.0, expectedSemitones / 12.0);
        // The resynthesised partial is a narrow band of random-phase bins: take its power centre.
        double weighted = 0, total = 0;
        for (double hz = 425.0; hz < 470.0; hz += 0.5)
        {
            const double m = magnitudeAt (out, hz);
            weighted += m * m * hz;
            total += m * m;
        }
        // On a note (tune 0.5 and up) within 1 Hz; halfway within a tenth of a semitone.
        EXPECT_NEAR (weighted / total, expectedHz, tune == 0.25f ? expectedHz * 0.0058 : 1.0) << tune;
    }
}

TEST (WorldPlayer, PurityChoosesBetweenTheLoopsAndGrainGainFollowsTonalness)
{
    // Loop A holds 440 Hz, loop B 660 Hz at a pure gain of 2.
    auto source = veldrin::test::sineSource (440.0, rate);
    for (size_t i = 0; i < source->loopB.size(); ++i)
        source->loopB[i] = (float) (0.5 * std::sin (twoPi * 660.0 * (double) i / rate));
    source->pureGain = 2.0f;
    source->note = 69.0;

    auto render = [&] (float purity, float tonalness) {
        source->tonalness = tonalness;
        WorldPlayer player;   // grains only
        player.setSampleRate (rate);
        player.source = source.get();
        player.settings.stretch = 0.0f;
        player.settings.pluck = 0.0f;
        player.settings.purity = purity;
        player.startVoice (69, 1.0f, -1, -1);
        std::vector<float> l (48000), r (48000);
        player.render (l.data(), r.data(), 48000);
        return std::vector<float> (l.begin() + 12000, l.end());
    };

    const auto pureA = render (0.0f, 1.0f), pureB = render (1.0f, 1.0f);
    EXPECT_GT (magnitudeAt (pureA, 440.0), 100.0 * magnitudeAt (pureA, 660.0));
    EXPECT_GT (magnitudeAt (pureB, 660.0), 100.0 * magnitudeAt (pureB, 440.0));
    EXPECT_NEAR (magnitudeAt (pureB, 660.0) / magnitudeAt (pureA, 440.0), 2.0, 0.1);

    // Grains play a noisy source at 0.825 and a fully tonal one at 0.5.
    EXPECT_NEAR (veldrin::test::rms (render (0.0f, 0.0f)) / veldrin::test::rms (pureA), 0.825 / 0.5, 0.01);
}

TEST (WorldPlayer, ChordSweptAcrossTheSwitchPointMovesOnlyAFewVoicesPerBlock)
{
    // A 16-key chord playing grains; Stretch then rises past the switch point one step per
    // 64-sample block, the block processor's top-of-block reset of the start count before each.
    World w (0.0f);
    for (int k = 0; k < WorldPlayer::numVoices; ++k)
        w.player.startVoice (40 + 3 * k, 0.8f, -1, -1);
    constexpr int block = 64, blocks = 160, sweepFrom = 40;
    std::vector<double> rms;
    std::vector<int> switches;
    std::array<bool, WorldPlayer::numVoices> was {};
    int crossing = -1;
    for (int b = 0; b < blocks; ++b)
    {
        w.player.settings.stretch = b < sweepFrom ? 0.0f : std::min (0.12f, 0.01f * (float) (b - sweepFrom));
        if (crossing < 0 && w.player.settings.stretch > 0.06f)
            crossing = b;
        w.player.startedThisBlock = 0;
        std::vector<float> l (block, 0.0f), r (block, 0.0f);
        w.player.render (l.data(), r.data(), block);
        double sum = 0;
        for (int i = 0; i < block; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << "block " << b;
            sum += l[(size_t) i] * l[(size_t) i] + r[(size_t) i] * r[(size_t) i];
        }
        rms.push_back (std::sqrt (sum / (2 * block)));
        int moved = 0;
        for (size_t i = 0; i < was.size(); ++i)
        {
            ASSERT_TRUE (w.player.voices[i].active);
            moved += w.player.voices[i].stretching && ! was[i];
            was[i] = w.player.voices[i].stretching;
        }
        switches.push_back (moved);
    }

    // A few a block (never more than the four starts may make), the first at once, and all
    // sixteen within a few blocks: eight blocks of switches after the 6 ms fade (4.5 blocks).
    static_assert (WorldPlayer::maxSwitchesPerBlock <= WorldPlayer::maxStartsPerBlock);
    EXPECT_LE (*std::max_element (switches.begin(), switches.end()), WorldPlayer::maxSwitchesPerBlock);
    int firstSwitch = -1, lastSwitch = -1;
    for (int b = 0; b < blocks; ++b)
        if (switches[(size_t) b] > 0)
        {
            firstSwitch = firstSwitch < 0 ? b : firstSwitch;
            lastSwitch = b;
        }
    ASSERT_GE (firstSwitch, 0);
    EXPECT_EQ (switches[(size_t) firstSwitch], WorldPlayer::maxSwitchesPerBlock);
    EXPECT_LE (lastSwitch - crossing, 14);
    for (const auto& v : w.player.voices)
        EXPECT_TRUE (v.stretching);

    // No gap: each voice fades out and back in over 12 ms, so the chord dips while it moves, but the
    // staggered fades keep it within 20 dB of its steady level (all sixteen at once dip 25 dB).
    auto median = [] (std::vector<double> x) {
        std::nth_element (x.begin(), x.begin() + (long) x.size() / 2, x.end());
        return x[x.size() / 2];
    };
    const double steady = std::min (median (std::vector<double> (rms.begin() + 20, rms.begin() + sweepFrom)),
                                     median (std::vector<double> (rms.begin() + lastSwitch + 10, rms.end())));
    ASSERT_GT (steady, 0.01);
    for (int b = 20; b < blocks; ++b)
        EXPECT_GT (rms[(size_t) b], 0.1 * steady) << "block " << b;
}

// FFTW's plans and the framework's FFT (scaled differently: the stretch frame folds FFTW's
// unscaled inverse into its window) give the same stretched sound up to float rounding.
TEST (WorldPlayer, BothTransformEnginesStretchAlike)
{
    const auto& drone = *veldrin::BuiltInDrone::shared().analysis;
    std::array<std::vector<float>, 2> left, right;
    const veldrin::RealTransform::Engine engines[] = { veldrin::RealTransform::Engine::fastest,
                                                       veldrin::RealTransform::Engine::framework };
    for (size_t e = 0; e < 2; ++e)
    {
        WorldPlayer player;
        player.prepare (rate, engines[e]);
        player.source = &drone;
        player.settings.stretch = 0.9f;
        player.settings.purity = 0.5f;
        player.settings.tune = 0.4f;
        player.settings.pluck = 0.0f;
        for (int note : { 50, 57, 62, 69 })
            player.startVoice (note, 0.8f, -1, -1);
        const int length = (int) (1.5 * rate);
        left[e].assign ((size_t) length, 0.0f);
        right[e].assign ((size_t) length, 0.0f);
        for (int done = 0; done < length; done += 512)
            player.render (left[e].data() + done, right[e].data() + done, std::min (512, length - done));
    }
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < left[0].size(); ++i)
    {
        peak = std::max ({ peak, std::abs (left[1][i]), std::abs (right[1][i]) });
        difference = std::max ({ difference, std::abs (left[0][i] - left[1][i]), std::abs (right[0][i] - right[1][i]) });
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (difference, 1.0e-5f * peak);
}

// Steady stretching voices play runs from their rings; the general per-sample path must give the
// same floats, through starts, hops, a pluck, releases that end voices mid-block, and a move
// back to grains and into stretching again, at awkward block sizes.
TEST (WorldPlayer, StretchRunsMatchThePerSamplePathBitForBit)
{
    const auto& drone = *veldrin::BuiltInDrone::shared().analysis;
    std::array<std::vector<float>, 2> left, right;
    for (size_t path = 0; path < 2; ++path)
    {
        WorldPlayer player;
        player.prepare (rate, veldrin::RealTransform::Engine::framework);
        player.stretchRuns = path == 0;
        player.source = &drone;
        player.settings.stretch = 0.8f;
        player.settings.purity = 0.3f;
        player.settings.pluck = 0.3f;
        player.settings.attack = 0.05f;
        player.settings.release = 0.1f;
        for (int note : { 48, 55, 60, 64, 67 })
            player.startVoice (note, 0.7f, -1, -1);
        const int blocks[] = { 512, 333, 1, 2048, 4100, 64, 777 };
        for (int round = 0; round < 6; ++round)
        {
            for (int n : blocks)
            {
                std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
                player.startedThisBlock = 0;
                player.render (l.data(), r.data(), n);
                left[path].insert (left[path].end(), l.begin(), l.end());
                right[path].insert (right[path].end(), r.begin(), r.end());
            }
            if (round == 1)
                player.releaseKey (55);
            if (round == 2)
                player.settings.stretch = 0.02f;   // back to grains
            if (round == 3)
                player.settings.stretch = 0.7f;    // and into stretching again
            if (round == 4)
                player.releaseAll();
        }
    }
    ASSERT_EQ (left[0].size(), left[1].size());
    float peak = 0.0f;
    size_t differing = 0;
    for (size_t i = 0; i < left[0].size(); ++i)
    {
        peak = std::max (peak, std::abs (left[1][i]));
        differing += (left[0][i] != left[1][i] || right[0][i] != right[1][i]) ? 1 : 0;
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (differing, 0u);
}
