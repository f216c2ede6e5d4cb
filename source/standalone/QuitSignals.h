#pragma once

#include <functional>

namespace veldrin
{

/** Turns the ways a desktop session or a user ends a program from outside (SIGTERM at logout or
    shutdown, SIGHUP when its terminal goes, SIGINT from Ctrl-C) into a call on the message
    thread, so the program can save and quit as if its window had been closed. The signal handler
    itself only writes a byte to a pipe; the message loop reads it and calls `onQuit`. A second
    signal of the same kind while quitting ends the program the ordinary way.

    On Windows the session's end reaches the app as a quit request from the window system, so
    nothing is installed there. One instance at a time. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    ~QuitSignals();

    /** True when the handlers are in place (false on Windows, or when the pipe failed). */
    bool isListening() const noexcept { return listening; }

private:
    std::function<void()> onQuit;
    bool listening = false;
};

} // namespace veldrin
