#include "family/BoundedFileReading.h"

#include "family/RegularFiles.h"

namespace family
{

std::optional<juce::MemoryBlock> readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    if (maxBytes < 0)
        return std::nullopt;
    const auto stream = openRegularFile (file);
    if (stream == nullptr || stream->getTotalLength() > maxBytes)
        return std::nullopt;

    // The file may grow meanwhile: read at most one byte past the limit to notice.
    juce::MemoryBlock bytes ((size_t) maxBytes + 1);
    size_t total = 0;
    while (total < bytes.getSize())
    {
        const int want = (int) std::min<size_t> (bytes.getSize() - total, 1u << 30);
        const int got = stream->read (static_cast<char*> (bytes.getData()) + total, want);
        if (got <= 0)
            break;
        total += (size_t) got;
    }
    // Short of its size: a read failed (or the file shrank under us); either way not a whole file.
    if (total > (size_t) maxBytes || (juce::int64) total < stream->getTotalLength())
        return std::nullopt;
    bytes.setSize (total);
    return bytes;
}

} // namespace family
