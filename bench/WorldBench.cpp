// World player cost: one stretch frame against its two inverse transforms and against the old
// engine's frame, the transform in use against the best plan, and 16 voices.
#include "analysis/FftwPlans.h"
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

using Engine = veldrin::RealTransform::Engine;
using Clock = std::chrono::steady_clock;

double seconds (Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double> (to - from).count(); }

/** One stretching voice's frames, as the world player makes them, with either transform engine. */
struct StretchFrames
{
    explicit StretchFrames (Engine engine = Engine::fastest)
    {
        player.prepare (rate, engine);
        player.source = &source();
        player.settings.stretch = 1.0f;
        player.settings.purity = 0.5f;
    }
    double next() { return player.stretchWindow (player.stretch[0], 1.2, 60, false); }

    veldrin::WorldPlayer player;
};

/** The floor a frame is measured against: the two inverse transforms of order 14 it makes, with
    the frame's engine (the framework's transforms work in place and scale their output). */
struct TwoInverseTransforms
{
    explicit TwoInverseTransforms (Engine engine = Engine::fastest) : transform (14, veldrin::RealTransform::Direction::inverse, engine) {}

    void run()
    {
        for (int k = 0; k < 2; ++k)
        {
            std::fill (transform.input(), transform.input() + 16386, 0.5f);   // as the frame writes every bin
            transform.perform();
            benchmark::DoNotOptimize (transform.output());
        }
    }

    veldrin::RealTransform transform;
};

/** The median of per-iteration ratios, which bursts of load on a shared machine barely move. */
struct MedianRatio
{
    MedianRatio() { ratios.reserve (1 << 20); }
    void add (double numerator, double denominator)
    {
        if (ratios.size() < ratios.capacity())
            ratios.push_back (numerator / denominator);
    }
    void report (benchmark::State& state, const char* name)
    {
        if (ratios.empty())
            return;
        std::nth_element (ratios.begin(), ratios.begin() + (long) ratios.size() / 2, ratios.end());
        state.counters[name] = ratios[ratios.size() / 2];
    }
    std::vector<double> ratios;
};

Engine engineOf (const benchmark::State& state) { return state.range (0) == 0 ? Engine::fastest : Engine::framework; }

/** Argument 0: the transform in use (FFTW's shared plans); 1: the framework's FFT (the old engine). */
void BM_StretchWindow (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StretchFrames frames (engineOf (state));
    for (auto _ : state)
        benchmark::DoNotOptimize (frames.next());
}
BENCHMARK (BM_StretchWindow)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_TwoInverseTransformsOfOrder14 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    TwoInverseTransforms transforms (engineOf (state));
    for (auto _ : state)
        transforms.run();
}
BENCHMARK (BM_TwoInverseTransformsOfOrder14)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

/** Both in one loop, each iteration timing one frame and then its two transforms on their own, so
    that a busy machine slows both alike. "frame_over_two_inverse_transforms" is the median of the
    per-iteration ratios. Argument: the engine, as above. */
void BM_StretchWindowAgainstItsTransforms (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StretchFrames frames (engineOf (state));
    TwoInverseTransforms transforms (engineOf (state));
    MedianRatio ratio;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize (frames.next());
        const auto t1 = Clock::now();
        transforms.run();
        const auto t2 = Clock::now();
        ratio.add (seconds (t0, t1), seconds (t1, t2));
    }
    ratio.report (state, "frame_over_two_inverse_transforms");
}
BENCHMARK (BM_StretchWindowAgainstItsTransforms)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

/** Today's frame against the old one (the framework's FFT), alternately in one loop:
    "old_over_new" is the median of the per-iteration ratios. */
void BM_StretchWindowAgainstTheOldEngine (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StretchFrames now, old (Engine::framework);
    MedianRatio ratio;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize (now.next());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize (old.next());
        const auto t2 = Clock::now();
        ratio.add (seconds (t1, t2), seconds (t0, t1));
    }
    ratio.report (state, "old_over_new");
}
BENCHMARK (BM_StretchWindowAgainstTheOldEngine)->Unit (benchmark::kMicrosecond);

#if VELDRIN_FFTW
/** The best inverse transform of order 14 this machine offers: FFTW's measuring planner on aligned
    arrays, out of place, planned afresh here (the process's wisdom set aside meanwhile), so that it
    is a second, independent measurement rather than the plan in use found again. */
struct BestInverseTransform
{
    BestInverseTransform()
    {
        const std::lock_guard<std::recursive_mutex> lock (veldrin::FftwPlans::plannerLock());
        char* wisdom = fftwf_export_wisdom_to_string();
        fftwf_forget_wisdom();
        plan = fftwf_plan_dft_c2r_1d (16384, reinterpret_cast<fftwf_complex*> (in), out, FFTW_MEASURE | FFTW_DESTROY_INPUT);
        if (wisdom != nullptr)
        {
            fftwf_import_wisdom_from_string (wisdom);
            free (wisdom);
        }
    }
    ~BestInverseTransform()
    {
        const std::lock_guard<std::recursive_mutex> lock (veldrin::FftwPlans::plannerLock());
        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
    }
    void run()
    {
        std::fill (in, in + 16386, 0.5f);
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
    }

    float* in = fftwf_alloc_real (16386);
    float* out = fftwf_alloc_real (16386);
    fftwf_plan plan = nullptr;
};

/** The inverse transform of order 14 in use against the best plan this machine offers and against
    the framework's FFT, alternately in one loop (each timed over two transforms): the medians of
    "in_use_over_best_plan" and "framework_over_best_plan". */
void BM_InverseTransformOfOrder14AgainstTheBestPlan (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    TwoInverseTransforms inUse, framework (Engine::framework);
    BestInverseTransform best;
    MedianRatio inUseRatio, frameworkRatio;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        inUse.run();
        const auto t1 = Clock::now();
        best.run();
        best.run();
        const auto t2 = Clock::now();
        framework.run();
        const auto t3 = Clock::now();
        inUseRatio.add (seconds (t0, t1), seconds (t1, t2));
        frameworkRatio.add (seconds (t2, t3), seconds (t1, t2));
    }
    inUseRatio.report (state, "in_use_over_best_plan");
    frameworkRatio.report (state, "framework_over_best_plan");
}
BENCHMARK (BM_InverseTransformOfOrder14AgainstTheBestPlan)->Unit (benchmark::kMicrosecond);
#endif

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
