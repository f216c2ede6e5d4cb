#include "analysis/FftwPlans.h"
#include "family/BoundedFileReading.h"
#include "family/UserFolders.h"

#if VELDRIN_FFTW

#include <cmath>
#include <optional>

namespace veldrin
{

namespace
{
constexpr unsigned quickFlags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
constexpr unsigned measuredFlags = FFTW_MEASURE | FFTW_DESTROY_INPUT;
constexpr juce::int64 largestWisdomFile = 1 << 20;   // a few plans' wisdom is a few kB

std::optional<FftwPlans::Settings>& sharedSettings()
{
    static std::optional<FftwPlans::Settings> settings;
    return settings;
}

int slotOf (int order, bool inverse) { return 2 * order + (inverse ? 1 : 0); }

/** Checks a plan on a single cosine: forward, an impulse at sample 1 gives bin k = e^(-2πik/n);
    inverse (unscaled), bin 1 alone gives 2 cos (2πt/n). Guards against a plan that computes
    something else (a damaged cache file can only choose among FFTW's algorithms, but costs little
    to rule out). */
bool computesTheTransform (fftwf_plan plan, int order, bool inverse)
{
    const int n = 1 << order;
    auto* in = FftwPlans::allocate (n + 2);
    auto* out = FftwPlans::allocate (n + 2);
    std::fill (in, in + n + 2, 0.0f);
    in[inverse ? 2 : 1] = 1.0f;
    bool right = true;
    if (inverse)
    {
        fftwf_execute_dft_c2r (plan, reinterpret_cast<fftwf_complex*> (in), out);
        for (int t = 0; t < n && right; ++t)
            right = std::abs (out[t] - 2.0 * std::cos (juce::MathConstants<double>::twoPi * t / n)) < 1.0e-3;
    }
    else
    {
        fftwf_execute_dft_r2c (plan, in, reinterpret_cast<fftwf_complex*> (out));
        for (int k = 0; k <= n / 2 && right; ++k)
        {
            const double angle = juce::MathConstants<double>::twoPi * k / n;
            right = std::abs (out[2 * k] - std::cos (angle)) < 1.0e-3 && std::abs (out[2 * k + 1] + std::sin (angle)) < 1.0e-3;
        }
    }
    FftwPlans::release (in);
    FftwPlans::release (out);
    return right;
}
} // namespace

std::recursive_mutex& FftwPlans::plannerLock()
{
    // FFTW's own planner lock, from the first use on, serialises every plan made or destroyed in
    // the process, the framework's included; ours also covers reading and writing wisdom, which
    // FFTW's does not.
    static std::recursive_mutex mutex;
    static const bool threadSafe = [] {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    juce::ignoreUnused (threadSafe);
    return mutex;
}

float* FftwPlans::allocate (int floats) { return fftwf_alloc_real ((size_t) floats); }
void FftwPlans::release (float* p) noexcept { fftwf_free (p); }

void FftwPlans::execute (const Plan& plan, float* in, float* out) noexcept
{
    auto* p = plan.current.load (std::memory_order_acquire);
    if (plan.inverse)
        fftwf_execute_dft_c2r (p, reinterpret_cast<fftwf_complex*> (in), out);
    else
        fftwf_execute_dft_r2c (p, in, reinterpret_cast<fftwf_complex*> (out));
}

FftwPlans::FftwPlans (Settings s) : settings (std::move (s))
{
    plannerLock();
    if (settings.planning == Planning::quickOnly)
        settings.wisdomFile = juce::File();
    loadWisdom();
    // All quick plans first: the measuring holds FFTW's planner for a while.
    {
        const std::lock_guard<std::mutex> lock (registry);
        holdMeasuring = true;
    }
    for (auto size : settings.usualSizes)
        plan (size.order, size.inverse);
    const std::lock_guard<std::mutex> lock (registry);
    holdMeasuring = false;
    startMeasuring();
}

void FftwPlans::startMeasuring()
{
    if (toMeasure.empty() || holdMeasuring || stopping)
        return;
    if (! measurerRunning)
    {
        // The last thread has said it is done and let go of the lock: it is only returning.
        if (measurer.joinable())
            measurer.join();
        measurerRunning = true;
        measurer = std::thread ([this] { measureInBackground(); });
    }
    queueChanged.notify_all();
}

void FftwPlans::finishMeasuring()
{
    std::thread ending;
    {
        const std::lock_guard<std::mutex> lock (registry);
        stopping = true;
        ending = std::move (measurer);
    }
    queueChanged.notify_all();
    if (ending.joinable())
        ending.join();
    const std::lock_guard<std::mutex> lock (registry);
    stopping = false;   // what is left in the queue waits for the next plan asked for
}

bool FftwPlans::isMeasuring()
{
    const std::lock_guard<std::mutex> lock (registry);
    return measurerRunning;
}

FftwPlans::~FftwPlans()
{
    finishMeasuring();

    const std::lock_guard<std::recursive_mutex> lock (plannerLock());
    for (auto& p : owned)
        fftwf_destroy_plan (p->current.load());
    for (auto p : superseded)
        fftwf_destroy_plan (p);
}

namespace
{
std::atomic<FftwPlans*> sharedPlans { nullptr };
}

FftwPlans& FftwPlans::shared()
{
    static FftwPlans plans (sharedSettings() ? *sharedSettings() : defaultSettings());
    static const bool noted = (sharedPlans.store (&plans, std::memory_order_release), true);
    juce::ignoreUnused (noted);
    return plans;
}

FftwPlans* FftwPlans::sharedIfMade() noexcept
{
    return sharedPlans.load (std::memory_order_acquire);
}

FftwPlans::Settings FftwPlans::defaultSettings()
{
    Settings s;
    s.wisdomFile = defaultWisdomFile();
    // The instrument's sizes, measured in this order: the stretch frame's inverse (audio thread),
    // the analysis's forward transforms, the purification's inverse.
    s.usualSizes = { { 14, true }, { 12, false }, { 14, false }, { 12, true } };
    return s;
}

void FftwPlans::configureShared (Settings s)
{
    sharedSettings() = std::move (s);
}

juce::File FftwPlans::defaultWisdomFile()
{
    const auto cache = family::userCacheFolder();
    // Wisdom holds for one FFTW build on one kind of processor: the name says which.
    const juce::String machine = juce::String (fftwf_version) + "|" + juce::SystemStats::getCpuVendor() + "|"
                                 + juce::SystemStats::getCpuModel() + "|" + juce::String ((int) juce::SystemStats::hasAVX2())
                                 + juce::String ((int) juce::SystemStats::hasAVX512F()) + juce::String ((int) juce::SystemStats::hasFMA3());
    return cache.getChildFile ("Veldrin").getChildFile ("fftwf-wisdom-" + juce::String::toHexString (machine.hashCode64()) + ".txt");
}

const FftwPlans::Plan& FftwPlans::plan (int order, bool inverse)
{
    jassert (order >= 1 && order <= maxOrder);
    order = juce::jlimit (1, maxOrder, order);
    auto& slot = plans[(size_t) slotOf (order, inverse)];
    if (auto* existing = slot.load (std::memory_order_acquire))
        return *existing;

    const std::lock_guard<std::mutex> lock (registry);
    if (auto* existing = slot.load (std::memory_order_acquire))
        return *existing;
    auto& made = makePlan ({ order, inverse });
    slot.store (&made, std::memory_order_release);
    return made;
}

FftwPlans::Plan& FftwPlans::makePlan (Size size)
{
    auto p = std::make_unique<Plan>();
    p->order = size.order;
    p->inverse = size.inverse;

    fftwf_plan made = nullptr;
    if (settings.planning == Planning::quickThenMeasured)
    {
        // A measured plan from the cache file, if there is one; FFTW_WISDOM_ONLY never measures.
        made = planFor (size, measuredFlags | FFTW_WISDOM_ONLY);
        if (made != nullptr && ! computesTheTransform (made, size.order, size.inverse))
        {
            const std::lock_guard<std::recursive_mutex> lock (plannerLock());
            fftwf_destroy_plan (made);
            made = nullptr;
        }
    }
    p->measured = made != nullptr;
    if (made == nullptr)
        made = planFor (size, quickFlags);
    p->current = made;

    if (! p->measured && settings.planning == Planning::quickThenMeasured)
    {
        toMeasure.push_back (p.get());
        startMeasuring();
    }
    owned.push_back (std::move (p));
    return *owned.back();
}

fftwf_plan FftwPlans::planFor (Size size, unsigned flags)
{
    const int n = 1 << size.order;
    auto* in = allocate (n + 2);
    auto* out = allocate (n + 2);
    fftwf_plan made = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock (plannerLock());
        made = size.inverse ? fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (in), out, flags)
                            : fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<fftwf_complex*> (out), flags);
    }
    release (in);
    release (out);
    return made;
}

