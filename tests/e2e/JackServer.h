#pragma once

// A JACK server of the test's own on the dummy driver (no sound card needed), under a private
// server name that this process and the programs it starts use, and a small client of the test's
// own that records what arrives at its two input ports.
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace veldrin::e2e
{

class JackServer
{
public:
    static constexpr int sampleRate = 48000, blockSize = 512;

    /** Starts `jackd -d dummy` under a fresh server name and points JACK_DEFAULT_SERVER at it. */
    JackServer();
    /** Stops the server and restores JACK_DEFAULT_SERVER. */
    ~JackServer();

    /** True once a client can connect (waits up to `timeoutMs`). */
    bool waitUntilRunning (int timeoutMs = 20000);
    juce::String name() const { return serverName; }

    /** The names of the ports whose names start with `prefix` (all ports for an empty prefix). */
    juce::StringArray ports (const juce::String& prefix = {}) const;
    /** The ports connected to this port. */
    juce::StringArray connections (const juce::String& port) const;

private:
    jack_client_t* observer() const;

    juce::String serverName, previousServer;
    juce::File pidFile;
    bool hadPreviousServer = false;
    std::unique_ptr<juce::ChildProcess> server;
    mutable jack_client_t* client = nullptr;
};

/** Records two channels from the ports it is connected to, up to a fixed length. */
class JackRecorder
{
public:
    explicit JackRecorder (double maxSeconds = 30.0);
    ~JackRecorder();

    /** Opens the client on the current server and connects its inputs to these two ports. */
    bool connectTo (const juce::String& left, const juce::String& right);

    /** Samples recorded so far. */
    size_t length() const noexcept { return written.load(); }
    /** A copy of one channel's samples from `from` to what is recorded now. */
    std::vector<float> channel (int c, size_t from = 0) const;

private:
    static int process (unsigned int frames, void* self);

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = { nullptr, nullptr };
    std::vector<float> samples[2];
    std::atomic<size_t> written { 0 };
};

} // namespace veldrin::e2e
