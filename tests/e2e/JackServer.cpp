/*
 * Starts a jackd process under a fresh server name, then talks to it as an ordinary JACK client to
 * look up ports and connections. JACK_DEFAULT_SERVER carries that name, so it has to be set before
 * any client opens, here or in a program started later. The observing client is opened on first
 * need and reused by the port queries. The recorder is a second client: JACK's process callback
 * appends to preallocated buffers, and an atomic sample count tells readers how much is ready.
 */
#include "JackServer.h"

#include "XSession.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdlib>

namespace veldrin::e2e
{

JackServer::JackServer()
    : serverName ("veldrin-test-" + juce::Uuid().toString().substring (0, 12)),
      pidFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (serverName + ".pid"))
{
    // The value is copied into a String before setenv below, since that call may invalidate the
    // pointer from getenv.
    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    // Quiet: waiting for the server means failing to connect a few times first.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});
    // No real-time scheduling on a shared test machine; a dummy card that plays at 48 kHz.
    // Started through a shell that writes down its process id before it becomes jackd, so the
    // server can be asked to end (the framework's child process only knows how to kill).
    server = std::make_unique<juce::ChildProcess>();
    // The path goes in as the script's $0, so spaces or quotes in it need no escaping. exec keeps
    // the process id, so the number written by the shell is jackd's own.
    server->start (juce::StringArray { "sh", "-c", "echo $$ > \"$0\"; exec jackd --no-realtime -d dummy -r " + juce::String (sampleRate)
                                                       + " -p " + juce::String (blockSize),
                                       pidFile.getFullPathName() },
                   0);
}

JackServer::~JackServer()
{
    if (client != nullptr)
        jack_client_close (client);
    if (server != nullptr && server->isRunning())
    {
        // jackd ends cleanly on SIGTERM (ChildProcess::kill sends SIGKILL, which leaves its files).
        const int pid = pidFile.loadFileAsString().trim().getIntValue();
        // A missing or empty file reads as 0, and kill with 0 would signal this test's whole
        // process group.
        if (pid > 0)
            ::kill ((pid_t) pid, SIGTERM);
        if (! server->waitForProcessToFinish (10000))
            server->kill();
    }
    pidFile.deleteFile();
    if (hadPreviousServer)
        setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
}

jack_client_t* JackServer::observer() const
{
    if (client == nullptr)
    {
        // A failed open leaves the pointer null, so the next call tries again; that is what lets
        // waitUntilRunning poll. JackNoStartServer keeps the library from launching a server
        // itself.
        jack_status_t status {};
        client = jack_client_open ("veldrin-test-observer", JackNoStartServer, &status);
    }
    return client;
}

bool JackServer::waitUntilRunning (int timeoutMs)
{
    // The wait also ends when jackd exits, so a failed start does not use up the timeout; the
    // second observer() call tells the two outcomes apart.
    return waitFor ([this] { return ! server->isRunning() || observer() != nullptr; }, timeoutMs, 50) && observer() != nullptr;
}

juce::StringArray JackServer::ports (const juce::String& prefix) const
{
    juce::StringArray names;
    if (auto* c = observer())
        if (const char** list = jack_get_ports (c, nullptr, nullptr, 0))
        {
            for (const char** p = list; *p != nullptr; ++p)
                if (juce::String::fromUTF8 (*p).startsWith (prefix))
                    names.add (juce::String::fromUTF8 (*p));
            jack_free (list);
        }
    return names;
}

juce::StringArray JackServer::connections (const juce::String& port) const
{
    juce::StringArray names;
    if (auto* c = observer())
        if (auto* p = jack_port_by_name (c, port.toRawUTF8()))
            if (const char** list = jack_port_get_all_connections (c, p))
            {
                for (const char** q = list; *q != nullptr; ++q)
                    names.add (juce::String::fromUTF8 (*q));
                jack_free (list);
            }
    return names;
}

//==============================================================================
JackRecorder::JackRecorder (double maxSeconds)
{
    // Sized up front so the callback does not allocate: 30 seconds at 48000 Hz is 1,440,000
    // samples per channel.
    for (auto& s : samples)
        s.assign ((size_t) (maxSeconds * JackServer::sampleRate), 0.0f);
}

JackRecorder::~JackRecorder()
{
    if (client != nullptr)
    {
        // Stops the callbacks before the buffers they write to are destroyed.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

int JackRecorder::process (unsigned int frames, void* self)
{
    auto& r = *static_cast<JackRecorder*> (self);
    const size_t at = r.written.load (std::memory_order_relaxed);
    // Clamps to the room left, and to zero once full. With 1,440,000 samples and blocks of 512,
    // block 2813 starts at 1,439,744 and keeps 256 frames.
    const size_t n = std::min ((size_t) frames, r.samples[0].size() - at);
    for (int c = 0; c < 2; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (r.inputs[c], frames));
        std::copy (in, in + n, r.samples[c].begin() + (long) at);
    }
    // Published after both channels are copied; the release pairs with the acquire in channel(),
    // so a reader sees finished samples.
    r.written.store (at + n, std::memory_order_release);
    return 0;
}

bool JackRecorder::connectTo (const juce::String& left, const juce::String& right)
{
    jack_status_t status {};
    client = jack_client_open ("veldrin-test-recorder", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (inputs[0] == nullptr || inputs[1] == nullptr)
        return false;
    jack_set_process_callback (client, process, this);
    if (jack_activate (client) != 0)
        return false;
    // JACK connects ports of active clients, hence after jack_activate; the source comes first,
    // the destination second.
    return jack_connect (client, left.toRawUTF8(), jack_port_name (inputs[0])) == 0
           && jack_connect (client, right.toRawUTF8(), jack_port_name (inputs[1])) == 0;
}

std::vector<float> JackRecorder::channel (int c, size_t from) const
{
    const size_t to = written.load (std::memory_order_acquire);
    if (from >= to)
        return {};
    return std::vector<float> (samples[c].begin() + (long) from, samples[c].begin() + (long) to);
}

} // namespace veldrin::e2e
