#pragma once

// Loads a built VST3 bundle as a DAW does, through JUCE's own VST3 hosting.
#include <juce_audio_processors/juce_audio_processors.h>

namespace veldrin::test
{

/** The VST3 bundle the host tests load: the one this build made, or the one VELDRIN_TEST_VST3 names
    (the sanitizer run loads its own instrumented build into this host). */
juce::String builtVst3Path();

/** The one plug-in in the bundle at `path`, made for this rate and block size; null if the bundle
    does not hold exactly one or it cannot be made. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& path, double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
        return {};
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    return formats.createPluginInstance (*types[0], rate, block, error);
}

} // namespace veldrin::test
