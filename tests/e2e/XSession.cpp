#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <unistd.h>

namespace veldrin::e2e
{

namespace
{
// A window can vanish between being listed and being asked about; such errors are expected.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

bool canConnect (const juce::String& displayName)
{
    if (auto* d = XOpenDisplay (displayName.toRawUTF8()))
    {
        XCloseDisplay (d);
        return true;
    }
    return false;
}
} // namespace

bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (pollMs);
    }
}

bool run (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (arguments, 0))
        return false;
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

//==============================================================================
VirtualDisplay::VirtualDisplay (int width, int height)
{
    previousDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const int first = 90 + (int) (getpid() % 600);
    for (int n = first; n < first + 40 && number < 0; ++n)
    {
        if (juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
            continue;
        auto candidate = std::make_unique<juce::ChildProcess>();
        const juce::StringArray args { "Xvfb", ":" + juce::String (n), "-screen", "0",
                                       juce::String (width) + "x" + juce::String (height) + "x24",
                                       "-nolisten", "tcp", "-noreset" };
        if (! candidate->start (args, 0))
            return;   // no Xvfb on this machine
        const auto display = ":" + juce::String (n);
        // Another process may win the same number; the loser's server exits at once.
        if (waitFor ([&] { return ! candidate->isRunning() || canConnect (display); }, 15000, 25)
            && candidate->isRunning())
        {
            server = std::move (candidate);
            number = n;
        }
        else
        {
            candidate->kill();
        }
    }
    if (number >= 0)
        setenv ("DISPLAY", name().toRawUTF8(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server != nullptr)
    {
        server->kill();
        server->waitForProcessToFinish (5000);
    }
    if (previousDisplay.isNotEmpty())
        setenv ("DISPLAY", previousDisplay.toRawUTF8(), 1);
    else
        unsetenv ("DISPLAY");
}

//==============================================================================
XSession::XSession()
{
    XSetErrorHandler (ignoreXErrors);
    display = XOpenDisplay (nullptr);
    // A window manager would have made these; the framework only takes up atoms that exist when it
    // starts, so without them a window could never be asked to close.
    if (display != nullptr)
        for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW" })
            XInternAtom (display, atom, False);
}

XSession::~XSession()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

unsigned long XSession::findWindow (const juce::String& title) const
{
    if (display == nullptr)
        return 0;
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // The framework writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (title == juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems))
                found = children[i];
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

juce::Rectangle<int> XSession::boundsOf (unsigned long window) const
{
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0
        || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image XSession::capture (juce::Rectangle<int> area) const
{
    if (display == nullptr)
        return {};
    const auto screen = juce::Rectangle<int> (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    area = area.getIntersection (screen);
    if (area.isEmpty())
        return {};
    XImage* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & pixels->red_mask) >> 16),
                                                        (juce::uint8) ((p & pixels->green_mask) >> 8),
                                                        (juce::uint8) (p & pixels->blue_mask)));
            }
    }
    XDestroyImage (pixels);
    return image;
}

void XSession::requestClose (unsigned long window) const
{
    if (display == nullptr)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

} // namespace veldrin::e2e
