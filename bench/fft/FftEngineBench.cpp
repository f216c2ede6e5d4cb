// JUCE's own (fallback) FFT engine against FFTW, which the instrument is built with.
// This binary compiles JUCE's DSP module without FFTW, so juce::dsp::FFT here is the fallback.
#include <juce_dsp/juce_dsp.h>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

namespace
{
void BM_JuceFallbackForwardMagnitudesOrder12 (benchmark::State& state)
{
    juce::dsp::FFT fft (12);
    // The transform works in place and needs room for twice its size in floats, although only the
    // first 4096 are input.
    std::vector<float> data (2 * 4096, 0.25f);
    for (auto _ : state)
    {
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        benchmark::DoNotOptimize (data.data());
    }
}
BENCHMARK (BM_JuceFallbackForwardMagnitudesOrder12)->Unit (benchmark::kMicrosecond);

void BM_JuceFallbackInverseOrder14 (benchmark::State& state)
{
    juce::dsp::FFT fft (14);
    std::vector<float> data (2 * 16384, 0.25f);
    for (auto _ : state)
    {
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
}
BENCHMARK (BM_JuceFallbackInverseOrder14)->Unit (benchmark::kMicrosecond);

void BM_FftwForwardOrder12 (benchmark::State& state)
{
    std::vector<float> in (4096, 0.25f);
    // Real input gives a symmetric spectrum, so only 4096 / 2 + 1 = 2049 bins are stored.
    std::vector<fftwf_complex> out (2049);
    // The plan keeps these two addresses, so neither vector may be resized before the last
    // execute. FFTW_ESTIMATE chooses without running trial transforms and so leaves the filled
    // input intact.
    auto plan = fftwf_plan_dft_r2c_1d (4096, in.data(), out.data(), FFTW_ESTIMATE);
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out.data());
    }
    fftwf_destroy_plan (plan);
}
BENCHMARK (BM_FftwForwardOrder12)->Unit (benchmark::kMicrosecond);

void BM_FftwInverseOrder14 (benchmark::State& state)
{
    // 16384 / 2 + 1 = 8193 complex bins describe the 16384 real output samples.
    std::vector<fftwf_complex> in (8193);
    for (auto& c : in) { c[0] = 0.25f; c[1] = 0.1f; }
    std::vector<float> out (16384);
    // Planning happens before the loop, so the figures cover execution alone, as they do for the
    // JUCE engines constructed ahead of their loops.
    auto plan = fftwf_plan_dft_c2r_1d (16384, in.data(), out.data(), FFTW_ESTIMATE);
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out.data());
    }
    fftwf_destroy_plan (plan);
}
BENCHMARK (BM_FftwInverseOrder14)->Unit (benchmark::kMicrosecond);
} // namespace

// Supplies main(), which runs the benchmarks registered above.
BENCHMARK_MAIN();
