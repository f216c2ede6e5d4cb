#pragma once

// Saved states as a host keeps them: what a processor saves, and any text in the framework's
// binary wrapper, as a project file would carry it.
#include "plugin/VeldrinAudioProcessor.h"

#include <string>

namespace veldrin::test
{

inline juce::MemoryBlock saved (VeldrinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The wrapper's magic, the text's byte count (with its terminating zero), the text and the zero. */
inline juce::MemoryBlock wrapped (const std::string& text)
{
    juce::MemoryOutputStream bytes;
    bytes.write ("VC2!", 4);
    bytes.writeInt ((int) text.size() + 1);
    bytes.write (text.data(), text.size());
    bytes.writeByte (0);
    return bytes.getMemoryBlock();
}

} // namespace veldrin::test
