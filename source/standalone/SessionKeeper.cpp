/*
 * Saves by comparison: keepNow() takes the instrument's state as a block of bytes and calls
 * saveState only when it differs from lastKept. The timer drives that check, while a change in the
 * audio devices is stored straight away without comparing.
 */
#include "standalone/SessionKeeper.h"

namespace veldrin
{

SessionKeeper::SessionKeeper (std::function<juce::AudioProcessor*()> instrument, juce::PropertiesFile& s, juce::AudioDeviceManager& d,
                              std::function<void()> state, std::function<void()> audioSetup)
    : processor (std::move (instrument)), settings (s), devices (d), saveState (std::move (state)), saveAudioSetup (std::move (audioSetup))
{
    // What the app started with is already on disk.
    if (auto* p = processor())
        p->getStateInformation (lastKept);
    devices.addChangeListener (this);
    startTimer (checkMilliseconds);
}

SessionKeeper::~SessionKeeper()
{
    stopTimer();
    devices.removeChangeListener (this);
}

void SessionKeeper::timerCallback()
{
    keepNow();
}

void SessionKeeper::keepNow()
{
    juce::MemoryBlock now;
    auto* p = processor();
    if (p != nullptr)
        p->getStateInformation (now);
    if (p != nullptr && now != lastKept)
    {
        saveState();
        // Updated only once saveState() has returned, so it stands for the state last handed over.
        lastKept = std::move (now);
        ++writes;
    }
    // Runs without a state change or an instrument too, so other pending settings still reach the
    // disk.
    settings.saveIfNeeded();
}

void SessionKeeper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    saveAudioSetup();
    settings.saveIfNeeded();
}

} // namespace veldrin
