// Sand: one simulation tick of the editor's 25 ms frame, with a busy plate and with a silent one,
// beside the floor a busy tick cannot go below (its random draws, whose order is fixed).
// The frame budget (tick + paint) is 4 ms at scale 1; the tick should take well under half.
#include "sand/PolarNormals.h"
#include "sand/SandKernels.h"
#include "sand/Sim.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** Eight sounding voices (a chord over three octaves, synth and world) and twelve live rings. */
struct BusyPlate
{
    veldrin::Sim sim;
    veldrin::MersenneTwister rng { 1 };
    std::vector<veldrin::Vibration> voices { { 36, 0.9f }, { 43, 0.7f }, { 48, 0.6f }, { 55, 0.5f },
                                             { 60, 0.5f }, { 64, 0.4f }, { 67, 0.35f }, { 72, 0.3f } };

    BusyPlate()
    {
        sim.scatter (rng);
        sim.tick (voices, rng);            // shapes cached, as after the chord's first frame
    }

    /** Keeps twelve rings alive at spread ages, as under a fast arpeggio. */
    void refreshRings (int frame)
    {
        if (frame % 8 == 0)
            sim.addRing ((48 + frame % 24) | (100 << 8));
        while (sim.rings.size() < (size_t) veldrin::Sim::maxRings)
            sim.addRing ((50 + (int) sim.rings.size()) | (90 << 8));
    }
};

