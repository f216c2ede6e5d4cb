#pragma once

// FFTW is linked where the framework is built with it.
#ifndef VELDRIN_FFTW
 #define VELDRIN_FFTW JUCE_DSP_USE_STATIC_FFTW
#endif

#if VELDRIN_FFTW

#include <fftw3.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace veldrin
{

/** FFTW's real out-of-place plans for one process, one per size and direction, shared by every
    `RealTransform`.

    A size's first use gets a quick plan at once (FFTW_ESTIMATE: a few ms) unless the user's cache
    holds a measured one; a background thread then measures a better plan (FFTW_MEASURE: up to about
    half a second for order 14) and swaps it in with one atomic store, so a transform running on
    the audio thread only ever loads a pointer. Measured plans are saved as FFTW wisdom in the
    cache file, so later processes start with them.

    FFTW's planner is not thread-safe: every plan is made and destroyed, and wisdom read and
    written, under `plannerLock()`, which also turns FFTW's own planner lock on (for plans made
    elsewhere in the process; `RealTransform` makes the framework's FFT under ours too).
    Superseded plans are kept until the object goes, as a transform may still be running one. */
class FftwPlans
{
public:
    enum class Planning
    {
        quickThenMeasured,   // quick plans now, measured ones in the background (and from the cache)
        quickOnly            // quick plans only, no cache file (test processes)
    };

    struct Size
    {
        int order;
        bool inverse;
    };

    struct Settings
    {
        Planning planning = Planning::quickThenMeasured;
        juce::File wisdomFile;                 // none: measured plans last for the process only
        std::vector<Size> usualSizes;          // planned when the object is made, measured first
        // How long the measuring waits before it starts: it does not compete with the rest of a
        // first instance's making, and a short-lived process (a host scanning its plug-ins)
        // ends without waiting for a plan in hand.
        std::chrono::milliseconds measuringDelay { 3000 };
    };

    /** One size and direction. `current` only ever changes from the quick plan to the measured one. */
    struct Plan
    {
        int order = 0;
        bool inverse = false;
        std::atomic<fftwf_plan> current { nullptr };
        std::atomic<bool> measured { false };
    };

    static constexpr int maxOrder = 20;

    explicit FftwPlans (Settings);
    /** Stops the measuring after the plan in hand and destroys every plan. */
    ~FftwPlans();

    /** The plan of one size and direction, made now if this is its first use (never call this on
        the audio thread). Orders 1..maxOrder. */
    const Plan& plan (int order, bool inverse);

    /** Waits until every plan asked for so far is measured; false after the timeout. */
    bool waitUntilMeasured (int timeoutMilliseconds);

    /** Ends the measuring thread after the plan in hand; plans still waiting are measured by a new
        thread once another plan is asked for. For the moment the last user goes (see
        `RealTransform::Use`), not later. */
    void finishMeasuring();

    /** Whether a measuring thread is at work (it ends by itself once the queue is empty). */
    bool isMeasuring();

    /** The process's plans: quick then measured, wisdom in the user's cache folder, the
        instrument's sizes made up front; or as set by `configureShared` before the first use. */
    static FftwPlans& shared();
    /** The shared plans if anything has used them yet, else nullptr. */
    static FftwPlans* sharedIfMade() noexcept;
    static void configureShared (Settings);
    static Settings defaultSettings();
    static juce::File defaultWisdomFile();

    /** The one lock around FFTW's planner and wisdom; turns FFTW's own planner lock on first. */
    static std::recursive_mutex& plannerLock();

    /** Arrays aligned for FFTW's SIMD code, as the plans are made for. */
    static float* allocate (int floats);
    static void release (float*) noexcept;

    /** Executes `plan` on the given arrays (the input may be overwritten). */
    static void execute (const Plan&, float* in, float* out) noexcept;

private:
    Plan& makePlan (Size);
    fftwf_plan planFor (Size, unsigned flags);
    void loadWisdom();
    void saveWisdom();
    void startMeasuring();   // with `registry` held
    void measureInBackground();

    Settings settings;
    std::array<std::atomic<Plan*>, 2 * (maxOrder + 1)> plans {};
    std::vector<std::unique_ptr<Plan>> owned;
    std::vector<fftwf_plan> superseded;
    std::mutex registry;                     // makes plans one at a time; guards the queue
    std::condition_variable queueChanged;
    std::deque<Plan*> toMeasure;
    bool stopping = false;
    bool holdMeasuring = false;
    bool measurerRunning = false;
    int measuring = 0;
    std::thread measurer;
};

} // namespace veldrin

#endif
