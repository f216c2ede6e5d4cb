/*
 * Opens a path for reading only when it leads to a regular file, and can say in words why a path
 * does not. The stream handed back owns its descriptor and closes it when destroyed; its length
 * stays the size found on opening.
 */
#include "family/RegularFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace family
{
namespace
{
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // A target beyond either end is clamped: with length 100, asking for 250 lands on 100.
        newPosition = juce::jlimit<juce::int64> (0, length, newPosition);
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        int total = 0;
        while (total < maxBytesToRead)
        {
            const auto got = ::read (fd, static_cast<char*> (destBuffer) + total, (size_t) (maxBytesToRead - total));
            // A signal can interrupt the call before any data arrives, so it is repeated. End of
            // file or another error ends the loop, and the bytes gathered so far still count.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            total += (int) got;
        }
        position += total;
        return total;
    }

private:
    int fd;
    juce::int64 length, position = 0;
};
} // namespace

juce::String whyNotARegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName().toRawUTF8();
    if (::stat (path, &info) != 0)
    {
        // Saved at once, because the lstat below may overwrite errno. stat follows links and lstat
        // does not, so a link found here is one that could not be followed to a file.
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

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return {};
    // Opened without blocking (a FIFO that slipped in never blocks), then checked on the descriptor.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    // Asking the descriptor rather than the path checks the very file that was opened, even if the
    // path has come to name another since.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DescriptorInputStream> (fd, (juce::int64) info.st_size);
}

} // namespace family
