#pragma once

#include <juce_graphics/juce_graphics.h>

/** The X display a hosted editor's window opens on, prepared the way a desktop and a DAW prepare
    it, and read back through a connection of the test's own. The X headers stay in the .cpp: they
    define names that clash with the framework's. */
namespace testDisplay
{
/** Call first thing in main, before the framework touches X. When a display is reachable: makes
    Xlib thread-safe (the host and the plug-in each talk to X, from different threads), installs an
    error handler that records X errors instead of ending the process (a DAW's framework does the
    same; without one Xlib exits on the first error), and interns the window-manager atoms a desktop
    always has but a bare Xvfb lacks (the framework sets and reads them on every window it opens,
    and a missing one is an X error). Returns whether a display is there. */
bool prepare();

bool available();

/** The colour shown at a point of the screen; transparent black off screen or without a display. */
juce::Colour pixelAt (juce::Point<int> screenPoint);

/** A checksum of what the screen shows in an area: equal while the picture there stays still. */
juce::uint64 areaChecksum (juce::Rectangle<int> screenArea);

/** Moves a top-level window (its native handle) from outside the program owning it, as a window
    manager would; the owner learns of it through the X event queue, after every event already sent. */
void moveWindow (void* nativeHandle, juce::Point<int> topLeft);

/** X errors seen since `prepare`, from any connection of the process, one line each. */
juce::StringArray errors();
} // namespace testDisplay
