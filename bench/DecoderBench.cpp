// What reading a sound through the decoder program costs, side by side with reading the same file
// in this process: 20 s of stereo 16-bit WAV at 44.1 kHz and 20 s of MP3. The difference between
// each pair is the decoder's added cost (its target: at most 30 ms per load).
#include "AudioFileWriting.h"
#include "decoder/SoundFileReading.h"
#include "TempFiles.h"
#include "plugin/SoundFileDecoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sys/resource.h>

namespace
{
struct Files
{
    Files()
    {
        folder.createDirectory();
        constexpr double rate = 44100.0;
        juce::AudioBuffer<float> buffer (2, (int) (rate * 20));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.4f * (float) std::sin (2.0 * M_PI * 220.0 * (c + 1) * i / rate));
        veldrin::audiofiles::writeWavFile (wav, buffer, rate);
        juce::ChildProcess lame;
        if (lame.start (juce::StringArray { "lame", "--quiet", "-b", "128", wav.getFullPathName(), mp3.getFullPathName() }, 0))
            lame.waitForProcessToFinish (120000);
        tiny.replaceWithText ("not a sound");
    }
    ~Files() { folder.deleteRecursively(); }

    juce::File folder = veldrin::test::uniqueTempFile ("veldrin-bench");
    juce::File wav = folder.getChildFile ("twenty.wav"), mp3 = folder.getChildFile ("twenty.mp3"), tiny = folder.getChildFile ("tiny.wav");
};

const Files& files()
{
    static Files f;
    return f;
}

void inProcess (benchmark::State& state, const juce::File& file)
{
    for (auto _ : state)
    {
        auto sound = veldrin::decoding::readSoundFile (file, { 20.0, true });
        if (! sound.ok())
            state.SkipWithError ("unreadable");
        benchmark::DoNotOptimize (sound.channels.data());
    }
}

double childCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void throughDecoder (benchmark::State& state, const juce::File& file, bool expectSound = true)
{
    veldrin::SoundFileDecoder decoder;
    const double childCpuBefore = childCpuMs();
    for (auto _ : state)
    {
        auto sound = decoder.decode (file, { 20.0, true, 2048 });
        if (sound.has_value() != expectSound)
            state.SkipWithError (decoder.getLastProblem().toRawUTF8());
        benchmark::DoNotOptimize (sound);
    }
    // The decoder's own processor time, which the CPU column (this process only) leaves out.
    state.counters["decoder_cpu_ms"] = benchmark::Counter ((childCpuMs() - childCpuBefore) / (double) state.iterations());
}

void BM_WavInProcess (benchmark::State& state) { inProcess (state, files().wav); }
void BM_WavThroughDecoder (benchmark::State& state) { throughDecoder (state, files().wav); }
void BM_Mp3InProcess (benchmark::State& state) { inProcess (state, files().mp3); }
void BM_Mp3ThroughDecoder (benchmark::State& state) { throughDecoder (state, files().mp3); }
// Starting the program and hearing its refusal: the fixed part of the cost.
void BM_DecoderRoundTripOnly (benchmark::State& state) { throughDecoder (state, files().tiny, false); }
} // namespace

BENCHMARK (BM_WavInProcess)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WavThroughDecoder)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Mp3InProcess)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Mp3ThroughDecoder)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_DecoderRoundTripOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