void FftwPlans::measureInBackground()
{
    std::unique_lock<std::mutex> lock (registry);
    // The thread ends as soon as nothing is left to measure rather than wait for more, so that no
    // thread of ours outlives its work: a plug-in's library may be unloaded after its last
    // instance has gone, and on Windows a thread cannot end while its library is being unloaded
    // (joining it then would hang the host).
    const auto done = [this]
    {
        measurerRunning = false;
        queueChanged.notify_all();
    };
    if (queueChanged.wait_for (lock, settings.measuringDelay, [this] { return stopping; }))
        return done();
    while (! stopping && ! toMeasure.empty())
    {
        auto* p = toMeasure.front();
        toMeasure.pop_front();
        ++measuring;
        lock.unlock();

        auto* better = planFor ({ p->order, p->inverse }, measuredFlags);
        const bool right = better != nullptr && computesTheTransform (better, p->order, p->inverse);
        if (better != nullptr && ! right)
        {
            const std::lock_guard<std::recursive_mutex> plannerHeld (plannerLock());
            fftwf_destroy_plan (better);
        }
        if (right)
            saveWisdom();

        lock.lock();
        if (right)
        {
            superseded.push_back (p->current.load());
            p->current.store (better, std::memory_order_release);
            p->measured = true;
        }
        --measuring;
        queueChanged.notify_all();
    }
    done();
}

