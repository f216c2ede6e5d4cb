#pragma once

#include <array>
#include <cstddef>

namespace veldrin
{

/** The computer keyboard as a music keyboard ("musical typing"), as most DAWs lay it out:

        W E   T Y U   O P          black keys
       A S D F G H J K L ; '       white keys, C D E F G A B C D E F

    Z and X move the octave down and up, C and V step the velocity down and up. A key plays while
    it is held and stops when it is let go; the note a key started is the one it stops, even when
    the octave changed in between. A key held down that repeats (the system's auto-repeat) starts
    nothing more.

    Keys are the characters they type, in either case ('a' or 'A'). Pure: no window, no MIDI. */
class TypingKeyboard
{
public:
    /** What one key did: a note to start or to stop (note -1: neither). */
    struct Action
    {
        enum class Kind { none, noteOn, noteOff };
        Kind kind = Kind::none;
        int note = -1;
        int velocity = 0;

        bool operator== (const Action& other) const noexcept
        {
            return kind == other.kind && note == other.note && velocity == other.velocity;
        }
    };

    /** The note of the A key at octave 0: middle C (MIDI 60). */
    static constexpr int baseNote = 60;
    static constexpr int lowestOctave = -5, highestOctave = 4;
    /** The velocity ladder C and V walk along; it starts at 100. */
    static constexpr std::array<int, 8> velocities { 1, 20, 40, 60, 80, 100, 120, 127 };
    static constexpr int startingVelocityStep = 5;

    /** The semitone above the A key's C that a key plays, or -1 for a key that plays no note. */
    static int semitoneOf (int key) noexcept;
    /** True for the keys that play notes or change the octave or the velocity. */
    static bool isTypingKey (int key) noexcept;

    /** A key went down. Returns the note it starts, or nothing (an octave or velocity key, a key
        already held, a key that plays no note, a note beyond 0…127). */
    Action press (int key) noexcept;
    /** A key came up. Returns the note it stops, or nothing when it was not sounding one. */
    Action release (int key) noexcept;

    /** Stops every held note (the window lost the keyboard); `stopped` gets each note-off. */
    template <typename Callback>
    void releaseAll (Callback&& stopped)
    {
        for (auto& held : heldNotes)
            if (held.key != 0)
            {
                const int note = held.note;
                held = {};
                stopped (Action { Action::Kind::noteOff, note, 0 });
            }
    }

    /** The keys held now, for asking the system whether each one is still down. */
    template <typename Callback>
    void forEachHeldKey (Callback&& visit) const
    {
        for (const auto& held : heldNotes)
            if (held.key != 0)
                visit (held.key);
    }

    bool anyHeld() const noexcept;
    int getOctave() const noexcept { return octave; }
    int getVelocity() const noexcept { return velocities[(std::size_t) velocityStep]; }

    /** The note the A key plays now. */
    int noteOfA() const noexcept { return baseNote + 12 * octave; }

private:
    static int normalised (int key) noexcept;

    struct Held
    {
        int key = 0;
        int note = -1;
    };
    /** One slot per note key; a slot is free while its key is 0. */
    std::array<Held, 18> heldNotes {};
    int octave = 0;
    int velocityStep = startingVelocityStep;
};

} // namespace veldrin
