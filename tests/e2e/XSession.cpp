/*
 * Gives a test its own X server and acts on it as an ordinary client: it finds windows, reads
 * their pixels, asks them to close and drops files on them. Starting the server points DISPLAY at
 * it for the whole process, so a session has to be opened after the display and closed before it.
 * Whatever depends on another program is polled with a time limit, never waited for without end.
 * Failures come back as false, 0, an empty rectangle or an invalid image, and X errors are
 * swallowed, so callers have to look at the result.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace veldrin::e2e
{

namespace
{
// A window can vanish between being listed and being asked about; such errors are expected.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// A connection that opens proves that the server answers. It is closed at once, as the session
// makes its own later.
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

// The condition is tested before the clock, so it runs at least once even with a time limit of 0,
// and once more after the sleep that passes the limit. A call can therefore last longer than
// timeoutMs by one pause and one test.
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
    // The flags of 0 ask for none of the program's output, so no unread pipe can fill up and stall
    // it.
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
    // Remembered so that the destructor can put it back. An empty value means there was nothing to
    // restore, and the variable is then removed.
    previousDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    // The server picks a free display number itself and writes it once it is ready: two tests
    // starting servers at once can never end up sharing one (a number tried by both would leave
    // the loser talking to the winner's server, which the winner's test ends under it).
    const auto numberFile = juce::File::createTempFile ("xvfb-display");
    // The shell is needed only to open descriptor 3 onto the file. `exec` then replaces it with
    // the server, so that kill() hits Xvfb and not just a shell around it. With -noreset the
    // server does not reset when its last client leaves, which happens as soon as canConnect
    // closes its trial connection.
    const juce::String command = "exec Xvfb -displayfd 3 -screen 0 " + juce::String (width) + "x" + juce::String (height)
                                 + "x24 -nolisten tcp -noreset 3>'" + numberFile.getFullPathName() + "'";
    auto candidate = std::make_unique<juce::ChildProcess>();
    if (! candidate->start (juce::StringArray { "sh", "-c", command }, 0))
    {
        numberFile.deleteFile();
        return;   // no shell or no Xvfb on this machine
    }
    const auto written = [&] { return numberFile.loadFileAsString().trim(); };
    // The wait also ends when the server dies, so its end alone proves nothing. The server must
    // still run, the file must hold digits only, and a client must get through before the number
    // is accepted.
    if (waitFor ([&] { return ! candidate->isRunning() || written().isNotEmpty(); }, 15000, 25)
        && candidate->isRunning() && written().containsOnly ("0123456789")
        && canConnect (":" + written()))
    {
        // A number of 0 or more is what isRunning() reports as success. On every failed path it
        // stays at -1 and DISPLAY is left alone.
        number = written().getIntValue();
        server = std::move (candidate);
    }
    else
    {
        candidate->kill();
    }
    numberFile.deleteFile();
    // The environment belongs to the process: programs started from now on inherit it, and
    // XSession reads it when it connects.
    if (number >= 0)
        setenv ("DISPLAY", name().toRawUTF8(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server != nullptr)
    {
        // Waiting after the kill, for at most 5 seconds, gives the server time to be gone before
        // the next test starts one.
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
    // Xlib's default handler ends the process on any error. The replacement holds for the whole
    // process, not just this connection.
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

// Only direct children of the root are searched. That is enough because no window manager runs
// here to wrap the windows in frames of its own.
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
        // Windows that have vanished since the listing, or are not on the screen, are passed over,
        // so a caller polling for a title gets 0 until the window can be seen.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // The framework writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            // The value's length comes from nitems, and the whole title has to match, not just a
            // part of it.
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
    // The attributes give a position relative to the parent window. Translating the window's own
    // (0, 0) to the root gives its place on the screen.
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image XSession::capture (juce::Rectangle<int> area) const
{
    if (display == nullptr)
        return {};
    const auto screen = juce::Rectangle<int> (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    // The X server refuses to read an area that reaches outside the screen, so the overhanging
    // part is cut off. The image is then smaller than asked for, and its (0, 0) is the corner of
    // the clipped area.
    area = area.getIntersection (screen);
    if (area.isEmpty())
        return {};
    // Reading from the root window includes the windows visible on top of it, so the result is
    // what a user would see, overlaps included.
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
                // The shifts rely on red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
                // which fits the 24-bit screen the server is started with. The value 0x336699
                // gives 0x33, 0x66 and 0x99.
                out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & pixels->red_mask) >> 16),
                                                        (juce::uint8) ((p & pixels->green_mask) >> 8),
                                                        (juce::uint8) (p & pixels->blue_mask)));
            }
    }
    XDestroyImage (pixels);
    return image;
}

// This only asks. The window may take its time to close, so the caller has to wait for it to go.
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
    // Events sit in a local buffer until it is flushed, and nothing later in this call would send
    // them.
    XFlush (display);
}

long XSession::processOf (unsigned long window) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    long pid = 0;
    // Asks for one item of the expected type. A property of another type comes back without items,
    // which the count below catches.
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &count, &after, &value) == Success && value != nullptr)
    {
        // Xlib hands out 32-bit items as an array of longs, even where a long has 64 bits, hence
        // the cast to unsigned long.
        if (count == 1 && format == 32)
            pid = (long) *reinterpret_cast<unsigned long*> (value);
        XFree (value);
    }
    return pid;
}

long XSession::protocolVersion (unsigned long window) const
{
    // The version a window announces in XdndAware; a drag speaks the lower of its and ours (5).
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    long version = 0;
    if (XGetWindowProperty (display, window, XInternAtom (display, "XdndAware", False), 0, 1, False, XA_ATOM,
                            &type, &format, &count, &after, &value) == Success && value != nullptr)
    {
        if (count == 1 && format == 32)
            version = (long) *reinterpret_cast<unsigned long*> (value);
        XFree (value);
    }
    // A window without the property gives 0, which dropFiles refuses because it is below 3. One
    // that announces 4 gives 4, and a higher number than 5 is cut to 5.
    return std::min (version, 5L);
}

// Plays the dragging side of the exchange: take the selection, announce the drag and its position,
// drop once the window accepts, hand over the data when asked, and wait for its word that it has
// finished. A window that never accepts gets no drop, and the call returns false when the time is
// up.
bool XSession::dropFiles (unsigned long window, juce::Point<int> at, const juce::Array<juce::File>& files, int timeoutMs) const
{
    if (display == nullptr || protocolVersion (window) < 3)
        return false;
    const auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
    const Atom selection = atom ("XdndSelection"), uriList = atom ("text/uri-list"), copy = atom ("XdndActionCopy");
    // This tiny window is never shown. It is the sender named in each message and the owner of the
    // selection, so the replies and the request for data come back to it.
    const Window source = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
    // Ownership comes before the first message because the window may ask for the data as soon as
    // it knows of the drag.
    XSetSelectionOwner (display, selection, source, CurrentTime);

    const auto send = [&] (Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    };

    juce::StringArray uris;
    for (const auto& file : files)
        uris.add (juce::URL (file).toString (false));
    const auto data = uris.joinIntoString ("\r\n") + "\r\n";

    // The version goes in the top byte, so 5 becomes 0x05000000. The lowest bit stays 0, which
    // says that the types fit in this message; here there is just one.
    send (atom ("XdndEnter"), protocolVersion (window) << 24, (long) uriList, 0, 0);
    // The screen position is packed with x in the upper 16 bits and y in the lower: (300, 200)
    // becomes 0x012C00C8.
    send (atom ("XdndPosition"), 0, ((long) at.x << 16) | (long) at.y, CurrentTime, (long) copy);

    bool dropped = false, finished = false;
    waitFor ([&]
             {
                 // XNextEvent blocks on an empty queue, which would defeat the time limit, so it
                 // is called only while XPending reports events.
                 while (! finished && XPending (display) > 0)
                 {
                     XEvent event {};
                     XNextEvent (display, &event);
                     if (event.type == SelectionRequest && event.xselectionrequest.owner == source)
                     {
                         // The window asks for the dragged data: write it onto its property and say so.
                         const auto& request = event.xselectionrequest;
                         // The data has to be on the property before the reply goes out, because
                         // the reply tells the window that it can read it.
                         XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                          (const unsigned char*) data.toRawUTF8(), (int) data.getNumBytesAsUTF8());
                         XEvent reply {};
                         reply.xselection.type = SelectionNotify;
                         reply.xselection.requestor = request.requestor;
                         reply.xselection.selection = request.selection;
                         reply.xselection.target = request.target;
                         reply.xselection.property = request.property;
                         reply.xselection.time = request.time;
                         XSendEvent (display, request.requestor, False, NoEventMask, &reply);
                         XFlush (display);
                     }
                     else if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndStatus"))
                     {
                         // The lowest bit says whether the window would take a drop here. A window
                         // can send its status more than once, so `dropped` makes sure that the
                         // drop is sent a single time.
                         if ((event.xclient.data.l[1] & 1) != 0 && ! dropped)
                         {
                             send (atom ("XdndDrop"), 0, CurrentTime, 0, 0);
                             dropped = true;
                         }
                     }
                     else if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndFinished"))
                     {
                         finished = true;
                     }
                 }
                 return finished;
             },
             timeoutMs, 5);

    // Destroying the window also gives up the selection, so it has to wait until the window has
    // fetched the data or the time has run out.
    XDestroyWindow (display, source);
    XFlush (display);
    return finished;
}

} // namespace veldrin::e2e
