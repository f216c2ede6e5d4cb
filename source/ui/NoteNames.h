#pragma once

#include <juce_core/juce_core.h>

namespace veldrin
{

/** A MIDI note's name with its octave, middle C (60) being "C4": "F#3" for 54. */
inline juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((note % 12) + 12) % 12;
    const int octave = (note - pitchClass) / 12 - 1;   // floor division, so negative notes name their octave too
    return juce::String (names[pitchClass]) + juce::String (octave);
}

} // namespace veldrin
