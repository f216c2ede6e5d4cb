#pragma once

#include <juce_core/juce_core.h>

namespace family
{

/** The binary (program or loaded library, e.g. a plug-in inside a host) whose code holds the
    address given. Pass a function with internal linkage, so that a host carrying the same
    framework never answers in the caller's place. */
juce::File binaryContaining (const void* codeAddress);

} // namespace family
