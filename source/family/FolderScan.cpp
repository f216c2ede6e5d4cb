#include "family/FolderScan.h"

#include <atomic>

namespace family
{

namespace
{
std::atomic<int> retiring { 0 };
}

/** A scan whose thread is still inside a folder read: polls on the message thread until the
    thread has ended, then frees the views and the scan, and itself. */
class FolderScan::Retirement : private juce::Timer
{
public:
    Retirement (std::unique_ptr<FolderScan> s, std::unique_ptr<juce::Component> v)
        : scan (std::move (s)), views (std::move (v))
    {
        ++retiring;
        startTimer (50);
    }

    ~Retirement() override
    {
        views.reset();
        scan.reset();
        --retiring;
    }

private:
    void timerCallback() override
    {
        if (scan->thread.isThreadRunning())
            return;
        stopTimer();
        delete this;
    }

    std::unique_ptr<FolderScan> scan;
    std::unique_ptr<juce::Component> views;
};

FolderScan::FolderScan (std::unique_ptr<juce::FileFilter> f)
    : filter (std::move (f))
{
    thread.startThread (juce::Thread::Priority::background);
    list.setIgnoresHiddenFiles (true);
}

// Only reached once the thread has ended (see retire), so nothing here waits on the disk.
FolderScan::~FolderScan() = default;

void FolderScan::retire (std::unique_ptr<FolderScan> scan, std::unique_ptr<juce::Component> views)
{
    if (scan == nullptr)
        return;
    scan->thread.signalThreadShouldExit();
    scan->thread.notify();
    if (scan->thread.waitForThreadToExit (quickExitMilliseconds))
    {
        views.reset();
        scan.reset();
        return;
    }
    new Retirement (std::move (scan), std::move (views));   // frees itself
}

int FolderScan::numRetiring() noexcept
{
    return retiring.load();
}

} // namespace family
