#pragma once

// Where the unit tests find what lies outside their own binary. The paths are compiled into one
// file only, so the other test files compile alike in every clone (and share one build cache).
#include <juce_core/juce_core.h>

namespace veldrin::test
{

/** The tests' folder in the source tree (fixtures, golden renders, fuzz findings). */
juce::File testsFolder();

/** The decoder program that stalls, crashes or floods on request. */
juce::File misbehavingDecoder();

} // namespace veldrin::test
