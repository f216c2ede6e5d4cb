/*
 * Wraps two paths, set as macros by the build, as juce::File objects.
 */
#include "TestFolders.h"

namespace veldrin::test
{

juce::File testsFolder() { return juce::File (VELDRIN_TEST_DATA); }

juce::File misbehavingDecoder() { return juce::File (VELDRIN_MISBEHAVING_DECODER); }

} // namespace veldrin::test
