#pragma once

#include "engine/Synth.h"
#include "engine/WorldPlayer.h"
#include "plugin/KeySplit.h"

#include <array>

namespace veldrin
{

/** The keyboard logic of the instrument: which keys are held (down, or released while the sustain
    pedal is down), which engine sounds each and at which level, the harmony notes every held key
    has on the current scale, and the queue that spreads world starts over blocks.
    It drives the synth and the world player through operations named for what they do and knows
    nothing of the parameter tree or the processor: the block processor hands it the routes, the
    harmony switches and the scale. Audio thread only; fixed-size state, no allocation. */
class Keyboard
{
public:
    static constexpr int numKeys = 128;
    static constexpr int queueCapacity = 96;
    /** World starts per block; starts and the world's moves into stretching share one count. */
    static constexpr int maxWorldStartsPerBlock = WorldPlayer::maxStartsPerBlock;
    static constexpr float synthHarmonyLevel = 0.6f;
    static constexpr float worldHarmonyLevel = 0.7f;

    /** Harmony slots switched on, bit k for slot k (2nd, 3rd, 5th, 6th, 7th, octave). */
    struct HarmonyMasks
    {
        int synth = 0, world = 0;
    };

    /** A world start waiting for its turn (at most four world starts per block). */
    struct PendingStart
    {
        int note = 0;
        float velocity = 0;
        int key = 0;
        int harmonySlot = -1;
        bool releasedWhileQueued = false;
    };

    Keyboard (Synth& synthToPlay, WorldPlayer& worldToPlay) : synth (synthToPlay), world (worldToPlay) {}

    /** Forgets every key, the pedal, the applied harmony and the queue; the scale and the lowest held
        key stay. Resets the routing levels to 1. */
    void reset();

    // Upkeep, once per block before the events, in this order.
    /** A new world sound: every world voice stops at once, the sustain and the queue are forgotten.
        Returns whether the sound changed. */
    bool adoptWorldSound (const TonalSource* newest);
    /** Starts queued world notes, up to four in this block. */
    void drainWorldQueue();
    /** The lowest key in the synth's held-key list; the last one while none is held. */
    int followLowestHeldKey();
    /** After a new sound: every held key's world note and world harmony start again. */
    void restartWorldNotes();
    /** Held keys follow their zones: the engine a key enters starts it at the new level, the one it
        leaves releases it. */
    void followZones (const Zones& zones);
    /** A new scale releases every harmony note (they are rebuilt by followHarmony). */
    void followScale (int scale);
    /** Harmony switches turned on start their notes for every held key; those turned off release them. */
    void followHarmony (HarmonyMasks desired);

    // Events
    void noteOn (int key, float velocity, Route route);
    void noteOff (int key);
    void pedal (bool down);
    /** Controller 120 (sound off: everything stops at once) or 123 (everything releases). */
    void allNotesOff (bool soundOff);

    /** A key counts as held from its note-on until its note-off, or until pedal-up when released
        with the pedal down. */
    bool isHeld (int key) const noexcept { return keyVelocity[(size_t) key] > 0.0f; }

    // Pending world starts, oldest first.
    void enqueue (const PendingStart& entry);   // a full queue drops its oldest entry
    static constexpr int anySlot = -2;
    void removeQueued (int key, int harmonySlot);   // anySlot removes every entry of the key
    void markQueuedReleased (int key);
    void clearQueue() noexcept { queueCount = 0; }

    // Key state
    std::array<float, numKeys> keyVelocity {};
    std::array<bool, numKeys> pedalHeld {};       // released while the pedal is down
    bool pedalDown = false;
    std::array<bool, numKeys> keyOnSynth {}, keyOnWorld {};
    std::array<float, numKeys> keySynthGain {}, keyWorldGain {};
    int appliedSynthHarmony = 0, appliedWorldHarmony = 0;
    int appliedScale = 1;
    int lowestHeldKey = 57;

    std::array<PendingStart, queueCapacity> queue {};
    int queueCount = 0;

private:
    /** A held key's world note and its world harmony notes (a key the pedal holds lets go at once). */
    void startWorldKey (int key, float keyLevel, float harmonyLevel);
    void startWorldNote (int note, float velocity, int key, int slot);
    int harmonyNote (int key, int slot) const { return synth.stepsAbove (key, synth.harmonySteps (slot)); }
    /** Whatever the upkeep started for a key the pedal holds ends as a note-off under the pedal leaves it. */
    void letGoIfPedalHeld (int key);

    Synth& synth;
    WorldPlayer& world;
};

} // namespace veldrin