void reportFrames (benchmark::State& state)
{
    state.counters["ticks_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    // Share of the 4 ms frame budget (tick + paint at scale 1) one tick takes.
    state.counters["budget_share"] = benchmark::Counter ((double) state.iterations() * 0.004,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Busy ticks, twelve rings kept alive, through `tick` (plate, frame). */
template <class Tick>
void tickBusy (benchmark::State& state, Tick tick)
{
    BusyPlate plate;
    int frame = 0;
    for (auto _ : state)
    {
        plate.refreshRings (frame++);
        tick (plate);
        benchmark::DoNotOptimize (plate.sim.grains.data());
    }
    reportFrames (state);
}

void BM_SimTickEightVoicesTwelveRings (benchmark::State& state)
{
    tickBusy (state, [] (BusyPlate& plate) { plate.sim.tick (plate.voices, plate.rng); });
}
BENCHMARK (BM_SimTickEightVoicesTwelveRings)->Unit (benchmark::kMillisecond);

/** The same tick drawing from std::mt19937 (its state in 64-bit words, one output at a time). */
void BM_SimTickEightVoicesTwelveRingsStdGenerator (benchmark::State& state)
{
    std::mt19937 rng { 1 };
    tickBusy (state, [&rng] (BusyPlate& plate) { plate.sim.tick (plate.voices, rng); });
}
BENCHMARK (BM_SimTickEightVoicesTwelveRingsStdGenerator)->Unit (benchmark::kMillisecond);

/** The same tick grain by grain: the reference the fast tick matches bit for bit. */
void BM_SimTickReferenceEightVoicesTwelveRings (benchmark::State& state)
{
    std::mt19937 rng { 1 };
    tickBusy (state, [&rng] (BusyPlate& plate) { plate.sim.tickReference (plate.voices, rng); });
}
BENCHMARK (BM_SimTickReferenceEightVoicesTwelveRings)->Unit (benchmark::kMillisecond);

void BM_SimTickSilence (benchmark::State& state)
{
    veldrin::Sim sim;
    veldrin::MersenneTwister rng (1);
    sim.scatter (rng);
    const std::vector<veldrin::Vibration> none;
    for (auto _ : state)
    {
        sim.tick (none, rng);
        benchmark::DoNotOptimize (sim.grains.data());
    }
    reportFrames (state);
}
BENCHMARK (BM_SimTickSilence)->Unit (benchmark::kMillisecond);

/** The floor of a busy tick: the normal draws it must take in order (two kicks and two trembles a
    grain), as the tick takes them, with nothing else. */
void BM_SimFloorBusyDraws (benchmark::State& state)
{
    veldrin::MersenneTwister rng (1);
    constexpr size_t grains = veldrin::Sim::numGrains;
    std::vector<float> draws (grains * 4);
    const veldrin::NormalPairColumns columns { { draws.data(), draws.data() + grains },
                                               { draws.data() + 2 * grains, draws.data() + 3 * grains }, 2 };
    for (auto _ : state)
    {
        veldrin::PolarNormals::drawPairs (rng, grains * 2, columns);
        benchmark::DoNotOptimize (draws.data());
    }
    reportFrames (state);
}
BENCHMARK (BM_SimFloorBusyDraws)->Unit (benchmark::kMillisecond);

/** The same draws one at a time through std::normal_distribution from std::mt19937. */
void BM_SimFloorBusyDrawsStdDistribution (benchmark::State& state)
{
    std::mt19937 rng (1);
    std::vector<float> draws ((size_t) veldrin::Sim::numGrains * 4);
    for (auto _ : state)
    {
        std::normal_distribution<float> normal (0.0f, 1.0f);
        for (auto& d : draws)
            d = normal (rng);
        benchmark::DoNotOptimize (draws.data());
    }
    reportFrames (state);
}
BENCHMARK (BM_SimFloorBusyDrawsStdDistribution)->Unit (benchmark::kMillisecond);

/** A busy tick's words from the generator alone (about 1.27 attempts of two words per pair). */
void BM_SimGeneratorWords (benchmark::State& state)
{
    veldrin::MersenneTwister rng (1);
    std::vector<uint32_t> words (61200);
    for (auto _ : state)
    {
        rng.fill (words.data(), words.size());
        benchmark::DoNotOptimize (words.data());
    }
    reportFrames (state);
}
BENCHMARK (BM_SimGeneratorWords)->Unit (benchmark::kMillisecond);

/** The pass over the grains alone (field while sounding, twelve rings, move, edge), in each form
    this processor runs. Arguments: the form (0 baseline, 1 avx2, 2 avx512), sounding (0 or 1), rings (0 or 12). */
void BM_SimGrainPass (benchmark::State& state)
{
    const auto forms = veldrin::sand::runnableSandKernelForms();
    if ((size_t) state.range (0) >= forms.size())
    {
        state.SkipWithError ("this processor does not run the form");
        return;
    }
    const auto* form = forms[(size_t) state.range (0)];
    state.SetLabel (form->name);
    BusyPlate plate;
    plate.refreshRings (0);
    const size_t rows = plate.sim.grains.size();
    std::vector<float> draws (4 * rows, 0.5f);
    std::vector<veldrin::sand::RingFront> fronts;
    for (const auto& r : plate.sim.rings)
        fronts.push_back (veldrin::sand::RingFront::of (r.cx, r.cy, r.age, r.strength));
    std::vector<float> cells (plate.sim.field.size() * veldrin::sand::floatsPerCell);
    veldrin::sand::interleaveCells (plate.sim.field.data(), plate.sim.gradX.data(), plate.sim.gradY.data(), cells.data());
    const veldrin::sand::PassSettings settings { state.range (1) != 0, 1.0f, cells.data(), fronts.data(),
                                                 state.range (2) != 0 ? fronts.size() : 0 };
    for (auto _ : state)
    {
        auto grains = plate.sim.grains;
        form->passGrains (settings, grains.data(), { draws.data(), draws.data() + rows, draws.data() + 2 * rows, draws.data() + 3 * rows },
                          grains.size());
        benchmark::DoNotOptimize (grains.data());
    }
    reportFrames (state);
}
BENCHMARK (BM_SimGrainPass)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 12 } })->Unit (benchmark::kMillisecond);

/** What the first frame of a new note adds: one 96 x 96 mode shape. */
void BM_SimShapeOfANote (benchmark::State& state)
{
    int note = 0;
    for (auto _ : state)
    {
        auto shape = veldrin::Sim::shapeOf (note++ & 127);
        benchmark::DoNotOptimize (shape.data());
    }
}
BENCHMARK (BM_SimShapeOfANote)->Unit (benchmark::kMicrosecond);
} // namespace
