// libFuzzer entry point; built by tools/fuzz-state.sh.
#include "fuzz/StateFuzzTarget.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    return veldrin::fuzz::restoreArbitraryState (data, size);
}
