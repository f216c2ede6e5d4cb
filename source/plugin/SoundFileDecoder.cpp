#include "plugin/SoundFileDecoder.h"

#include "plugin/DecoderProcess.h"
#include "plugin/DecoderProtocol.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <sys/stat.h>

namespace veldrin
{
namespace
{
/** Why the path cannot be a sound file before anything reads it, or an empty string. */
juce::String notASoundFileReason (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName().toRawUTF8();
    if (::stat (path, &info) != 0)
    {
        const int error = errno;
        struct stat link {};
        if (::lstat (path, &link) == 0 && S_ISLNK (link.st_mode))
            return error == ELOOP ? "it is a symbolic link that loops" : "it is a symbolic link to nothing";
        return "there is no such file";
    }
    if (S_ISDIR (info.st_mode))
        return "it is a folder, not a regular file";
    if (! S_ISREG (info.st_mode))
        return "it is not a regular file (a pipe or a device)";
    return {};
}

/** Stops a child that runs past its time; the reading side then sees the end of its output. */
class Watchdog
{
public:
    Watchdog (DecoderProcess& child, int limitMs)
        : thread ([this, &child, limitMs] {
              std::unique_lock<std::mutex> guard (lock);
              if (! wake.wait_for (guard, std::chrono::milliseconds (limitMs), [this] { return finished; }))
              {
                  expired = true;
                  child.killGroup();
              }
          })
    {
    }

    ~Watchdog() { stop(); }

    /** Ends the watch; true if the time ran out first. */
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
        return expired;
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false, expired = false;
    std::thread thread;
};

/** The binary this code lives in: the plug-in's shared library inside a host, else the program.
    Asked through a function no other library can stand in for, so a host that carries the same
    framework never answers in our place. */
juce::File binaryContainingThisCode()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&binaryContainingThisCode), &info) != 0 && info.dli_fname != nullptr
        && info.dli_fname[0] == '/')
    {
        const juce::File binary (juce::CharPointer_UTF8 (info.dli_fname));
        return binary.isSymbolicLink() ? binary.getLinkedTarget() : binary;
    }
    // The main program reports the name it was started by, which may be relative.
    return juce::File ("/proc/self/exe").getLinkedTarget();
}
} // namespace

/** Reads the program's answer from its output as it arrives. */
class SoundFileDecoder::AnswerReader
{
public:
    explicit AnswerReader (DecoderProcess& process) : child (process) {}

    bool bytes (void* into, size_t count)
    {
        auto* p = static_cast<char*> (into);
        while (count > 0)
        {
            const int want = (int) std::min<size_t> (count, 1u << 24);
            const int got = child.read (p, want);
            if (got <= 0)
                return false;
            p += got;
            count -= (size_t) got;
        }
        return true;
    }

    template <typename T>
    bool value (T& into) { return bytes (&into, sizeof into); }

    bool mark (const char (&expected)[8])
    {
        char got[8] {};
        return bytes (got, sizeof got) && std::memcmp (got, expected, sizeof got) == 0;
    }

    bool text (juce::String& into)
    {
        std::uint32_t length = 0;
        if (! value (length) || length > decoder::maxTextBytes)
            return false;
        juce::HeapBlock<char> buffer (length + 1, true);
        if (! bytes (buffer.get(), length))
            return false;
        into = juce::String::fromUTF8 (buffer.get(), (int) length);
        return true;
    }

    /** True once the program has closed its output with nothing more to say. */
    bool atEnd()
    {
        char extra = 0;
        return child.read (&extra, 1) <= 0;
    }

private:
    DecoderProcess& child;
};

juce::File SoundFileDecoder::programBesideThisBinary()
{
    return binaryContainingThisCode().getSiblingFile (decoder::programName);
}

juce::File SoundFileDecoder::getProgram() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return program;
}

void SoundFileDecoder::setProgram (const juce::File& newProgram)
{
    const std::lock_guard<std::mutex> guard (lock);
    program = newProgram;
}

juce::String SoundFileDecoder::getLastProblem() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastProblem;
}

std::optional<SoundFileDecoder::Sound> SoundFileDecoder::refuse (const juce::String& why)
{
    const std::lock_guard<std::mutex> guard (lock);
    lastProblem = why;
    return std::nullopt;
}

std::optional<SoundFileDecoder::Sound> SoundFileDecoder::decode (const juce::File& file, const Request& request)
{
    // Checked here, before any process starts: a FIFO or a folder is refused at once.
    if (const auto why = notASoundFileReason (file); why.isNotEmpty())
        return refuse (why);

    const auto decoderProgram = getProgram();
    if (! decoderProgram.existsAsFile())
        return refuse ("the sound decoder program is missing (" + decoderProgram.getFullPathName() + ")");

    DecoderProcess child;
    const juce::StringArray arguments { decoderProgram.getFullPathName(), file.getFullPathName(), juce::String (request.maxSeconds),
                                        request.mixToMono ? decoder::monoMode : decoder::firstTwoMode };
    if (! child.start (arguments))
        return refuse ("the sound decoder program could not be started");

    Watchdog watchdog (child, timeLimitMs);
    AnswerReader in (child);
    auto sound = readAnswer (in, request);
    const bool complete = sound.has_value() && in.atEnd();   // waits for the program to close its output
    const bool tooLate = watchdog.stop();
    if (! complete || tooLate)
        child.killGroup();   // it may be stuck writing what nobody reads any more
    // Collects the process, so no zombie is left behind.
    const bool exitedCleanly = child.waitForCleanExit (1000);

    if (tooLate)
        return refuse ("it took too long to read (over " + juce::String (timeLimitMs / 1000.0, 1) + " s)");
    if (sound.has_value() && ! (complete && exitedCleanly))
        return refuse ("the sound decoder gave no usable answer");
    return sound;
}

std::optional<SoundFileDecoder::Sound> SoundFileDecoder::readAnswer (AnswerReader& in, const Request& request)
{
    const auto garbled = [&] { return refuse ("the sound decoder gave no usable answer"); };
    std::uint32_t kind = 0;
    if (! in.mark (decoder::startMark) || ! in.value (kind))
        return garbled();

    if (kind == decoder::kindRefused)
    {
        juce::String why;
        if (! in.text (why) || ! in.mark (decoder::endMark))
            return garbled();
        return refuse (why);
    }

    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    Sound sound;
    if (kind != decoder::kindSound || ! in.value (channels) || ! in.value (sound.sampleRate) || ! in.value (frames)
        || ! in.text (sound.formatName))
        return garbled();

    const auto allowedChannels = request.mixToMono ? 1u : 2u;
    const auto allowedFrames = std::ceil (std::min (sound.sampleRate, 1.0e6) * request.maxSeconds);
    if (channels < 1 || channels > allowedChannels || ! std::isfinite (sound.sampleRate) || sound.sampleRate < 1000.0
        || sound.sampleRate > 1.0e6 || frames == 0 || (double) frames > allowedFrames)
        return garbled();

    sound.channels.assign (channels, std::vector<float> ((size_t) frames));
    for (auto& channel : sound.channels)
        if (! in.bytes (channel.data(), channel.size() * sizeof (float)))
            return garbled();
    if (! in.mark (decoder::endMark))
        return garbled();

    if ((juce::int64) frames < request.minimumFrames)
        return refuse ("it is shorter than " + juce::String (request.minimumFrames) + " samples");
    return sound;
}

} // namespace veldrin
