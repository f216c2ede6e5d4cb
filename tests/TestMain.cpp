#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
/** On a display without a window manager, the window manager's atoms the framework looks up (but
    does not make) do not exist and a window of the tests' own fails to open. Made here, before the
    framework starts, on a connection that stays open for the run: the server forgets its atoms
    when its last client leaves. */
void makeWindowManagerAtoms()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;
    static Display* const connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return;
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING" })
        XInternAtom (connection, name, False);
    XSync (connection, False);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    makeWindowManagerAtoms();
    // Parameter trees, listeners and hosted plug-ins need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
