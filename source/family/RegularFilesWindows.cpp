/*
 * Opens files through Win32 and accepts only disk files that are not folders. Both public
 * functions test an opened handle with the same two helpers, openForReading and isRegularFile.
 * whyNotARegularFile closes its handle again and returns only a reason, while openRegularFile
 * passes its handle to a HandleInputStream, which closes it when destroyed.
 */
#include "family/RegularFiles.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace family
{
namespace
{
class HandleInputStream final : public juce::InputStream
{
public:
    HandleInputStream (HANDLE file, juce::int64 size) : handle (file), length (size) {}
    ~HandleInputStream() override { CloseHandle (handle); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Out-of-range requests are clamped, not refused: with a length of 100, asking for 250
        // seeks to 100 and asking for -5 seeks to 0.
        newPosition = juce::jlimit<juce::int64> (0, length, newPosition);
        LARGE_INTEGER to {};
        to.QuadPart = newPosition;
        if (! SetFilePointerEx (handle, to, nullptr, FILE_BEGIN))
            return false;
        // Updated only after the seek succeeded, so position keeps matching the handle's own file
        // pointer.
        position = newPosition;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        int total = 0;
        // ReadFile may deliver fewer bytes than asked, so the loop goes on until the buffer is
        // full. An error or a read of zero bytes (the end of the file) stops it, and the bytes
        // already read still count.
        while (total < maxBytesToRead)
        {
            DWORD got = 0;
            if (! ReadFile (handle, static_cast<char*> (destBuffer) + total, (DWORD) (maxBytesToRead - total), &got, nullptr)
                || got == 0)
                break;
            total += (int) got;
        }
        position += total;
        return total;
    }

private:
    HANDLE handle;
    juce::int64 length, position = 0;
};

HANDLE openForReading (const juce::File& file)
{
    // Sharing everything: another program may hold the file open, and we must not stop it writing.
    return CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

/** A file on a disk (not a pipe, console or device) that is not a folder. */
bool isRegularFile (HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    return GetFileType (handle) == FILE_TYPE_DISK && GetFileInformationByHandle (handle, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

juce::String whyNotARegularFile (const juce::File& file)
{
    // These are the attributes of the path itself, not of a link's target, so a link to a missing
    // file gets past this check and fails only at the open below.
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "there is no such file";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "it is a folder, not a regular file";
    const HANDLE handle = openForReading (file);
    if (handle == INVALID_HANDLE_VALUE)
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "it is a symbolic link to nothing" : "it cannot be opened";
    const bool regular = isRegularFile (handle);
    CloseHandle (handle);
    return regular ? juce::String() : juce::String ("it is not a regular file (a pipe or a device)");
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return {};
    const HANDLE handle = openForReading (file);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size {};
    // Until the stream exists nothing owns the handle, so this path has to close it by hand.
    if (! isRegularFile (handle) || ! GetFileSizeEx (handle, &size))
    {
        CloseHandle (handle);
        return {};
    }
    return std::make_unique<HandleInputStream> (handle, (juce::int64) size.QuadPart);
}

} // namespace family