bool FftwPlans::waitUntilMeasured (int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock (registry);
    return queueChanged.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds),
                                  [this] { return toMeasure.empty() && measuring == 0; });
}

void FftwPlans::loadWisdom()
{
    // The cache is another program's to break: a FIFO or a link to a device in its place must
    // neither block nor flood the instrument.
    const auto content = family::readBoundedRegularFile (settings.wisdomFile, largestWisdomFile);
    if (! content)
        return;
    const auto& bytes = *content;
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // FFTW's own text format only (it stops at a NUL, so none may hide a tail).
    if (text.rfind ("(fftw-3.3", 0) != 0 || text.find ('\0') != std::string::npos)
        return;
    const std::lock_guard<std::recursive_mutex> lock (plannerLock());
    if (fftwf_import_wisdom_from_string (text.c_str()) == 0)
        fftwf_forget_wisdom();   // a half-read file leaves nothing behind
}

void FftwPlans::saveWisdom()
{
    const auto& file = settings.wisdomFile;
    if (file == juce::File())
        return;
    char* text = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock (plannerLock());
        text = fftwf_export_wisdom_to_string();
    }
    if (text == nullptr)
        return;
    // Written to a temporary file and moved into place, so another process never reads half a file.
    if (file.getParentDirectory().createDirectory())
        file.replaceWithText (juce::String::fromUTF8 (text), false, false, nullptr);
    free (text);
}

} // namespace veldrin

#endif
