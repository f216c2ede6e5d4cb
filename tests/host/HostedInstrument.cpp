/*
 * Chooses the bundle path: VELDRIN_TEST_VST3 at run time, or the compiled-in path when unset or
 * empty.
 */
#include "host/HostedInstrument.h"

#include <cstdlib>

namespace veldrin::test
{

juce::String builtVst3Path()
{
    if (const char* chosen = std::getenv ("VELDRIN_TEST_VST3"); chosen != nullptr && *chosen != 0)
        return juce::String::fromUTF8 (chosen);
    return VELDRIN_VST3_PATH;
}

} // namespace veldrin::test
