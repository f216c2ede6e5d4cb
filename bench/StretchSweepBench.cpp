// The costliest block, not the average: a 16-key world chord at 64-sample blocks at 48 kHz while the
// mod wheel sweeps Stretch ("still") across the point where world voices move to the stretch player.
#include "plugin/VeldrinAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr double blockPeriodMs = 1000.0 * block / rate;

/** This thread's processor time in ms: what a block costs on one core, without the time other
    processes on a shared machine take the core away (which the wall clock would count). */
double threadMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

struct SweptChord
{
    SweptChord()
    {
        p.setPlayConfigDetails (0, 2, rate, block);
        p.prepareToPlay (rate, block);
        buffer.setSize (2, block);
        set ("zone1", 2);   // the whole keyboard plays the world
        set ("pluckW", 0.0f);
        wheel (0);
        juce::MidiBuffer chord;
        for (int k = 0; k < 16; ++k)
            chord.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);
        render (chord);
        for (int b = 0; b < 32; ++b)   // world starts are spread over blocks: let all sixteen sound
            render (none);
    }

    void set (const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    /** The mod wheel (bound to "still"); its value reaches the world at the next block. */
    void wheel (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
        render (midi);
    }

    void render (juce::MidiBuffer& midi) { p.processBlock (buffer, midi); }

    /** Voices that moved into the stretch player since the last call. */
    int newlyStretching()
    {
        int count = 0;
        for (size_t i = 0; i < wasStretching.size(); ++i)
        {
            const bool now = p.world.voices[i].active && p.world.voices[i].stretching;
            count += now && ! wasStretching[i];
            wasStretching[i] = now;
        }
        return count;
    }

    VeldrinAudioProcessor p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer none;
    std::array<bool, veldrin::WorldPlayer::numVoices> wasStretching {};
};

/** One sweep: the wheel rises from 0 to 15 (Stretch 0 to 0.12, across 0.06) a step per block, holds
    for two stretch hops, falls back and holds until the voices play grains again. Each block of the
    sweep is timed on its own, in processor time (and on the wall clock). Every sweep plays the same
    blocks, so each block's cost is the median over the sweeps, which a burst of load from other
    processes on a shared machine barely moves; the costliest block is the largest of these. */
void BM_WorldChordStretchSweepCostliestBlock (benchmark::State& state)
{
    SweptChord s;
    std::vector<std::vector<double>> cost, wall;   // [block of the sweep][sweep]
    int mostSwitches = 0;
    using Clock = std::chrono::steady_clock;
    size_t index = 0;
    auto timed = [&] (juce::MidiBuffer& midi) {
        const auto w0 = Clock::now();
        const double t0 = threadMs();
        s.render (midi);
        const double t1 = threadMs();
        const auto w1 = Clock::now();
        if (cost.size() <= index)
        {
            cost.emplace_back();
            wall.emplace_back();
        }
        cost[index].push_back (t1 - t0);
        wall[index].push_back (std::chrono::duration<double, std::milli> (w1 - w0).count());
        ++index;
        mostSwitches = std::max (mostSwitches, s.newlyStretching());
    };
    auto moveWheel = [&] (int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
        timed (midi);
    };
    for (auto _ : state)
    {
        index = 0;
        for (int value = 0; value <= 15; ++value)
            moveWheel (value);
        for (int b = 0; b < 2 * 2048 / block; ++b)
            timed (s.none);
        for (int value = 15; value >= 0; --value)
            moveWheel (value);
        for (int b = 0; b < 16; ++b)
            timed (s.none);
    }
    auto median = [] (std::vector<double>& x) {
        std::nth_element (x.begin(), x.begin() + (long) x.size() / 2, x.end());
        return x[x.size() / 2];
    };
    double costliest = 0.0, costliestWall = 0.0, typical = 0.0;
    std::vector<double> medians;
    for (size_t b = 0; b < cost.size(); ++b)
    {
        medians.push_back (median (cost[b]));
        costliest = std::max (costliest, medians.back());
        costliestWall = std::max (costliestWall, median (wall[b]));
    }
    typical = median (medians);
    state.counters["costliest_block_ms"] = costliest;
    state.counters["costliest_block_pct_of_period"] = 100.0 * costliest / blockPeriodMs;
    state.counters["costliest_block_wall_ms"] = costliestWall;
    state.counters["typical_block_ms"] = typical;
    state.counters["most_switches_in_a_block"] = mostSwitches;
}
BENCHMARK (BM_WorldChordStretchSweepCostliestBlock)->Unit (benchmark::kMillisecond)->MinTime (5.0);
} // namespace
