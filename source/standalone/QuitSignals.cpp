#include "standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace veldrin
{

namespace
{
int pipeEnds[2] = { -1, -1 };
constexpr int caught[] = { SIGTERM, SIGHUP, SIGINT };

extern "C" void writeToQuitPipe (int)
{
    // Only what is safe in a signal handler: one write, errno left as it was.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuit (std::move (callback))
{
    if (::pipe (pipeEnds) != 0)
        return;
    for (int end : pipeEnds)
    {
        ::fcntl (end, F_SETFL, ::fcntl (end, F_GETFL) | O_NONBLOCK);
        ::fcntl (end, F_SETFD, FD_CLOEXEC);
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd)
    {
        char bytes[16];
        bool any = false;
        while (::read (fd, bytes, sizeof (bytes)) > 0)
            any = true;
        if (any && onQuit != nullptr)
            onQuit();
    });

    struct sigaction action {};
    action.sa_handler = writeToQuitPipe;
    sigemptyset (&action.sa_mask);
    // Once: a second signal while the program saves and quits ends it at once.
    action.sa_flags = (int) (SA_RESTART | SA_RESETHAND);
    for (int s : caught)
        ::sigaction (s, &action, nullptr);
    listening = true;
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;
    if (listening)
    {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset (&action.sa_mask);
        for (int s : caught)
            ::sigaction (s, &action, nullptr);
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    }
    // A signal arriving now finds the default handler; the pipe can go.
    for (int& end : pipeEnds)
    {
        ::close (end);
        end = -1;
    }
}

} // namespace veldrin
