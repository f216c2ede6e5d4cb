#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace veldrin
{

/** Keeps the Standalone's session safe while it runs: every few seconds it looks at the
    instrument's state and, only when it changed since it was last written, stores it in the app's
    settings file and writes that file at once. The framework writes the file to a temporary file
    first and then moves it into place, so a crash mid-write leaves the last good copy. The audio
    setup the user chooses is stored as soon as it changes.

    Message thread only. */
class SessionKeeper : private juce::Timer,
                      private juce::ChangeListener
{
public:
    static constexpr int checkMilliseconds = 2000;

    /** `processor` gives the instrument now (the Options menu's reset makes a new one),
        `saveState` stores the instrument's state in `settings` (the framework's holder does it),
        `saveAudioSetup` the device setup; `devices` tells when the setup changed. */
    SessionKeeper (std::function<juce::AudioProcessor*()> processor, juce::PropertiesFile& settings, juce::AudioDeviceManager& devices,
                   std::function<void()> saveState, std::function<void()> saveAudioSetup);
    ~SessionKeeper() override;

    /** Writes now whatever changed (also used on the way out). */
    void keepNow();

    /** How many times the state was written since this keeper began (for the tests). */
    int getWrites() const noexcept { return writes; }

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::function<juce::AudioProcessor*()> processor;
    juce::PropertiesFile& settings;
    juce::AudioDeviceManager& devices;
    std::function<void()> saveState, saveAudioSetup;
    juce::MemoryBlock lastKept;
    int writes = 0;
};

} // namespace veldrin
