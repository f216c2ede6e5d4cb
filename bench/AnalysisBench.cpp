// Analysis of a world sound: 20 s at 48 kHz, tonal and noise, and the built-in drone.
#include "analysis/BuiltInDrone.h"
#include "analysis/TonalSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
// Times how long a TonalSource takes to analyse twenty seconds of synthetic sound, at 48 kHz or 1
// MHz, and the built-in drone. Each input is made once ahead of the timing loop, while each pass
// builds a new source, so nothing held in one source carries over to the next. Where a benchmark
// has an argument, engineOf turns it into the transform to use, which lets two engines be compared
// on identical samples. The last benchmark times the drone's synthesis by itself.
std::vector<float> twentySeconds (bool tonal, double rate = 48000.0)
{
    // 960000 samples at 48 kHz, but 20 million at 1 MHz, about 80 MB of floats.
    std::vector<float> x ((size_t) (20 * rate));
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        // The third partial's level swings between 0.05 and 0.15, so the sum never exceeds 0.3 +
        // 0.2 + 0.15 = 0.65.
        x[i] = tonal ? (float) (0.3 * std::sin (2 * M_PI * 220 * t) + 0.2 * std::sin (2 * M_PI * 440.5 * t)
                                + 0.1 * std::sin (2 * M_PI * 661 * t) * (1 + 0.5 * std::sin (t)))
                     : noise (random);
    }
    return x;
}

/** Argument 0: the transforms in use (FFTW's shared plans); 1: the framework's FFT (the old engine). */
veldrin::RealTransform::Engine engineOf (const benchmark::State& state)
{
    return state.range (0) == 0 ? veldrin::RealTransform::Engine::fastest : veldrin::RealTransform::Engine::framework;
}

void analyse (benchmark::State& state, bool tonal)
{
    const auto x = twentySeconds (tonal);
    for (auto _ : state)
    {
        veldrin::TonalSource s;
        s.analyse (x, 48000.0, engineOf (state));
        benchmark::DoNotOptimize (s.loopA.data());
    }
}

void BM_AnalyseTwentySecondsTonal (benchmark::State& state) { analyse (state, true); }
BENCHMARK (BM_AnalyseTwentySecondsTonal)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_AnalyseTwentySecondsNoise (benchmark::State& state) { analyse (state, false); }
BENCHMARK (BM_AnalyseTwentySecondsNoise)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The longest sound at the highest rate a sound may have (1 MHz): seconds of sound analysed per
// second of work.
void BM_AnalyseTwentySecondsAtTheHighestRate (benchmark::State& state)
{
    constexpr double rate = 1.0e6;
    const auto x = twentySeconds (true, rate);
    for (auto _ : state)
    {
        veldrin::TonalSource s;
        s.analyse (x, rate);
        benchmark::DoNotOptimize (s.loopA.data());
    }
    // kIsRate divides this total by the measured time, so one pass taking 4 s would report 20 / 4
    // = 5.
    state.counters["x_realtime"] = benchmark::Counter (20.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_AnalyseTwentySecondsAtTheHighestRate)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_AnalyseBuiltInDrone (benchmark::State& state)
{
    const auto x = veldrin::BuiltInDrone::synthesise();
    for (auto _ : state)
    {
        veldrin::TonalSource s;
        s.analyse (x, veldrin::BuiltInDrone::sampleRate, engineOf (state));
        benchmark::DoNotOptimize (s.loopA.data());
    }
}
BENCHMARK (BM_AnalyseBuiltInDrone)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
void BM_SynthesiseBuiltInDrone (benchmark::State& state)
{
    // Inside the loop, unlike in BM_AnalyseBuiltInDrone, because here the synthesis is what is
    // measured.
    for (auto _ : state)
        benchmark::DoNotOptimize (veldrin::BuiltInDrone::synthesise().data());
}
BENCHMARK (BM_SynthesiseBuiltInDrone)->Unit (benchmark::kMillisecond);
} // namespace
