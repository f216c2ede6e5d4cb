#pragma once

#include "standalone/TypingKeyboard.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldrin
{

/** Plays the instrument from the computer keyboard: turns the window's key presses and releases
    into note-on and note-off messages on MIDI channel 1, handed to the same collector a MIDI
    keyboard's notes go through, so everything downstream (pulse, harmony, zones, learn) hears
    them alike. Message thread only. */
class ComputerKeyboard
{
public:
    /** `isKeyDown` asks the system whether a key (as `TypingKeyboard` names it) is still down. */
    ComputerKeyboard (juce::MidiMessageCollector&, std::function<bool (int key)> isKeyDown);
    ~ComputerKeyboard();

    /** A key press nobody in the window used; true if it was one of the typing keys. Presses
        with Ctrl, Alt or Command belong to shortcuts and are left alone. */
    bool keyPressed (const juce::KeyPress&);
    /** A key went up or down somewhere: stops the notes of keys no longer down; true if any. */
    bool keyStateChanged();
    /** Stops every note the keyboard holds (the window lost the keyboard focus). */
    void releaseAll();

    const TypingKeyboard& getKeys() const noexcept { return keys; }

    /** The help a new user reads. */
    static const char* const helpTitle;
    static const char* const helpText;

    static constexpr int channel = 1;

private:
    void send (const TypingKeyboard::Action&);

    juce::MidiMessageCollector& collector;
    std::function<bool (int)> isKeyDown;
    TypingKeyboard keys;
};

} // namespace veldrin
