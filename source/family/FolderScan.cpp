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

/** The folder's modification time (it changes when an entry is added, removed or renamed),
    read on the scanning thread, where a slow disk holds up nothing but the scan. */
class FolderScan::Watch : public juce::TimeSliceClient
{
public:
    explicit Watch (juce::TimeSliceThread& t) : thread (t) { thread.addTimeSliceClient (this); }
    ~Watch() override { thread.removeTimeSliceClient (this); }

    void set (const juce::File& folder, std::function<void()> callback)
    {
        const juce::ScopedLock guard (lock);
        watched = folder;
        onChange = std::move (callback);
        known = false;
    }

    int useTimeSlice() override
    {
        juce::File folder;
        {
            const juce::ScopedLock guard (lock);
            folder = watched;
        }
        if (folder == juce::File())
            return watchIntervalMilliseconds;

        const auto stamp = folder.getLastModificationTime();
        std::function<void()> callback;
        {
            const juce::ScopedLock guard (lock);
            if (folder != watched)
                return 0;   // another folder came meanwhile: look at it at once
            if (known && stamp != lastStamp)
                callback = onChange;
            lastStamp = stamp;
            known = true;
        }
        if (callback)
            juce::MessageManager::callAsync (std::move (callback));
        return watchIntervalMilliseconds;
    }

private:
    juce::TimeSliceThread& thread;
    juce::CriticalSection lock;
    juce::File watched;
    std::function<void()> onChange;
    juce::Time lastStamp;
    bool known = false;
};

void FolderScan::watch (const juce::File& folder, std::function<void()> onChange)
{
    if (watcher == nullptr)
        watcher = std::make_unique<Watch> (thread);
    watcher->set (folder, std::move (onChange));
}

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
