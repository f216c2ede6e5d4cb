/*
 * Runs a power-of-two real FFT on one of two engines, chosen once at construction: a plan shared
 * by the process, or the framework's in-place FFT. A non-null `plan` marks the first case, and
 * perform() and the destructor branch on that pointer, so it has to stay as the constructor left
 * it. A process-wide count of Use objects tells when the last holder goes, which is when the
 * measuring of better plans is ended.
 */
#include "analysis/RealTransform.h"
#include "analysis/FftwPlans.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>

namespace veldrin
{

namespace
{
std::atomic<int> uses { 0 };
}

RealTransform::Use::Use() noexcept
{
    uses.fetch_add (1);
}

RealTransform::Use::~Use()
{
    // fetch_sub returns the count from before the subtraction, so 1 means that this was the last
    // holder.
    if (uses.fetch_sub (1) == 1)
    {
       #if VELDRIN_FFTW
        if (auto* plans = FftwPlans::sharedIfMade())
            plans->finishMeasuring();
       #endif
    }
}

RealTransform::RealTransform (int order, Direction direction, Engine engine)
    : n (1 << order), inverse (direction == Direction::inverse)
{
   #if VELDRIN_FFTW
    if (engine == Engine::fastest)
    {
        const auto& shared = FftwPlans::shared().plan (order, inverse);
        if (shared.current.load() != nullptr)
        {
            plan = &shared;
            gain = inverse ? 1.0f / (float) n : 1.0f;
            in = FftwPlans::allocate (n + 2);
            // n / 2 + 1 complex bins take n + 2 floats (4098 for 4096), and either array may be
            // the side that holds bins.
            out = FftwPlans::allocate (n + 2);
            std::fill (in, in + n + 2, 0.0f);
            std::fill (out, out + n + 2, 0.0f);
            return;
        }
    }
    // The framework's FFTW engine plans under a lock of its own: it plans under ours as well.
    const std::lock_guard<std::recursive_mutex> lock (FftwPlans::plannerLock());
   #else
    juce::ignoreUnused (engine);
   #endif
    fallback = std::make_unique<juce::dsp::FFT> (order);
    // Input and output are one array here, so perform() replaces the input with the result.
    fallbackData = new float[(size_t) (2 * n)]();
    in = out = fallbackData;
}

RealTransform::~RealTransform()
{
   #if VELDRIN_FFTW
    if (plan != nullptr)
    {
        FftwPlans::release (in);
        FftwPlans::release (out);
    }
    else
    {
        const std::lock_guard<std::recursive_mutex> lock (FftwPlans::plannerLock());
        fallback.reset();
    }
   #endif
    delete[] fallbackData;
}

void RealTransform::perform() noexcept
{
   #if VELDRIN_FFTW
    if (plan != nullptr)
    {
        FftwPlans::execute (*static_cast<const FftwPlans::Plan*> (plan), in, out);
        return;
    }
   #endif
    if (inverse)
        fallback->performRealOnlyInverseTransform (fallbackData);
    else
        fallback->performRealOnlyForwardTransform (fallbackData, true);
}

void RealTransform::magnitudes (const float* bins, float* out, int count) noexcept
{
    // In double, as hypotf does it: the same floats, without a call per bin.
    for (int b = 0; b < count; ++b)
    {
        const double re = bins[2 * b], im = bins[2 * b + 1];
        out[b] = (float) std::sqrt (re * re + im * im);
    }
}

} // namespace veldrin
