/*
 * Turns key presses and releases into note-on and note-off actions, keeping a slot for each
 * sounding key with the note it started. A press takes a free slot and stores the note worked out
 * from the octave of that moment; a release reads the note back from the slot instead of working
 * it out again. Both fold capitals to small letters first, so a key pressed with Shift and let go
 * without it still finds its slot.
 */
#include "standalone/TypingKeyboard.h"

namespace veldrin
{

namespace
{
struct NoteKey
{
    char key;
    int semitone;
};

constexpr NoteKey noteKeys[] = {
    { 'a', 0 }, { 'w', 1 }, { 's', 2 }, { 'e', 3 }, { 'd', 4 }, { 'f', 5 }, { 't', 6 }, { 'g', 7 }, { 'y', 8 },
    { 'h', 9 }, { 'u', 10 }, { 'j', 11 }, { 'k', 12 }, { 'o', 13 }, { 'l', 14 }, { 'p', 15 }, { ';', 16 }, { '\'', 17 },
};
// Matches the 18 slots of `heldNotes`: with every note key down at once, each still finds a slot.
// A new row here needs a new slot there.
static_assert (sizeof (noteKeys) / sizeof (noteKeys[0]) == 18);

constexpr int octaveDown = 'z', octaveUp = 'x', velocityDown = 'c', velocityUp = 'v';
} // namespace

int TypingKeyboard::normalised (int key) noexcept
{
    return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

int TypingKeyboard::semitoneOf (int key) noexcept
{
    key = normalised (key);
    for (const auto& k : noteKeys)
        if (k.key == key)
            return k.semitone;
    return -1;
}

bool TypingKeyboard::isTypingKey (int key) noexcept
{
    key = normalised (key);
    return semitoneOf (key) >= 0 || key == octaveDown || key == octaveUp || key == velocityDown || key == velocityUp;
}

bool TypingKeyboard::anyHeld() const noexcept
{
    for (const auto& held : heldNotes)
        if (held.key != 0)
            return true;
    return false;
}

TypingKeyboard::Action TypingKeyboard::press (int key) noexcept
{
    key = normalised (key);
    switch (key)
    {
        case octaveDown: octave = octave > lowestOctave ? octave - 1 : octave; return {};
        case octaveUp: octave = octave < highestOctave ? octave + 1 : octave; return {};
        case velocityDown: velocityStep = velocityStep > 0 ? velocityStep - 1 : 0; return {};
        case velocityUp: velocityStep = velocityStep < (int) velocities.size() - 1 ? velocityStep + 1 : velocityStep; return {};
        default: break;
    }

    const int semitone = semitoneOf (key);
    if (semitone < 0)
        return {};
    for (const auto& held : heldNotes)
        if (held.key == key)
            return {};   // still down: the system repeating it

    // With octaves -5 to 4 the notes run from 60 - 60 + 0 = 0 to 60 + 48 + 17 = 125. The range
    // check matters once the limits or the key table grow.
    const int note = noteOfA() + semitone;
    if (note < 0 || note > 127)
        return {};
    for (auto& held : heldNotes)
        if (held.key == 0)
        {
            held = { key, note };
            return { Action::Kind::noteOn, note, getVelocity() };
        }
    return {};
}

TypingKeyboard::Action TypingKeyboard::release (int key) noexcept
{
    key = normalised (key);
    for (auto& held : heldNotes)
        if (held.key == key)
        {
            // Copied out first, because clearing the slot wipes the note.
            const int note = held.note;
            held = {};
            return { Action::Kind::noteOff, note, 0 };
        }
    return {};
}

} // namespace veldrin
