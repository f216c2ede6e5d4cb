#include "plugin/DecoderProcess.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace veldrin
{
namespace
{
/** One argument quoted the way the C runtime's command-line parser reads it back. */
juce::String quotedArgument (const juce::String& argument)
{
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;
    juce::String quoted ("\"");
    int backslashes = 0;
    for (auto c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
        backslashes = 0;
        quoted << juce::String::charToString (c);
    }
    return quoted + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
}

/** A job whose processes all end when it is stopped or its last handle closes (even if this
    process dies first), that never shows an error dialog, and bounds its memory. */
HANDLE createJob()
{
    const HANDLE job = CreateJobObjectW (nullptr, nullptr);
    if (job == nullptr)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION
                                            | JOB_OBJECT_LIMIT_JOB_MEMORY;
    limits.JobMemoryLimit = (SIZE_T) 3 << 30;   // plenty for 20 s of any sane sound
    if (! SetInformationJobObject (job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    {
        CloseHandle (job);
        return nullptr;
    }
    return job;
}

HANDLE openNul (DWORD access, SECURITY_ATTRIBUTES& inheritable)
{
    return CreateFileW (L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

void closeIfOpen (HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
    handle = nullptr;
}
} // namespace

struct DecoderProcess::Native
{
    HANDLE job = nullptr, process = nullptr, output = nullptr;
    bool collected = false;
};

DecoderProcess::DecoderProcess() : native (std::make_unique<Native>()) {}

juce::String DecoderProcess::programFileName (const juce::String& name) { return name + ".exe"; }

DecoderProcess::~DecoderProcess()
{
    if (native->process != nullptr && ! native->collected)
    {
        killGroup();
        waitForCleanExit (1000);
    }
    closeIfOpen (native->output);
    closeIfOpen (native->process);
    closeIfOpen (native->job);   // ends whatever is still in it
}

bool DecoderProcess::start (const juce::StringArray& arguments)
{
    auto& n = *native;
    if (n.process != nullptr || arguments.isEmpty())
        return false;

    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 1 << 20))
        return false;
    SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);   // only the writing end goes to the child
    HANDLE input = openNul (GENERIC_READ, inheritable);
    HANDLE errors = openNul (GENERIC_WRITE, inheritable);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = errors;

    juce::StringArray quoted;
    for (const auto& a : arguments)
        quoted.add (quotedArgument (a));
    std::wstring commandLine (quoted.joinIntoString (" ").toWideCharPointer());   // CreateProcessW may write to it

    n.job = createJob();
    PROCESS_INFORMATION started {};
    // Suspended until it is in the job, so nothing it starts can escape it; no console window.
    const bool ok = n.job != nullptr
                 && CreateProcessW (arguments[0].toWideCharPointer(), commandLine.data(), nullptr, nullptr, TRUE,
                                    CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                    nullptr, &startup, &started);
    closeIfOpen (writeEnd);
    closeIfOpen (input);
    closeIfOpen (errors);
    if (! ok)
    {
        closeIfOpen (readEnd);
        closeIfOpen (n.job);
        return false;
    }
    if (! AssignProcessToJobObject (n.job, started.hProcess))
    {
        TerminateProcess (started.hProcess, 1);
        WaitForSingleObject (started.hProcess, 1000);
        CloseHandle (started.hThread);
        CloseHandle (started.hProcess);
        closeIfOpen (readEnd);
        closeIfOpen (n.job);
        return false;
    }
    ResumeThread (started.hThread);
    CloseHandle (started.hThread);
    n.process = started.hProcess;
    n.output = readEnd;
    return true;
}

int DecoderProcess::read (void* into, int bytes)
{
    if (native->output == nullptr || bytes <= 0)
        return 0;
    DWORD got = 0;
    // A broken pipe (every writer gone) is the end of the output.
    if (! ReadFile (native->output, into, (DWORD) bytes, &got, nullptr))
        return 0;
    return (int) got;
}

void DecoderProcess::killGroup() noexcept
{
    if (native->job != nullptr && ! native->collected)
        TerminateJobObject (native->job, 1);
}

bool DecoderProcess::waitForCleanExit (int milliseconds)
{
    auto& n = *native;
    if (n.process == nullptr || n.collected)
        return false;
    if (WaitForSingleObject (n.process, (DWORD) juce::jmax (0, milliseconds)) != WAIT_OBJECT_0)
        return false;
    n.collected = true;
    DWORD status = 1;
    return GetExitCodeProcess (n.process, &status) && status == 0;
}

} // namespace veldrin
