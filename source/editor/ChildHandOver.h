#pragma once

#include "analysis/TonalSource.h"

#include <juce_core/juce_core.h>

namespace veldrin
{

/** The values the editor hands to its children before each repaint, as plain functions of what
    it reads, so they can be checked without a window. */
namespace handOver
{
/** Brightness of every glyph, the wave picker, the tilt and the keys glyph. */
inline float controlGlow (float rimGlow) noexcept { return 0.3f + 0.7f * rimGlow; }

/** Size of the pulse glyph's flash for a note start of this velocity (0…1). */
inline float pulseFlashScale (float lastNoteVelocity) noexcept { return juce::jlimit (0.3f, 1.0f, 1.5f * lastNoteVelocity); }

/** The pulse panel's animation clock for a high-resolution millisecond count. */
inline float pulseClock (double milliseconds) noexcept { return (float) (milliseconds * 0.00012); }

/** What the world slot shows (its help text follows the pointer, see WorldSlot::helpFor). */
struct WorldSlotState
{
    bool hasSound = false, dragOver = false, offersBack = false;
    juce::String text;
};

/** The sound's name as the slot shows it: names of 21 characters or more are cut to 19 (fewer
    where a letter would be split; trailing white space trimmed) plus an ellipsis. */
juce::String shortSoundName (const juce::String& name);

/** "C4" for note 60 (nearest note); "no clear pitch" for a source without a clear fundamental;
    empty without a source. */
juce::String pitchText (const TonalSource* source);

/** `removedName` names a sound the user took out that can still be brought back (empty if none). */
WorldSlotState worldSlot (const juce::String& soundName, bool builtIn, const TonalSource* source, bool dragOver,
                          const juce::String& removedName = {});
} // namespace handOver

} // namespace veldrin
