// veldrin-decoder: reads the start of one sound file for the instrument, in a process of its own,
// so a file that trips up a decoder library can never take the host down with it.
#include "decoder/SoundFileReading.h"
#include "decoder/DecoderProtocol.h"
#include "decoder/ProcessConfinement.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
// Carries the answer to standard output. Its methods return false on failure, so callers chain
// them with && and nothing more is sent after the first failed write.
class Output
{
public:
    Output() = default;
    ~Output() { if (fd >= 0) ::close (fd); }

    // One call may accept only part of the data, so the loop advances by what was taken: of 100
    // bytes with 60 accepted, the next call offers the last 40. An interrupted call is simply
    // repeated.
    bool write (const void* data, size_t bytes)
    {
        auto* p = static_cast<const char*> (data);
        while (bytes > 0)
        {
            const auto n = ::write (fd, p, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            bytes -= (size_t) n;
        }
        return true;
    }

    // Sends the value's raw bytes, so its type must have exactly the width the protocol states;
    // hence the casts where sizes are passed.
    template <typename T>
    bool put (T value) { return write (&value, sizeof value); }

    // The count sent is the clamped one, so it matches the bytes that follow: a 1500-byte reason
    // with a 1024 limit goes out as 1024 and its first 1024 bytes.
    bool putText (const juce::String& text, std::uint32_t maxBytes)
    {
        const auto bytes = (std::uint32_t) std::min<size_t> (text.getNumBytesAsUTF8(), maxBytes);
        return put (bytes) && write (text.toRawUTF8(), bytes);
    }

    // Closing can report a late write error, so the result counts. The descriptor is dropped even
    // on failure, which keeps the destructor from closing it twice.
    bool close() { const bool ok = ::close (fd) == 0; fd = -1; return ok; }

private:
    int fd = STDOUT_FILENO;
};

bool writeSound (Output& out, const veldrin::decoding::DecodedSound& sound)
{
    using namespace veldrin::decoder;
    bool ok = out.write (startMark, sizeof startMark) && out.put (kindSound)
           && out.put ((std::uint32_t) sound.channels.size()) && out.put (sound.sampleRate)
           && out.put ((std::uint64_t) sound.frames()) && out.putText (sound.formatName, maxTextBytes);
    for (const auto& channel : sound.channels)
        ok = ok && out.write (channel.data(), channel.size() * sizeof (float));
    return ok && out.write (endMark, sizeof endMark);
}

bool writeRefusal (Output& out, const juce::String& why)
{
    using namespace veldrin::decoder;
    return out.write (startMark, sizeof startMark) && out.put (kindRefused) && out.putText (why, maxTextBytes)
        && out.write (endMark, sizeof endMark);
}
} // namespace

int main (int argc, char** argv)
{
    using namespace veldrin::decoder;
    const auto arguments = programArguments (argc, argv);
    // An absolute path only ("~" would be read as the home folder on POSIX systems).
    if (arguments.size() != 4 || ! juce::File::isAbsolutePath (arguments[1]) || arguments[1].startsWithChar ('~'))
        return 64;
    const double seconds = arguments[2].getDoubleValue();
    const bool mono = arguments[3] == monoMode;
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (! (seconds > 0.0 && seconds <= 60.0) || (! mono && arguments[3] != firstTwoMode))
        return 64;

    confineThisProcess();
    Output out;

    veldrin::decoding::ReadLimits limits;
    limits.maxSeconds = seconds;
    limits.mixToMono = mono;
    const auto sound = veldrin::decoding::readSoundFile (juce::File (arguments[1]), limits);
    const bool written = sound.ok() ? writeSound (out, sound) : writeRefusal (out, sound.problem);
    // A failed write or close takes precedence over the outcome of reading, so 0 and 2 both mean
    // the whole answer was sent.
    if (! (written && out.close()))
        return 66;
    return sound.ok() ? 0 : 2;
}
