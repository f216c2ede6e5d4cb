/*
 * Decodes a sound file by running a separate program and reading the answer from its output.
 * decode checks the file, starts the child and sets a Watchdog on it; readAnswer then takes the
 * stream apart through AnswerReader in a fixed order, testing sizes before it allocates. When the
 * time runs out the watchdog kills the child, which ends a blocked read. Failures go through
 * refuse, which stores the reason under the lock and returns an empty optional.
 */
#include "plugin/SoundFileDecoder.h"

#include "plugin/DecoderProcess.h"
#include "decoder/DecoderProtocol.h"
#include "family/BinaryLocation.h"
#include "family/RegularFiles.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace veldrin
{
namespace
{
/** Stops a child that runs past its time; the reading side then sees the end of its output. */
class Watchdog
{
public:
    // The thread keeps a reference to the child, so the child must outlive the watchdog; in decode
    // it is declared first and thus destroyed last.
    Watchdog (DecoderProcess& child, int limitMs)
        : thread ([this, &child, limitMs] {
              std::unique_lock<std::mutex> guard (lock);
              // The predicate covers a stop that comes before the wait begins, as well as spurious
              // wake-ups. The result is false only when the time is up and finished is still
              // unset.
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
            // This scope ends before the join, because the thread needs the lock to wake and
            // leave; joining while holding it would hang.
            const std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }
        wake.notify_one();
        // The destructor calls stop again after an explicit call, and then there is nothing left
        // to join. Once the thread has ended, expired can be read without the lock.
        if (thread.joinable())
            thread.join();
        return expired;
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false, expired = false;
    // Declared last: members are built in this order, and the thread uses the lock, the condition
    // and the flags as soon as it runs.
    std::thread thread;
};

/** The binary this code lives in: the plug-in's library inside a host, else the program. */
juce::File binaryContainingThisCode()
{
    return family::binaryContaining (reinterpret_cast<const void*> (&binaryContainingThisCode));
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
            // read takes an int, so large blocks go in pieces of at most 16,777,216 bytes. A piece
            // may come back short, so pointer and count move by what arrived; 40,000,000 bytes
            // need at least three reads.
            const int want = (int) std::min<size_t> (count, 1u << 24);
            const int got = child.read (p, want);
            if (got <= 0)
                return false;
            p += got;
            count -= (size_t) got;
        }
        return true;
    }

    // The bytes are taken as they lie in memory, so the program must write the same width and byte
    // order.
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
        // The length is tested before the buffer is allocated. A length of 0 is valid and gives an
        // empty text.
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
        // Blocks until a byte comes or the output closes; a byte here means the answer is longer
        // than its format allows.
        char extra = 0;
        return child.read (&extra, 1) <= 0;
    }

private:
    DecoderProcess& child;
};

juce::File SoundFileDecoder::programBesideThisBinary()
{
    return binaryContainingThisCode().getSiblingFile (DecoderProcess::programFileName (decoder::programName));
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

// Has the return type of decode and readAnswer, so they can store a reason and leave in one
// statement.
std::optional<SoundFileDecoder::Sound> SoundFileDecoder::refuse (const juce::String& why)
{
    const std::lock_guard<std::mutex> guard (lock);
    lastProblem = why;
    return std::nullopt;
}

std::optional<SoundFileDecoder::Sound> SoundFileDecoder::decode (const juce::File& file, const Request& request)
{
    // Checked here, before any process starts: a FIFO or a folder is refused at once.
    if (const auto why = family::whyNotARegularFile (file); why.isNotEmpty())
        return refuse (why);

    // A copy taken under the lock, so a setProgram from another thread does not change the path
    // midway.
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

    // Tested first, because a kill by the watchdog also cuts the answer short; the reason
    // readAnswer stored is then replaced by this one.
    if (tooLate)
        return refuse ("it took too long to read (over " + juce::String (timeLimitMs / 1000.0, 1) + " s)");
    // Without a sound, the reason readAnswer stored stands. A sound counts only if nothing
    // followed it and the program exited cleanly.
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
    // At 44100 Hz and 10 seconds this allows 441000 frames. The rate is capped because its own
    // test comes only below; a NaN passes through here and fails at isfinite.
    const auto allowedFrames = std::ceil (std::min (sound.sampleRate, 1.0e6) * request.maxSeconds);
    if (channels < 1 || channels > allowedChannels || ! std::isfinite (sound.sampleRate) || sound.sampleRate < 1000.0
        || sound.sampleRate > 1.0e6 || frames == 0 || (double) frames > allowedFrames)
        return garbled();

    sound.channels.assign (channels, std::vector<float> ((size_t) frames));
    // The samples arrive one whole channel after another, not interleaved.
    for (auto& channel : sound.channels)
        if (! in.bytes (channel.data(), channel.size() * sizeof (float)))
            return garbled();
    if (! in.mark (decoder::endMark))
        return garbled();

    // Tested after the end mark, so a sound that is too short gets its own reason and is not
    // mistaken for a garbled answer.
    if ((juce::int64) frames < request.minimumFrames)
        return refuse ("it is shorter than " + juce::String (request.minimumFrames) + " samples");
    return sound;
}

} // namespace veldrin
