/*
 * Turns sound and drag state into the text and flags of the world slot. The slot's text is built
 * from the shortened name and the pitch text.
 */
#include "editor/ChildHandOver.h"

#include "family/TextFit.h"
#include "ui/NoteNames.h"

#include <cmath>

namespace veldrin::handOver
{

juce::String shortSoundName (const juce::String& name)
{
    if (name.length() < 21)
        return name;
    return family::shortenedTo (name, 19);
}

juce::String pitchText (const TonalSource* source)
{
    if (source == nullptr)
        return {};
    // The negated comparisons also send NaN values to this branch.
    if (! (source->fundamental > 0.0) || ! (source->harmonicity >= 0.2f))
        return "no clear pitch";
    return noteName ((int) std::lround (source->note));
}

WorldSlotState worldSlot (const juce::String& soundName, bool builtIn, const TonalSource* source, bool dragOver,
                          const juce::String& removedName)
{
    WorldSlotState s;
    s.hasSound = ! builtIn;
    s.dragOver = dragOver;
    const auto name = shortSoundName (soundName);
    const auto pitch = pitchText (source);
    // The first match wins: a drag hides the sound's name, and a loaded sound hides the offer to
    // bring one back.
    if (dragOver)
        s.text = "LET IT IN";
    else if (s.hasSound)
        s.text = pitch.isEmpty() ? name : name + "   " + pitch;
    else if (removedName.isNotEmpty())
        s.text = "BRING BACK  " + shortSoundName (removedName);
    else
        s.text = "WORLD";
    s.offersBack = ! s.hasSound && removedName.isNotEmpty();
    return s;
}

} // namespace veldrin::handOver
