#pragma once

// Names in the temporary folder that no other test process can pick at the same moment (ctest runs
// tests in parallel processes, and a "nonexistent" name stays free until someone writes to it).
#include <juce_core/juce_core.h>

namespace veldrin::test
{

inline juce::File uniqueTempFile (const juce::String& prefix, const juce::String& suffix = {})
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + "-" + juce::Uuid().toString() + suffix);
}

} // namespace veldrin::test
