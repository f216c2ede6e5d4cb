/*
 * Moves playback onto a JACK client in steps: userHasChosen() reads the stored setup,
 * playbackClient() names a client, setupFor() describes the outputs to it and startOn() applies
 * that to the device manager. An empty client name stands for no JACK, and startOn() then returns
 * false with the devices untouched.
 */
#include "standalone/JackStart.h"

namespace veldrin::jackstart
{

namespace
{
constexpr const char* jackTypeName = "JACK";
}

bool userHasChosen (const juce::PropertySet& settings)
{
    const auto xml = settings.getXmlValue (audioSetupKey);
    // An empty or unparsable value gives a null pointer here and counts as no choice.
    return xml != nullptr && xml->hasTagName ("DEVICESETUP");
}

juce::String playbackClient()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};
    jack->scanForDevices();   // opens and closes a client of its own; finds nothing without a server
    const auto outputs = jack->getDeviceNames (false);
    // With no names found, outputs[0] is an empty string, StringArray's answer to an index out of
    // range.
    return outputs.contains ("system") ? juce::String ("system") : outputs[0];
}

juce::AudioDeviceManager::AudioDeviceSetup setupFor (const juce::String& client)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = client;
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = true;
    return setup;
}

bool startOn (juce::AudioDeviceManager& devices, const juce::String& client)
{
    if (client.isEmpty())
        return false;
    const auto previousType = devices.getCurrentAudioDeviceType();
    if (devices.getCurrentAudioDeviceType() != jackTypeName)
        devices.setCurrentAudioDeviceType (jackTypeName, false);

    // Read after the type switch, which can itself open a device; a setup that already matches is
    // not applied again.
    const auto current = devices.getAudioDeviceSetup();
    auto* device = devices.getCurrentAudioDevice();
    const bool onJack = device != nullptr && device->getTypeName() == jackTypeName;
    if (! onJack || current.outputDeviceName != client || current.inputDeviceName.isNotEmpty())
        devices.setAudioDeviceSetup (setupFor (client), false);

    // Fetched again because applying the setup can replace the device, leaving the earlier pointer
    // dangling.
    device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->getTypeName() == jackTypeName && device->isOpen())
        return true;

    // JACK would not play: the default device of the kind the framework had picked.
    if (previousType != jackTypeName)
        devices.setCurrentAudioDeviceType (previousType, false);
    return false;
}

} // namespace veldrin::jackstart
