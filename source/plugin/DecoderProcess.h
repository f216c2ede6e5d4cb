#pragma once

#include <juce_core/juce_core.h>

namespace veldrin
{

/** The decoder program running as a child process: its standard output is read here, its input
    and error output go nowhere. It starts in a group of its own (a process group; on Windows a
    job object), so that stopping it stops whatever it may have started too, and nothing left
    behind can hold its output open. This is the one place that knows how this system starts and
    stops processes: DecoderProcess.cpp for POSIX systems, DecoderProcessWindows.cpp for Windows. */
class DecoderProcess
{
public:
    DecoderProcess();
    ~DecoderProcess();

    /** A program's file name on this system: the name itself, or with ".exe" on Windows. */
    static juce::String programFileName (const juce::String& name);

    DecoderProcess (const DecoderProcess&) = delete;
    DecoderProcess& operator= (const DecoderProcess&) = delete;

    /** Starts the program (the first argument, an absolute path) without a shell. */
    bool start (const juce::StringArray& arguments);

    /** Reads up to `bytes` of its output; blocks until some arrive. 0 at the end of the output. */
    int read (void* into, int bytes);

    /** Stops the program and every process of its group at once. Safe from another thread. */
    void killGroup() noexcept;

    /** Waits up to the time given for the program to end and collects it; true if it ended with
        exit status 0. */
    bool waitForCleanExit (int milliseconds);

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace veldrin
