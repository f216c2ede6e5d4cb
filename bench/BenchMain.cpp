#include "analysis/FftwPlans.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace veldrin::bench
{
bool isFreshProcessChild (int argc, char** argv);
int runFreshProcessChild (int argc, char** argv);
}

int main (int argc, char** argv)
{
    if (veldrin::bench::isFreshProcessChild (argc, argv))
        return veldrin::bench::runFreshProcessChild (argc, argv);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
   #if VELDRIN_FFTW
    // The figures are the steady state's: with the measured plans (from the cache, or measured now
    // the first time, which takes a second or two).
    if (! veldrin::FftwPlans::shared().waitUntilMeasured (120000))
        std::fprintf (stderr, "The transforms' plans are not measured yet: figures below use quick plans\n");
   #endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
