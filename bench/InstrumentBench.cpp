// Whole-instrument scenarios at 48 kHz / 512, through processBlock, as a host would drive it.
#include "ProcessorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
// Drives a whole processor block by block and reports how many times faster than real time it
// runs. Each scenario sets its parameters and presses its keys before calling run, so that setup
// stays outside the timing, and no key is released while blocks are timed. The construction
// benchmark stands apart: it makes processors and processes no audio.
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

/** The tests' processor harness at the benchmarks' rate and block size. */
struct Scenario : veldrin::test::Harness
{
    Scenario() : Harness (benchRate, benchBlock) {}

    void run (benchmark::State& state)
    {
        for (auto _ : state)
        {
            process();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        // A block is 512 / 48000 s, about 10.67 ms of sound, so processing one in 1 ms would
        // report about 10.7.
        state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * benchBlock / benchRate, benchmark::Counter::kIsRate);
    }
};

// The array behind the list lives as long as this namespace-scope object, so the benchmarks can
// still read it when they run.
std::initializer_list<int> eightKeys { 48, 52, 55, 59, 62, 65, 69, 72 };

void BM_InstrumentIdle (benchmark::State& state)
{
    Scenario s;
    s.run (state);
}
BENCHMARK (BM_InstrumentIdle);

void BM_InstrumentEightKeysPulseLayer (benchmark::State& state)
{
    Scenario s;
    s.set ("zone1", 1);
    s.set ("layer", 2);
    s.set ("pulse", 0.8f);
    s.set ("pluck", 0.0f);
    s.press (eightKeys);
    s.run (state);
}
BENCHMARK (BM_InstrumentEightKeysPulseLayer);

void BM_InstrumentThirtyTwoSynthVoices (benchmark::State& state)
{
    Scenario s;
    s.set ("zone1", 1);
    s.set ("pulse", 0.0f);
    s.set ("pluck", 0.0f);
    // Each round shifts the eight keys up by one; as they lie 8 apart and k stops at 3, the 32
    // keys from 36 to 95 are all different.
    for (int k = 0; k < 4; ++k)
        s.press ({ 36 + k, 44 + k, 52 + k, 60 + k, 68 + k, 76 + k, 84 + k, 92 + k });
    s.run (state);
}
BENCHMARK (BM_InstrumentThirtyTwoSynthVoices);

void worldVoices (benchmark::State& state, float stretch)
{
    Scenario s;
    s.set ("zone1", 2);
    s.set ("still", stretch);
    s.set ("pluckW", 0.0f);
    s.press ({ 40, 43, 47, 50, 52, 55, 59, 62 });
    s.press ({ 64, 67, 71, 74, 76, 79, 83, 86 });
    s.run (state);
}

void BM_InstrumentSixteenGrainWorldVoices (benchmark::State& state) { worldVoices (state, 0.0f); }
BENCHMARK (BM_InstrumentSixteenGrainWorldVoices);

void BM_InstrumentSixteenStretchingWorldVoices (benchmark::State& state) { worldVoices (state, 0.8f); }
BENCHMARK (BM_InstrumentSixteenStretchingWorldVoices);

void BM_InstrumentEverything (benchmark::State& state)
{
    Scenario s;
    s.set ("layer", 2);
    s.set ("pulse", 0.8f);
    s.set ("pluck", 0.0f);
    s.set ("pluckW", 0.0f);
    s.set ("still", 0.8f);
    s.set ("drive", 0.5f);
    s.set ("driveW", 0.5f);
    s.set ("space", 0.6f);
    for (int k = 0; k < 4; ++k)
        s.press ({ 36 + k, 44 + k, 52 + k, 60 + k, 68 + k, 76 + k, 84 + k, 92 + k });
    s.run (state);
}
BENCHMARK (BM_InstrumentEverything);

void BM_PluginConstruction (benchmark::State& state)
{
    VeldrinAudioProcessor first;   // the drone's analysis is made once per process
    for (auto _ : state)
    {
        // Destroying the instance at the end of the pass is timed too.
        VeldrinAudioProcessor another;
        benchmark::DoNotOptimize (&another);
    }
}
BENCHMARK (BM_PluginConstruction)->Unit (benchmark::kMillisecond);
} // namespace
