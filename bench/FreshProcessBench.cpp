// A plug-in instance in a fresh process: this binary runs itself as the process, which makes a
// first instance (the drone's analysis and the transforms' plans included) and a second one, each
// made and prepared as a host would, and prints how long each took.
#include "analysis/FftwPlans.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace veldrin::bench
{
namespace
{
constexpr const char* childFlag = "--veldrin-fresh-process";
constexpr const char* withoutCache = "without-cache";

double makeAndPrepareOne()
{
    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<VeldrinAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);
    const auto done = std::chrono::steady_clock::now();
    processor->releaseResources();
    return std::chrono::duration<double, std::milli> (done - start).count();
}
} // namespace

bool isFreshProcessChild (int argc, char** argv) { return argc >= 2 && std::strcmp (argv[1], childFlag) == 0; }

int runFreshProcessChild (int argc, char** argv)
{
   #if VELDRIN_FFTW
    if (argc >= 3 && std::strcmp (argv[2], withoutCache) == 0)
    {
        // As on a machine where the plans were never measured: quick plans, measured meanwhile.
        auto settings = FftwPlans::defaultSettings();
        settings.wisdomFile = juce::File();
        FftwPlans::configureShared (settings);
    }
   #else
    juce::ignoreUnused (argc, argv);
   #endif
    const double first = makeAndPrepareOne();
    const double second = makeAndPrepareOne();
    std::printf ("%.4f %.4f\n", first, second);
    std::fflush (stdout);
    return 0;
}

namespace
{
/** Counters: the medians of the first and the second instance's time, in ms. */
void freshProcess (benchmark::State& state, bool cache)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<double> firsts, seconds;
    for (auto _ : state)
    {
        juce::ChildProcess child;
        juce::StringArray command { self, childFlag };
        if (! cache)
            command.add (withoutCache);
        if (! child.start (command, juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("could not start the process");
            return;
        }
        const auto out = juce::StringArray::fromTokens (child.readAllProcessOutput(), " \n", "");
        child.waitForProcessToFinish (60000);
        if (out.size() < 2)
        {
            state.SkipWithError ("the process printed no times");
            return;
        }
        firsts.push_back (out[0].getDoubleValue());
        seconds.push_back (out[1].getDoubleValue());
        state.SetIterationTime (firsts.back() / 1000.0);
    }
    auto median = [] (std::vector<double> v) {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["first_instance_ms"] = median (firsts);
    state.counters["second_instance_ms"] = median (seconds);
}

/** With the measured plans in the user's cache (every run after the first on a machine). */
void BM_PluginFirstInstanceInAFreshProcess (benchmark::State& state) { freshProcess (state, true); }
BENCHMARK (BM_PluginFirstInstanceInAFreshProcess)->UseManualTime()->Iterations (7)->Unit (benchmark::kMillisecond);

/** Without a cache: quick plans at once, measured ones in the background. */
void BM_PluginFirstInstanceInAFreshProcessWithoutCache (benchmark::State& state) { freshProcess (state, false); }
BENCHMARK (BM_PluginFirstInstanceInAFreshProcessWithoutCache)->UseManualTime()->Iterations (7)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace veldrin::bench
