#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace veldrin
{

/** Destroys an FFT engine under the same lock that created it. */
struct FftDeleter
{
    void operator() (juce::dsp::FFT* fft) const;
};

using FftPtr = std::unique_ptr<juce::dsp::FFT, FftDeleter>;

/** Creates an FFT engine. FFTW plans inside the constructor (and unplans in the destructor) and its
    planner is not thread-safe, while sounds may be analysed on the message thread as a host restores
    a state on its own thread and prepares on a third: every construction and destruction goes
    through one lock. Never call on the audio thread. */
FftPtr makeFft (int order);

} // namespace veldrin
