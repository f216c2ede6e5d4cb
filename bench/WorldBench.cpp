// World player cost: one stretch frame against its two inverse transforms, and 16 voices.
#include <juce_dsp/juce_dsp.h>
#include "analysis/TonalSource.h"
#include "engine/WorldPlayer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

const veldrin::TonalSource& source()
{
    static const auto s = [] {
        std::vector<float> x ((size_t) (4 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.3 * std::sin (2 * M_PI * 220 * (double) i / rate) + 0.2 * std::sin (2 * M_PI * 441 * (double) i / rate)
                            + 0.1 * std::sin (2 * M_PI * 663 * (double) i / rate));
        auto t = std::make_shared<veldrin::TonalSource>();
        t->analyse (std::move (x), rate);
        return t;
    }();
    return *s;
}

/** One stretching voice's frames, as the world player makes them. */
struct StretchFrames
{
    StretchFrames()
    {
        player.prepare (rate);
        player.source = &source();
        player.settings.stretch = 1.0f;
        player.settings.purity = 0.5f;
    }
    double next() { return player.stretchWindow (player.stretch[0], 1.2, 60, false); }

    veldrin::WorldPlayer player;
};

/** The floor a frame is measured against: the two inverse transforms of order 14 it makes. */
struct TwoInverseTransforms
{
    void run()
    {
        for (int k = 0; k < 2; ++k)
        {
            fft.performRealOnlyInverseTransform (data.data());
            benchmark::DoNotOptimize (data.data());
        }
    }

    juce::dsp::FFT fft { 14 };
    std::vector<float> data = std::vector<float> (2 * 16384, 0.5f);   // shrinks through repeated transforms: flush denormals
};

void BM_StretchWindow (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StretchFrames frames;
    for (auto _ : state)
        benchmark::DoNotOptimize (frames.next());
}
BENCHMARK (BM_StretchWindow)->Unit (benchmark::kMicrosecond);

void BM_TwoInverseTransformsOfOrder14 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    TwoInverseTransforms transforms;
    for (auto _ : state)
        transforms.run();
}
BENCHMARK (BM_TwoInverseTransformsOfOrder14)->Unit (benchmark::kMicrosecond);

/** Both in one loop, each iteration timing one frame and then its two transforms on their own, so
    that a busy machine slows both alike. "frame_over_two_inverse_transforms" is the median of the
    per-iteration ratios, which bursts of load on a shared machine barely move. */
void BM_StretchWindowAgainstItsTransforms (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StretchFrames frames;
    TwoInverseTransforms transforms;
    std::vector<double> ratios;
    ratios.reserve (1 << 20);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize (frames.next());
        const auto t1 = Clock::now();
        transforms.run();
        const auto t2 = Clock::now();
        if (ratios.size() < ratios.capacity())
            ratios.push_back (std::chrono::duration<double> (t1 - t0).count() / std::chrono::duration<double> (t2 - t1).count());
    }
    if (! ratios.empty())
    {
        std::nth_element (ratios.begin(), ratios.begin() + (long) ratios.size() / 2, ratios.end());
        state.counters["frame_over_two_inverse_transforms"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK (BM_StretchWindowAgainstItsTransforms)->Unit (benchmark::kMicrosecond);

void sixteenVoices (benchmark::State& state, float stretch)
{
    juce::ScopedNoDenormals noDenormals;
    veldrin::WorldPlayer player;
    player.prepare (rate);
    player.source = &source();
    player.settings.stretch = stretch;
    player.settings.pluck = 0.0f;
    for (int v = 0; v < 16; ++v)
        player.startVoice (40 + 3 * v, 0.8f, -1, -1);
    std::vector<float> l (block), r (block);
    for (auto _ : state)
    {
        player.render (l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void BM_WorldSixteenGrainVoices (benchmark::State& state) { sixteenVoices (state, 0.0f); }
BENCHMARK (BM_WorldSixteenGrainVoices);

void BM_WorldSixteenStretchingVoices (benchmark::State& state) { sixteenVoices (state, 0.9f); }
BENCHMARK (BM_WorldSixteenStretchingVoices);
} // namespace
