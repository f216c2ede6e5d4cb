// Synth cost: per voice and sample for each wave and layer, the pulse step, and 32 voices.
#include "engine/Synth.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Callers adjust the returned synth further (pulse settings, pressed keys) before their timed loop
// starts, so setup stays out of the measurement.
veldrin::Synth makeSynth (int wave, int layer)
{
    veldrin::Synth s;
    s.setSampleRate (rate);
    s.settings.wave = wave;
    s.settings.layer = layer;
    s.settings.layerAmount = 0.5f;
    s.settings.pluck = 0.0f;      // hold forever, so the measured voices keep sounding
    s.settings.pulseAmount = 0.5f;
    return s;
}

void renderVoices (benchmark::State& state, int wave, int layer, int voices)
{
    juce::ScopedNoDenormals noDenormals;   // as the block processor does
    auto s = makeSynth (wave, layer);
    // The notes stay within 36 to 95 and do not repeat, since 7 and 60 share no factor: voice 8
    // gets 36 + 56 = 92, voice 9 wraps to 36 + 3 = 39.
    for (int v = 0; v < voices; ++v)
        s.start (36 + (v * 7) % 60, 0.8f, -1, 0, 1.0, -1, -1);
    std::vector<float> l (block), r (block);
    for (auto _ : state)
    {
        s.renderVoices (l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
    }
    // Counting voices as well as samples keeps runs with different voice counts comparable: ten
    // iterations of one voice make 5120 voice samples, which kIsRate then divides by the elapsed
    // time.
    const double voiceSamples = (double) state.iterations() * block * voices;
    state.counters["voice_samples_per_s"] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsRate);
    // Seconds of audio rendered per second of CPU: above 1 is faster than real time.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void BM_SynthVoice (benchmark::State& state)
{
    renderVoices (state, (int) state.range (0), (int) state.range (1), 1);
    state.SetLabel (std::string ("wave ") + std::to_string (state.range (0)) + " layer " + std::to_string (state.range (1)));
}
// The product of both lists gives twenty runs, four waves by five layers, each with one voice.
BENCHMARK (BM_SynthVoice)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4 } });

void BM_Synth32VoicesBellAndPulse (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto s = makeSynth (2, 2);
    // 24000 samples a beat at 48 kHz is half a second, hence 120 bpm.
    s.samplesPerBeat = rate / 2.0;
    for (int v = 0; v < 8; ++v)
        s.pressKeyState (48 + v * 3, 0.8f);
    // The first 24 voices get -1 as third argument, as in renderVoices, and the last eight get
    // 0.5, so one block mixes both kinds.
    for (int v = 0; v < 32; ++v)
        s.start (36 + (v * 7) % 60, 0.8f, v < 24 ? -1.0 : 0.5, 0, 0.5, -1, -1);
    std::vector<float> l (block), r (block);
    int blocks = 0;
    for (auto _ : state)
    {
        s.renderVoices (l.data(), r.data(), block);
        // The count runs on across iterations, so the first step follows the twelfth block and its
        // cost is averaged into the block time.
        if (++blocks % 12 == 0)   // a 1/8 step at 120 bpm is about 12 blocks
            s.step();
        benchmark::DoNotOptimize (l.data());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Synth32VoicesBellAndPulse);

// Times step() without rendering, with eight keys held.
void BM_PulseStep (benchmark::State& state)
{
    auto s = makeSynth (2, 0);
    s.settings.pattern = 7;
    s.settings.pulseAmount = 1.0f;
    for (int v = 0; v < 8; ++v)
        s.pressKeyState (48 + v * 3, 0.8f);
    for (auto _ : state)
    {
        s.step();
        // Nothing is returned to hold on to, so this forces the step's writes to memory and keeps
        // the compiler from dropping them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PulseStep);
} // namespace
