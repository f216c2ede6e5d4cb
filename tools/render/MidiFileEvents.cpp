/*
 * Produces the time-ordered list of MIDI events that a renderer plays, either merged from a file's
 * tracks or generated as a built-in phrase. Both paths append events part by part and then sort
 * them by seconds, so a caller can walk the list once from front to back. Only the file path can
 * fail, which it reports through its return value and error text.
 */
#include "MidiFileEvents.h"

namespace veldrin::render
{

bool readMidiFile (const juce::File& file, std::vector<TimedEvent>& events, juce::String& error)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot open MIDI file " + file.getFullPathName();
        return false;
    }
    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream, true))
    {
        error = "not a Standard MIDI File: " + file.getFullPathName();
        return false;
    }
    // The conversion uses the tempo meta events, so it must come before the loop that drops them.
    midiFile.convertTimestampTicksToSeconds();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto* track = midiFile.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (m.isMetaEvent() || m.isSysEx())
                continue;
            events.push_back ({ m.getTimeStamp(), m });
        }
    }
    // A stable sort keeps simultaneous events in their order within a track, with earlier tracks
    // first.
    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
    return true;
}

std::vector<TimedEvent> demoPhrase (double tempo)
{
    const double beat = 60.0 / tempo;
    std::vector<TimedEvent> events;
    auto note = [&] (double startBeat, double lengthBeats, int key, int velocity)
    {
        events.push_back ({ startBeat * beat, juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity) });
        events.push_back ({ (startBeat + lengthBeats) * beat, juce::MidiMessage::noteOff (1, key) });
    };

    // A minor – F – C – G, four beats each, with a melody over it.
    const int chords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } };
    // A length of 3.8 beats ends each chord 0.2 beats before the next, so a shared key such as 57
    // is released before it is struck again.
    for (int c = 0; c < 4; ++c)
        for (int k : chords[c])
            note (c * 4.0, 3.8, k, 90);
    const int melody[8] = { 76, 72, 77, 72, 79, 76, 74, 71 };
    for (int i = 0; i < 8; ++i)
        note (i * 2.0 + 0.5, 1.4, melody[i], 70 + 5 * (i % 3));
    note (16.0, 6.0, 45, 100);   // a long low note to hear the world sustain
    note (16.0, 6.0, 69, 80);

    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
    return events;
}

} // namespace veldrin::render
