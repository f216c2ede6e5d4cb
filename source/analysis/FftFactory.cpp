/*
 * Creates and deletes FFT engines under one process-wide mutex, which FftPtr's deleter takes again
 * on release.
 */
#include "analysis/FftFactory.h"

#include <mutex>

namespace veldrin
{

namespace
{
std::mutex& plannerLock()
{
    // Constructed on first use, so initialisation order cannot matter.
    static std::mutex lock;
    return lock;
}
} // namespace

void FftDeleter::operator() (juce::dsp::FFT* fft) const
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    delete fft;
}

FftPtr makeFft (int order)
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    return FftPtr (new juce::dsp::FFT (order));
}

} // namespace veldrin
