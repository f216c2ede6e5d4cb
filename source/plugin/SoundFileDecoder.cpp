#include "plugin/SoundFileDecoder.h"

#include "plugin/DecoderProtocol.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace veldrin
{
namespace
{
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** Reads the answer file piece by piece, never past its end. */
class AnswerReader
{
public:
    explicit AnswerReader (const juce::File& file) : stream (file) {}

    bool opened() { return stream.openedOk(); }
    juce::int64 remaining() { return stream.getTotalLength() - stream.getPosition(); }

    bool bytes (void* into, size_t count)
    {
        return (juce::int64) count <= remaining() && stream.read (into, (int) count) == (int) count;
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

private:
    juce::FileInputStream stream;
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
    const auto name = file.getFileName();
    // Checked here, before any process starts: a FIFO or a folder is refused at once.
    if (! isRegularFile (file))
        return refuse (name + " is not a regular file");

    const auto decoderProgram = getProgram();
    if (! decoderProgram.existsAsFile())
        return refuse ("the sound decoder program is missing (" + decoderProgram.getFullPathName() + ")");

    juce::TemporaryFile answer (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veldrin-decoded"));
    juce::ChildProcess child;
    const juce::StringArray arguments { decoderProgram.getFullPathName(), file.getFullPathName(),
                                        answer.getFile().getFullPathName(), juce::String (request.maxSeconds),
                                        request.mixToMono ? decoder::monoMode : decoder::firstTwoMode };
    if (! child.start (arguments, 0))   // 0: its output goes nowhere
        return refuse ("the sound decoder program could not be started");

    if (! child.waitForProcessToFinish (timeLimitMs))
    {
        child.kill();
        child.waitForProcessToFinish (1000);   // collects it, so no zombie is left behind
        return refuse (name + " took too long to read");
    }
    return readAnswer (answer.getFile(), request, name, child.getExitCode() == 0);
}

std::optional<SoundFileDecoder::Sound> SoundFileDecoder::readAnswer (const juce::File& answer, const Request& request,
                                                                     const juce::String& name, bool exitedCleanly)
{
    const auto garbled = [&] { return refuse ("the sound decoder gave no usable answer for " + name); };
    AnswerReader in (answer);
    std::uint32_t kind = 0;
    if (! in.opened() || ! in.mark (decoder::startMark) || ! in.value (kind))
        return garbled();

    if (kind == decoder::kindRefused)
    {
        juce::String why;
        if (! in.text (why) || ! in.mark (decoder::endMark) || in.remaining() != 0)
            return garbled();
        return refuse (name + " cannot be used: " + why);
    }

    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    Sound sound;
    // A crash reports no exit status here, so the complete answer is what counts; an error status
    // with a sound in hand is still a failure.
    if (kind != decoder::kindSound || ! exitedCleanly || ! in.value (channels) || ! in.value (sound.sampleRate) || ! in.value (frames)
        || ! in.text (sound.formatName))
        return garbled();

    const auto allowedChannels = request.mixToMono ? 1u : 2u;
    const auto allowedFrames = std::ceil (std::min (sound.sampleRate, 1.0e6) * request.maxSeconds);
    if (channels < 1 || channels > allowedChannels || ! std::isfinite (sound.sampleRate) || sound.sampleRate < 1000.0
        || sound.sampleRate > 1.0e6 || frames == 0 || (double) frames > allowedFrames
        || (juce::int64) (frames * channels * sizeof (float) + sizeof decoder::endMark) != in.remaining())
        return garbled();

    sound.channels.assign (channels, std::vector<float> ((size_t) frames));
    for (auto& channel : sound.channels)
        if (! in.bytes (channel.data(), channel.size() * sizeof (float)))
            return garbled();
    if (! in.mark (decoder::endMark))
        return garbled();

    if ((juce::int64) frames < request.minimumFrames)
        return refuse (name + " is shorter than " + juce::String (request.minimumFrames) + " samples");
    return sound;
}

} // namespace veldrin
