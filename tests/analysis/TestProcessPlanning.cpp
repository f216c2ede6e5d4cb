// Test processes plan their transforms quickly: measuring them (about a second) in every short
// test process would slow the suite, and tests leave the user's cache folder alone.
#include "analysis/FftwPlans.h"

#if VELDRIN_FFTW
namespace
{
const bool quickPlans = [] {
    auto settings = veldrin::FftwPlans::defaultSettings();
    settings.planning = veldrin::FftwPlans::Planning::quickOnly;
    settings.wisdomFile = juce::File();
    veldrin::FftwPlans::configureShared (settings);
    return true;
}();
} // namespace
#endif
