#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace veldrin::render
{

/** A MIDI event placed at an absolute time in seconds. */
struct TimedEvent
{
    double seconds = 0;
    juce::MidiMessage message;
};

/** Reads a Standard MIDI File and merges all tracks, with times in seconds (the file's tempo map).
    Returns false with a message when the file cannot be read. */
bool readMidiFile (const juce::File& file, std::vector<TimedEvent>& events, juce::String& error);

/** The built-in demo phrase: chords, a melody, harmony and pulse over about 12 seconds at `tempo`. */
std::vector<TimedEvent> demoPhrase (double tempo);

} // namespace veldrin::render
