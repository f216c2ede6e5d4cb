#pragma once

#include <memory>

namespace juce::dsp
{
class FFT;
}

namespace veldrin
{

/** A real FFT of one power-of-two size in one direction, from an input array of its own into an
    output array of its own, both aligned for SIMD.

    Forward: size() samples in input() become bins 0 .. size()/2 in output(), interleaved (re, im).
    Inverse: bins 0 .. size()/2 in input() become size() samples in output(), inverseGain() short
    of the true inverse (FFTW leaves the inverse unscaled; callers fold the gain into a window or a
    gain they apply anyway, which saves a pass over the samples).
    perform() may overwrite the input; write all of it before each call.

    Making one may plan (never on the audio thread); perform() allocates, locks and waits for
    nothing. With FFTW the plans are the process's, shared by every instance (see FftwPlans). */
class RealTransform
{
public:
    enum class Direction
    {
        forward,
        inverse
    };

    enum class Engine
    {
        fastest,    // FFTW's plans where the build has FFTW, otherwise the framework's FFT
        framework   // juce::dsp::FFT, whatever engine the framework was built with
    };

    RealTransform (int order, Direction, Engine = Engine::fastest);
    ~RealTransform();
    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int size() const noexcept { return n; }
    float* input() noexcept { return in; }
    const float* output() const noexcept { return out; }
    float* output() noexcept { return out; }
    /** The factor by which the inverse falls short: 1 / size() with FFTW, 1 with the framework. */
    float inverseGain() const noexcept { return gain; }
    /** The engine in use (`framework` where FFTW is not built in). */
    Engine engine() const noexcept { return plan == nullptr ? Engine::framework : Engine::fastest; }

    void perform() noexcept;

    /** |bin| for bins 0 .. count-1 of a forward transform's output, as the framework computes them
        (the hypotenuse rounded once to float). */
    static void magnitudes (const float* bins, float* out, int count) noexcept;

    /** Held by each instrument instance. When the last one goes, the background work that
        improves the shared plans stops (after the plan in hand), so that none of it outlives the
        instances: a host may unload the plug-in's library next. */
    class Use
    {
    public:
        Use() noexcept;
        ~Use();
        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;
    };

private:
    int n;
    bool inverse;
    float gain = 1.0f;
    float* in = nullptr;
    float* out = nullptr;
    const void* plan = nullptr;                  // FftwPlans::Plan, where FFTW is used
    std::unique_ptr<juce::dsp::FFT> fallback;    // otherwise
    float* fallbackData = nullptr;               // the framework's in-place array (2 × size)
};

} // namespace veldrin
