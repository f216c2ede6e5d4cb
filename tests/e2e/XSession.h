#pragma once

// A private X display for one test process, and a client connection to it: starting a virtual
// server, finding a top-level window by its title, reading its place and pixels, asking it to close.
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

struct _XDisplay;

namespace veldrin::e2e
{

/** An Xvfb server of this process's own, on a free display number; DISPLAY points at it while it
    runs, so programs started meanwhile open their windows there. */
class VirtualDisplay
{
public:
    VirtualDisplay (int width = 1920, int height = 1200);
    ~VirtualDisplay();

    bool isRunning() const noexcept { return number >= 0; }
    juce::String name() const { return ":" + juce::String (number); }

private:
    std::unique_ptr<juce::ChildProcess> server;
    int number = -1;
    juce::String previousDisplay;
};

/** A client connection to the display named by DISPLAY. Windows are X window ids. */
class XSession
{
public:
    XSession();
    ~XSession();

    bool isOpen() const noexcept { return display != nullptr; }

    /** A mapped top-level window with exactly this title, or 0. */
    unsigned long findWindow (const juce::String& title) const;
    /** The window's outer bounds on the screen; empty once it is gone. */
    juce::Rectangle<int> boundsOf (unsigned long window) const;
    /** The screen's pixels in this area (clipped to the screen). */
    juce::Image capture (juce::Rectangle<int> screenArea) const;
    /** The process that owns the window, as it announces itself (_NET_WM_PID), or 0. */
    long processOf (unsigned long window) const;
    /** Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW). */
    void requestClose (unsigned long window) const;
    /** Drags these files from another program onto the window and drops them at a screen point,
        speaking the drag-and-drop protocol of X desktops (XDND) as a file manager does; true once
        the window says it has taken the drop. */
    bool dropFiles (unsigned long window, juce::Point<int> screenPoint, const juce::Array<juce::File>& files, int timeoutMs = 10000) const;

private:
    long protocolVersion (unsigned long window) const;
    ::_XDisplay* display = nullptr;
};

/** Polls `condition` until it holds or `timeoutMs` passes; true if it held. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs = 20);

/** Runs a program with its arguments (no shell) and waits for it; true on exit code 0. */
bool run (const juce::StringArray& arguments, int timeoutMs = 10000);

} // namespace veldrin::e2e
