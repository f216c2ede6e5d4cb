/*
 * Keeps one X connection of its own, opened by prepare and never closed here, through which the
 * other functions read the screen and move windows. Without it they return empty results or do
 * nothing, so they can be called on a machine with no display. X errors take a separate path: Xlib
 * calls the handler, which collects them in a list under a lock until a test asks for them.
 */
#include "host/TestDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace
{
Display* ownConnection = nullptr;
// Xlib calls the handler on whichever thread was reading from the connection, so the list needs a
// lock.
std::mutex errorLock;
juce::StringArray seenErrors;

int recordError (Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    const std::lock_guard<std::mutex> lock (errorLock);
    seenErrors.add (juce::String (text) + " (request " + juce::String ((int) event->request_code) + "."
                    + juce::String ((int) event->minor_code) + ")");
    return 0;
}
} // namespace

namespace testDisplay
{
bool prepare()
{
    if (ownConnection != nullptr)
        return true;
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;
    // Has to come before any other Xlib call in the process.
    XInitThreads();
    ownConnection = XOpenDisplay (nullptr);
    if (ownConnection == nullptr)
        return false;
    XSetErrorHandler (recordError);

    // Interned on this connection, which stays open for the whole run: the server forgets its
    // atoms when its last client leaves.
    static const char* const windowManagerAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING"
    };
    // False for only-if-exists makes the server create the atoms it lacks.
    for (auto* name : windowManagerAtoms)
        XInternAtom (ownConnection, name, False);
    XSync (ownConnection, False);
    return true;
}

bool available() { return ownConnection != nullptr; }

juce::Colour pixelAt (juce::Point<int> p)
{
    if (ownConnection == nullptr)
        return {};
    const int screen = DefaultScreen (ownConnection);
    // XGetImage on a point outside the root window is an X error, not a null image.
    if (p.x < 0 || p.y < 0 || p.x >= DisplayWidth (ownConnection, screen) || p.y >= DisplayHeight (ownConnection, screen))
        return {};
    XImage* image = XGetImage (ownConnection, RootWindow (ownConnection, screen), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const unsigned long pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    // Reads the pixel as 0xRRGGBB, which assumes a visual with eight bits per channel in that
    // order.
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xFF), (juce::uint8) ((pixel >> 8) & 0xFF), (juce::uint8) (pixel & 0xFF));
}

juce::uint64 areaChecksum (juce::Rectangle<int> area)
{
    if (ownConnection == nullptr || area.isEmpty())
        return 0;
    XImage* image = XGetImage (ownConnection, RootWindow (ownConnection, DefaultScreen (ownConnection)),
                               area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    juce::uint64 sum = 1469598103934665603ull;   // FNV-1a over the pixels
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            sum = (sum ^ (juce::uint64) XGetPixel (image, x, y)) * 1099511628211ull;
    XDestroyImage (image);
    return sum;
}

void moveWindow (void* nativeHandle, juce::Point<int> topLeft)
{
    if (ownConnection == nullptr || nativeHandle == nullptr)
        return;
    XMoveWindow (ownConnection, (Window) (juce::pointer_sized_uint) nativeHandle, topLeft.x, topLeft.y);
    // Waits until the server has handled the move, not merely until the request is sent.
    XSync (ownConnection, False);
}

juce::StringArray errors()
{
    const std::lock_guard<std::mutex> lock (errorLock);
    return seenErrors;
}
} // namespace testDisplay
