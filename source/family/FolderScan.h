#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace family
{

/** The background reading of folders behind a file browser: a thread, "Browser files", the
    filter and the list of the folder shown. A folder read can hang for as long as the disk
    wants (a sleeping drive, a dead network mount), so it is never waited for when the browser
    goes, and its thread is never killed: see `retire`. */
class FolderScan
{
public:
    explicit FolderScan (std::unique_ptr<juce::FileFilter> filter);
    ~FolderScan();

    juce::DirectoryContentsList& getList() noexcept { return list; }

    /** Looks about once a second, on the scanning thread (a stat of the folder), whether the
        folder's entries changed on disk since it was first looked at, and then calls `onChange`
        on the message thread. An empty folder stops watching. */
    void watch (const juce::File& folder, std::function<void()> onChange);
    static constexpr int watchIntervalMilliseconds = 1000;

    /** Ends a scan without waiting on the disk. `views` is whatever still reads the list (the
        file tree, taken off the window), freed first. When the thread is idle both go at once;
        when a folder read is stuck, they are handed on and freed on the message thread once
        that read has returned and the thread has ended by itself. */
    static void retire (std::unique_ptr<FolderScan>, std::unique_ptr<juce::Component> views);
    /** Scans handed on and not yet freed. */
    static int numRetiring() noexcept;

    /** How long `retire` waits for an idle thread to end before handing the scan on. */
    static constexpr int quickExitMilliseconds = 20;

private:
    class Retirement;
    class Watch;

    juce::TimeSliceThread thread { "Browser files" };
    std::unique_ptr<juce::FileFilter> filter;
    juce::DirectoryContentsList list { filter.get(), thread };
    std::unique_ptr<Watch> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderScan)
};

} // namespace family
