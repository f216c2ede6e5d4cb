#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace family
{

/** The whole content of a small file that is not ours to trust (a settings file another program
    may also write, a cache). Only a regular file is read, after following symbolic links: a FIFO
    would block the caller forever and a device such as /dev/zero never ends, so both, a folder
    and anything larger than `maxBytes` give nothing, as a missing file does. */
std::optional<juce::MemoryBlock> readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes);

} // namespace family
