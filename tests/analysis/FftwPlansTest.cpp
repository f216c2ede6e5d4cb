#include "analysis/FftwPlans.h"

#include <gtest/gtest.h>

#if VELDRIN_FFTW

#include <atomic>
#include <cmath>
#include <future>
#include <sys/stat.h>
#include <thread>

using veldrin::FftwPlans;

namespace
{
// Small sizes: FFTW measures them in milliseconds.
constexpr int smallOrder = 5;

struct WisdomFolder
{
    WisdomFolder() { folder.createDirectory(); }
    ~WisdomFolder() { folder.deleteRecursively(); }
    juce::File file() const { return folder.getChildFile ("wisdom.txt"); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veldrin-wisdom-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

FftwPlans::Settings measured (const juce::File& wisdom, std::chrono::milliseconds delay = std::chrono::milliseconds (0))
{
    return { FftwPlans::Planning::quickThenMeasured, wisdom, { { smallOrder, true }, { smallOrder + 1, false } }, delay };
}

void forgetWisdom()
{
    const std::lock_guard<std::recursive_mutex> lock (FftwPlans::plannerLock());
    fftwf_forget_wisdom();
}

/** The plan's inverse of bin 1 alone is 2 cos (2πt/n). */
bool inverseIsRight (const FftwPlans::Plan& plan)
{
    const int n = 1 << plan.order;
    auto* in = FftwPlans::allocate (n + 2);
    auto* out = FftwPlans::allocate (n + 2);
    std::fill (in, in + n + 2, 0.0f);
    in[2] = 1.0f;
    FftwPlans::execute (plan, in, out);
    bool right = true;
    for (int t = 0; t < n; ++t)
        right = right && std::abs (out[t] - 2.0 * std::cos (juce::MathConstants<double>::twoPi * t / n)) < 1.0e-4;
    FftwPlans::release (in);
    FftwPlans::release (out);
    return right;
}
} // namespace

// A first use gets a quick plan at once; the measured one replaces it in the background, is saved
// as wisdom, and a later process (here: a later object, with FFTW's memory wiped) starts with it.
TEST (FftwPlans, AQuickPlanNowAMeasuredOneLaterAndFromTheCacheAtOnceNextTime)
{
    WisdomFolder folder;
    forgetWisdom();
    {
        FftwPlans plans (measured (folder.file()));
        const auto& plan = plans.plan (smallOrder, true);
        EXPECT_NE (plan.current.load(), nullptr);
        EXPECT_TRUE (inverseIsRight (plan));
        ASSERT_TRUE (plans.waitUntilMeasured (30000));
        EXPECT_TRUE (plan.measured.load());
        EXPECT_TRUE (plans.plan (smallOrder + 1, false).measured.load());
        EXPECT_TRUE (inverseIsRight (plan));
        EXPECT_EQ (&plans.plan (smallOrder, true), &plan) << "one plan per size and direction";
    }
    ASSERT_TRUE (folder.file().existsAsFile());
    EXPECT_TRUE (folder.file().loadFileAsString().startsWith ("(fftw-3.3"));

    forgetWisdom();
    FftwPlans next (measured (folder.file()));
    const auto& plan = next.plan (smallOrder, true);
    EXPECT_TRUE (plan.measured.load()) << "measured plans come from the cache file";
    EXPECT_TRUE (next.plan (smallOrder + 1, false).measured.load());
    EXPECT_TRUE (inverseIsRight (plan));
}

// The stretch runs its inverse transform on the audio thread while the measuring swaps the better
// plan in: every transform run before, during and after the swap is right.
TEST (FftwPlans, TransformsRunningWhileTheMeasuredPlanIsSwappedInStayRight)
{
    forgetWisdom();
    // The measuring starts a little later, so that the audio thread first runs on the quick plan.
    FftwPlans plans (measured (juce::File(), std::chrono::milliseconds (300)));
    const auto& plan = plans.plan (smallOrder, true);
    const auto quick = plan.current.load();
    std::atomic<bool> stop { false };
    std::atomic<int> runs { 0 }, wrong { 0 }, runsOnTheMeasuredPlan { 0 };
    std::thread audio ([&] {
        while (! stop)
        {
            const bool measuredBefore = plan.measured.load();
            wrong += inverseIsRight (plan) ? 0 : 1;
            runsOnTheMeasuredPlan += measuredBefore ? 1 : 0;
            ++runs;
        }
    });
    const bool measuredInTime = plans.waitUntilMeasured (30000);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (runsOnTheMeasuredPlan < 20 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    stop = true;
    audio.join();

    ASSERT_TRUE (measuredInTime);
    EXPECT_TRUE (plan.measured.load());
    EXPECT_NE (plan.current.load(), quick);
    EXPECT_GT (runs - runsOnTheMeasuredPlan, 0) << "some ran on the quick plan";
    EXPECT_GE (runsOnTheMeasuredPlan.load(), 20);
    EXPECT_EQ (wrong.load(), 0);
}

// What sits in the cache file is outside input: anything but FFTW's wisdom is ignored, and the
// plans are made as if there were no file.
TEST (FftwPlans, AnUnusableCacheFileIsIgnored)
{
    auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const juce::String wisdomHead = "(fftw-3.3.10 fftwf_wisdom #x00000000 #x00000000 #x00000000 #x00000000\n";
    auto withNul = bytesOf (wisdomHead);
    const char tail[] = "\0 (fftwf_codelet_r2cf_4 0 #x1040 #x1040 #x0 #x1 #x2 #x3)\n)\n";
    withNul.append (tail, sizeof (tail) - 1);
    juce::MemoryBlock huge (3 << 20, true);
    huge.copyFrom (wisdomHead.toRawUTF8(), 0, wisdomHead.getNumBytesAsUTF8());

    const std::vector<std::pair<const char*, juce::MemoryBlock>> files {
        { "garbage", juce::MemoryBlock ("\x01\xff\xfe not wisdom", 15) },
        { "truncated", bytesOf (wisdomHead.dropLastCharacters (20)) },
        { "wisdom with a bad entry", bytesOf (wisdomHead + "  (fftwf_no_such_solver 0 #x1 #x2 #x3 #x4 #x5 #x6)\n)\n") },
        { "a NUL inside", withNul },
        { "a huge file", huge },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& [name, bytes] : files)
    {
        WisdomFolder folder;
        ASSERT_TRUE (folder.file().replaceWithData (bytes.getData(), bytes.getSize())) << name;
        forgetWisdom();
        FftwPlans plans (measured (folder.file()));
        const auto& plan = plans.plan (smallOrder, true);
        EXPECT_FALSE (plan.measured.load()) << name;
        EXPECT_TRUE (inverseIsRight (plan)) << name;
        EXPECT_TRUE (plans.waitUntilMeasured (30000)) << name;
        EXPECT_TRUE (inverseIsRight (plan)) << name;
    }
}

// A cache file replaced by a FIFO would block the first instance forever, and a link to a device
// that never ends would fill the memory: only a regular file is ever read.
TEST (FftwPlans, ACacheThatIsNoRegularFileIsNeverRead)
{
    WisdomFolder folder;
    folder.folder.createDirectory();
    const auto fifo = folder.folder.getChildFile ("fifo.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeros = folder.folder.getChildFile ("zeros.txt");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeros, true));
    const auto subfolder = folder.folder.getChildFile ("folder.txt");
    ASSERT_TRUE (subfolder.createDirectory());

    for (const auto& file : { fifo, zeros, subfolder })
    {
        forgetWisdom();
        auto made = std::async (std::launch::async, [&file] {
            FftwPlans plans (measured (file, std::chrono::milliseconds (60000)));   // never measures here
            return inverseIsRight (plans.plan (smallOrder, true));
        });
        ASSERT_EQ (made.wait_for (std::chrono::seconds (30)), std::future_status::ready) << file.getFileName();
        EXPECT_TRUE (made.get()) << file.getFileName();
    }
}

// The measuring waits a while before it starts; a process that ends meanwhile does not wait for it.
TEST (FftwPlans, MeasuringWaitsAndAnEarlyEndDoesNotWaitForIt)
{
    WisdomFolder folder;
    forgetWisdom();
    const auto start = std::chrono::steady_clock::now();
    {
        FftwPlans plans (measured (folder.file(), std::chrono::milliseconds (60000)));
        EXPECT_FALSE (plans.waitUntilMeasured (50));
        EXPECT_FALSE (plans.plan (smallOrder, true).measured.load());
        EXPECT_TRUE (inverseIsRight (plans.plan (smallOrder, true)));
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    EXPECT_FALSE (folder.file().exists());
}

/** Waits (with a limit) for the measuring thread to have ended. */
bool measuringEnds (FftwPlans& plans)
{
    for (int i = 0; i < 3000 && plans.isMeasuring(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return ! plans.isMeasuring();
}

// No measuring thread outlives its work: a plug-in's library may be unloaded after its last
// instance, and a thread still waiting then (on Windows) hangs the host as it unloads.
TEST (FftwPlans, TheMeasuringThreadEndsWhenNothingIsLeftAndAnotherStartsForANewSize)
{
    WisdomFolder folder;
    forgetWisdom();
    FftwPlans plans (measured (folder.file()));
    ASSERT_TRUE (plans.waitUntilMeasured (30000));
    EXPECT_TRUE (measuringEnds (plans)) << "the thread stays after the queue is measured";

    const auto& later = plans.plan (smallOrder + 2, true);
    ASSERT_TRUE (plans.waitUntilMeasured (30000)) << "a size asked for later is never measured";
    EXPECT_TRUE (later.measured.load());
    EXPECT_TRUE (inverseIsRight (later));
    EXPECT_TRUE (measuringEnds (plans));
}

// When the last instance goes, the measuring stops at once (here: in its wait before starting);
// what was not measured is measured once another size is asked for.
TEST (FftwPlans, FinishingTheMeasuringEndsTheThreadAndLeavesTheRestForLater)
{
    WisdomFolder folder;
    forgetWisdom();
    auto settings = measured (folder.file(), std::chrono::milliseconds (60000));
    FftwPlans plans (settings);
    EXPECT_TRUE (plans.isMeasuring());
    const auto start = std::chrono::steady_clock::now();
    plans.finishMeasuring();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    EXPECT_FALSE (plans.isMeasuring());
    EXPECT_FALSE (plans.plan (smallOrder, true).measured.load());
    EXPECT_TRUE (inverseIsRight (plans.plan (smallOrder, true)));

    plans.plan (smallOrder + 2, false);
    EXPECT_TRUE (plans.isMeasuring()) << "a new size does not start the measuring again";
    plans.finishMeasuring();
}

TEST (FftwPlans, QuickOnlyPlansNeverMeasureNorTouchTheCacheFile)
{
    WisdomFolder folder;
    forgetWisdom();
    FftwPlans plans ({ FftwPlans::Planning::quickOnly, folder.file(), { { smallOrder, true } }, std::chrono::milliseconds (0) });
    const auto& plan = plans.plan (smallOrder, true);
    EXPECT_TRUE (plans.waitUntilMeasured (0));
    EXPECT_FALSE (plan.measured.load());
    EXPECT_TRUE (inverseIsRight (plan));
    EXPECT_FALSE (folder.file().exists());
}

TEST (FftwPlans, TheCacheFileIsNamedForTheMachineInTheUsersCacheFolder)
{
    const auto file = FftwPlans::defaultWisdomFile();
    EXPECT_TRUE (file.getFileName().startsWith ("fftwf-wisdom-"));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Veldrin");
    EXPECT_EQ (file, FftwPlans::defaultWisdomFile());
}

#endif
