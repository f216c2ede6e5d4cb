// libFuzzer entry point; built by tools/fuzz-state.sh.
#include "fuzz/StateFuzzTarget.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down: JUCE's own shutdown lists are static objects that may already be gone at exit.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return veldrin::fuzz::restoreArbitraryState (data, size);
}
