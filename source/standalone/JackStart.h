#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace veldrin::jackstart
{

/** The settings key under which the framework's Standalone keeps the audio setup the user chose. */
inline constexpr const char* audioSetupKey = "audioSetup";

/** True when the settings hold an audio setup the user chose (the framework writes an empty value
    while nothing was chosen). */
bool userHasChosen (const juce::PropertySet& settings);

/** The JACK client to play into: "system" (the sound card's playback ports) when a JACK server
    runs and has it, else the first client that takes audio; empty when no JACK server runs or
    this build has no JACK. */
juce::String playbackClient();

/** The setup that plays into that JACK client: outputs only, the framework's default channels. */
juce::AudioDeviceManager::AudioDeviceSetup setupFor (const juce::String& client);

/** Moves the device manager onto JACK, its outputs connected to the client's input ports, without
    counting as a choice of the user's (it is not saved as one). Falls back to the framework's
    default device if JACK will not open. True when it plays on JACK. */
bool startOn (juce::AudioDeviceManager&, const juce::String& client);

} // namespace veldrin::jackstart
