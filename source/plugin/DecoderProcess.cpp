/*
 * Runs one child program and brings its standard output back through a pipe. start works once per
 * object and leaves the pid and the pipe's reading end in Native, where the other methods find
 * them. A caller should read to the end before waiting, since a child facing a full pipe cannot
 * finish. Once waitForCleanExit has collected the child, its pid is not used again.
 */
#include "plugin/DecoderProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace veldrin
{

struct DecoderProcess::Native
{
    int pid = -1, output = -1;
    // After collection the system may give the pid to another process, so it must not be signalled
    // or waited for.
    bool collected = false;
};

DecoderProcess::DecoderProcess() : native (std::make_unique<Native>()) {}

juce::String DecoderProcess::programFileName (const juce::String& name) { return name; }

DecoderProcess::~DecoderProcess()
{
    auto& [pid, output, collected] = *native;
    if (pid > 0 && ! collected)
    {
        killGroup();
        // Collecting the killed child keeps it from staying as a zombie; the limit of one second
        // keeps the destructor from hanging.
        waitForCleanExit (1000);
    }
    if (output >= 0)
        ::close (output);
}

bool DecoderProcess::start (const juce::StringArray& arguments)
{
    auto& [pid, output, collected] = *native;
    if (pid > 0 || arguments.isEmpty())
        return false;

    int pipeEnds[2] = { -1, -1 };
    // Close-on-exec keeps both ends out of other programs this process starts. The dup2 copy on
    // the child's standard output does not carry the flag.
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of its own (its id is the child's pid), and the default signal handling a host may
    // have changed for itself.
    posix_spawnattr_setpgroup (&attributes, 0);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // A child inherits the blocked signals of the thread that starts it, so the mask is emptied.
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.emplace_back (a.toStdString());
    // Points into storage, which must be complete by now: growing it could move the strings.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    pid_t child = -1;
    // Returns an error number, not -1. The writing end here is closed whatever the result, because
    // read would not see the end of the output while it stayed open.
    const int failed = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (pipeEnds[1]);
    if (failed != 0)
    {
        ::close (pipeEnds[0]);
        return false;
    }
    pid = child;
    output = pipeEnds[0];
    return true;
}

int DecoderProcess::read (void* into, int bytes)
{
    auto& [pid, output, collected] = *native;
    if (output < 0)
        return 0;
    for (;;)
    {
        const auto got = ::read (output, into, (size_t) bytes);
        if (got < 0 && errno == EINTR)
            continue;
        // An error looks like the end of the output.
        return got < 0 ? 0 : (int) got;
    }
}

// The negative pid addresses the whole group. The child still has to be collected afterwards.
void DecoderProcess::killGroup() noexcept
{
    auto& [pid, output, collected] = *native;
    if (pid > 0 && ! collected)
        ::kill (-pid, SIGKILL);
}

bool DecoderProcess::waitForCleanExit (int milliseconds)
{
    auto& [pid, output, collected] = *native;
    if (pid <= 0)
        return false;
    // A second call gives false even after a clean exit, so the first result must be kept.
    if (collected)
        return false;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (;;)
    {
        int status = 0;
        const auto done = ::waitpid (pid, &status, WNOHANG);
        // An error other than an interruption means there is no child left to wait for; that
        // counts as collected, but not as clean.
        if (done == pid || (done < 0 && errno != EINTR))
        {
            collected = true;
            return done == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }
        // Checked after waitpid, so a time of 0 still looks once.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

} // namespace veldrin
