// veldrin-decoder: reads the start of one sound file for the instrument, in a process of its own,
// so a file that trips up a decoder library can never take the host down with it.
#include "SoundFileReading.h"
#include "plugin/DecoderProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined (__has_feature)
 #define VELDRIN_HAS_ADDRESS_SANITIZER __has_feature (address_sanitizer)
#else
 #define VELDRIN_HAS_ADDRESS_SANITIZER 0
#endif

namespace
{
/** Whatever descriptors the host left open (sockets, project files, devices) are not for a
    program that reads untrusted data. */
void closeInheritedDescriptors()
{
    if (::close_range (3, ~0u, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            ::close (fd);
}

/** Bounds for a program that reads untrusted data: plenty for 20 s of any sane sound. */
void limitResources()
{
   #if ! defined (__SANITIZE_ADDRESS__) && ! VELDRIN_HAS_ADDRESS_SANITIZER   // its shadow memory alone is larger
    const rlimit memory { 3ull << 30, 3ull << 30 };
    setrlimit (RLIMIT_AS, &memory);
   #endif
    const rlimit cpu { 30, 30 };
    setrlimit (RLIMIT_CPU, &cpu);
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);
}

class Output
{
public:
    Output() = default;
    ~Output() { if (fd >= 0) ::close (fd); }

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

    template <typename T>
    bool put (T value) { return write (&value, sizeof value); }

    bool putText (const juce::String& text, std::uint32_t maxBytes)
    {
        const auto bytes = (std::uint32_t) std::min<size_t> (text.getNumBytesAsUTF8(), maxBytes);
        return put (bytes) && write (text.toRawUTF8(), bytes);
    }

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
    if (argc != 4 || argv[1][0] != '/')
        return 64;
    const double seconds = std::strtod (argv[2], nullptr);
    const bool mono = std::strcmp (argv[3], monoMode) == 0;
    if (! (seconds > 0.0 && seconds <= 60.0) || (! mono && std::strcmp (argv[3], firstTwoMode) != 0))
        return 64;

    closeInheritedDescriptors();
    limitResources();
    std::signal (SIGPIPE, SIG_DFL);   // nobody reading any more: stop at once
    ::fcntl (STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);   // fewer trips through the kernel for a long answer
    Output out;

    veldrin::decoding::ReadLimits limits;
    limits.maxSeconds = seconds;
    limits.mixToMono = mono;
    const auto sound = veldrin::decoding::readSoundFile (juce::File (juce::CharPointer_UTF8 (argv[1])), limits);
    const bool written = sound.ok() ? writeSound (out, sound) : writeRefusal (out, sound.problem);
    if (! (written && out.close()))
        return 66;
    return sound.ok() ? 0 : 2;
}
