// A plug-in instance in a fresh process: this binary runs itself as the process, which makes a
// first instance (the drone's analysis and the transforms' plans included) and a second one, each
// made and then prepared as a host would, and prints how long each step took.
#include "analysis/FftwPlans.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace veldrin::bench
{
namespace
{
constexpr const char* childFlag = "--veldrin-fresh-process";
constexpr const char* withoutCache = "without-cache";

/** Milliseconds of wall-clock time, and of this thread's processor time (which a busy machine
    does not stretch; a background planner's time is not in it). */
struct Times
{
    double wall, thread;
};

template <typename Work>
Times timed (Work&& work)
{
    timespec cpu0 {}, cpu1 {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto done = std::chrono::steady_clock::now();
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu1);
    return { std::chrono::duration<double, std::milli> (done - start).count(),
             (double) (cpu1.tv_sec - cpu0.tv_sec) * 1.0e3 + (double) (cpu1.tv_nsec - cpu0.tv_nsec) * 1.0e-6 };
}

/** Made (the host's constructor call), then prepared (its prepareToPlay call). */
std::pair<Times, Times> makeAndPrepareOne (std::unique_ptr<VeldrinAudioProcessor>& processor)
{
    const auto made = timed ([&] { processor = std::make_unique<VeldrinAudioProcessor>(); });
    const auto prepared = timed ([&] { processor->prepareToPlay (48000.0, 512); });
    return { made, prepared };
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
    std::unique_ptr<VeldrinAudioProcessor> first, second;
    const auto [firstMade, firstPrepared] = makeAndPrepareOne (first);
    const auto [secondMade, secondPrepared] = makeAndPrepareOne (second);
    std::printf ("%.4f %.4f %.4f %.4f %.4f\n", firstMade.wall, firstMade.thread, firstPrepared.wall, secondMade.wall, secondPrepared.wall);
    std::fflush (stdout);
    return 0;
}

namespace
{
/** Counters, medians over the runs, in ms: a first instance made (wall-clock and its thread's
    processor time) and prepared, then a second one made and prepared. */
void freshProcess (benchmark::State& state, bool cache)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    static constexpr const char* names[] = { "first_instance_ms", "first_instance_thread_cpu_ms", "first_prepare_ms",
                                             "second_instance_ms", "second_prepare_ms" };
    std::vector<double> figures[std::size (names)];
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
        if (out.size() < (int) std::size (names))
        {
            state.SkipWithError ("the process printed no times");
            return;
        }
        for (size_t k = 0; k < std::size (names); ++k)
            figures[k].push_back (out[(int) k].getDoubleValue());
        state.SetIterationTime (figures[0].back() / 1000.0);
    }
    for (size_t k = 0; k < std::size (names); ++k)
    {
        auto& v = figures[k];
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        state.counters[names[k]] = v[v.size() / 2];
    }
}

/** With the measured plans in the user's cache (every run after the first on a machine). */
void BM_PluginFirstInstanceInAFreshProcess (benchmark::State& state) { freshProcess (state, true); }
BENCHMARK (BM_PluginFirstInstanceInAFreshProcess)->UseManualTime()->Iterations (7)->Unit (benchmark::kMillisecond);

/** Without a cache: quick plans at once, measured ones in the background. */
void BM_PluginFirstInstanceInAFreshProcessWithoutCache (benchmark::State& state) { freshProcess (state, false); }
BENCHMARK (BM_PluginFirstInstanceInAFreshProcessWithoutCache)->UseManualTime()->Iterations (7)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace veldrin::bench
