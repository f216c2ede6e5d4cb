#include "editor/ChildHandOver.h"

#include "ui/NoteNames.h"

#include <cmath>

namespace veldrin::handOver
{

juce::String shortSoundName (const juce::String& name)
{
    if (name.length() < 21)
        return name;
    return name.substring (0, 19).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
}

juce::String pitchText (const TonalSource* source)
{
    if (source == nullptr)
        return {};
    if (! (source->fundamental > 0.0) || ! (source->harmonicity >= 0.2f))
        return "no clear pitch";
    return noteName ((int) std::lround (source->note));
}

WorldSlotState worldSlot (const juce::String& soundName, bool builtIn, const TonalSource* source, bool dragOver)
{
    WorldSlotState s;
    s.hasSound = ! builtIn;
    s.dragOver = dragOver;
    const auto name = shortSoundName (soundName);
    const auto pitch = pitchText (source);
    if (dragOver)
        s.text = "LET IT IN";
    else if (s.hasSound)
        s.text = pitch.isEmpty() ? name : name + "   " + pitch;
    else
        s.text = "WORLD";
    s.tooltip = s.hasSound ? "Take this sound out of the world (back to the quiet drone)."
                           : "Click to open the world browser, or drop a sound, recording or ambience here (or anywhere on the window). "
                             "Click the words to open and close the browser.";
    return s;
}

} // namespace veldrin::handOver
