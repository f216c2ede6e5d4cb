#include "family/BoundedFileReading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace family
{

std::optional<juce::MemoryBlock> readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || maxBytes < 0)
        return std::nullopt;
    // Opened without blocking, then checked on the descriptor, so the file checked is the file read.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes)
    {
        // The file may grow meanwhile: read at most one byte past the limit to notice.
        juce::MemoryBlock bytes ((size_t) maxBytes + 1);
        size_t total = 0;
        bool failed = false;
        while (total < bytes.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            failed = got < 0;
            if (got <= 0)
                break;
            total += (size_t) got;
        }
        if (! failed && total <= (size_t) maxBytes)
        {
            bytes.setSize (total);
            content = std::move (bytes);
        }
    }
    ::close (fd);
    return content;
}

} // namespace family
