// Output stage cost: the reverb and the limiter per sample, and the whole stage per block.
#include "engine/OutputStage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Feeds fixed-seed noise in blocks of 512 through the reverb, the limiter and the whole output
// stage, and reports each one's speed against real time. Each benchmark prepares its processor and
// makes its noise before the loop, so that setup is not timed. Left and right come from different
// seeds and so carry different signals.
constexpr double rate = 48000.0;
constexpr int block = 512;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-0.3f, 0.3f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = d (random);
    return x;
}

void realtimeCounter (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void BM_SpaceReverb (benchmark::State& state)
{
    veldrin::SpaceReverb reverb;
    reverb.prepare (rate);
    auto l = noise (block, 1), r = noise (block, 2);
    for (auto _ : state)
    {
        reverb.process (l.data(), r.data(), block, 0.5f, 0.5f);
        benchmark::DoNotOptimize (l.data());
    }
    realtimeCounter (state);
}
BENCHMARK (BM_SpaceReverb);

// The line gains recomputed at every sample (as when "depth" moves every sample): the cost the
// reverb had before it recomputed them only when "depth" changes.
void BM_SpaceReverbGainsEverySample (benchmark::State& state)
{
    veldrin::SpaceReverb reverb;
    reverb.prepare (rate);
    auto l = noise (block, 1), r = noise (block, 2);
    float depth = 0.5f;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            // The exact comparison works because depth only ever holds one of these two literals;
            // it flips at each sample, so consecutive calls never get the same value.
            depth = depth == 0.5f ? 0.50001f : 0.5f;
            // A length of 1 also brings the overhead of 512 calls per block into the figure, where
            // BM_SpaceReverb makes one.
            reverb.process (l.data() + i, r.data() + i, 1, 0.5f, depth);
        }
        benchmark::DoNotOptimize (l.data());
    }
    realtimeCounter (state);
}
BENCHMARK (BM_SpaceReverbGainsEverySample);

void BM_Limiter (benchmark::State& state)
{
    veldrin::Limiter limiter;
    limiter.prepare (rate);
    auto l = noise (block, 3), r = noise (block, 4);
    for (auto _ : state)
    {
        limiter.process (l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
    }
    realtimeCounter (state);
}
BENCHMARK (BM_Limiter);

void BM_OutputStageWhole (benchmark::State& state)
{
    veldrin::OutputStage stage;
    stage.prepare (rate, block);
    veldrin::OutputStage::Settings s;
    s.drive = 0.5f;
    s.driveWorld = 0.5f;
    s.space = 0.5f;
    stage.setTargets (s);
    const auto a = noise (block, 5), b = noise (block, 6);
    std::vector<float> sl, sr, wl, wr, l (block), r (block);
    for (auto _ : state)
    {
        // Refilled so that each pass starts from the same samples, whatever process did to them.
        // The vectors are empty until the first pass; later copies reuse their storage.
        sl = a; sr = b; wl = b; wr = a;
        stage.process (sl.data(), sr.data(), wl.data(), wr.data(), l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
    }
    realtimeCounter (state);
}
BENCHMARK (BM_OutputStageWhole);
} // namespace
