#pragma once

#include "engine/Phasor.h"

#include <array>
#include <cstdint>
#include <functional>

namespace veldrin
{

/** The synth engine: 32 voices of two detuned oscillators with an optional ringing layer,
    the scale helpers every other engine uses, and the pulse sequencer's clock and counters.
    Plain class: the block processor writes `settings` and the key state each block; nothing
    here allocates, locks or reads the parameter tree. */
class Synth
{
public:
    static constexpr int numVoices = 32;
    static constexpr int maxHeldKeys = 16;
    static constexpr int numPulseSlots = 8;
    /** Releases of held voices last at least this long (the world's floor is longer). */
    static constexpr double minimumReleaseSeconds = 0.05;

    /** Per-block parameter snapshot. */
    struct Settings
    {
        int wave = 1;
        float pulseAmount = 0.5f;
        int pattern = 3;
        int style = 0;
        double rate = 0.5;            // step length in beats
        float attack = 0.12f;
        float release = 1.2f;
        float cutoff = 3000.0f;
        int layer = 0;
        float layerAmount = 0.5f;
        int pulseHarmonyMask = 0;
        int scale = 1;
        bool byNote = false;
        std::array<int, 8> zoneRhythms { 3, 8, 1, 10, 3, 2, 12, 13 };
        float pulseMix = 0.5f;
        float pluck = 0.5f;
    };

    struct Partial
    {
        double phase = 0, increment = 0, amplitude = 0, envelope = 1, decay = 1;
        Phasor rotor;   // runs from phase by increment per sample
    };

    struct Voice
    {
        bool active = false, held = false, sustained = false, releasing = false;
        int note = 0, rootKey = 0, harmonySlot = -1;
        uint32_t order = 0;
        float velocity = 0, panOffset = 0;
        double frequency = 0;
        double phaseA = 0, phaseB = 0, panPhase = 0, age = 0;
        double tineAmp = 1, tineIndex = 0, tineClank = 1;
        double tineAmpDecay = 1, tineIndexDecay = 1, tineClankDecay = 1;
        double tinePhase = 0;
        Phasor tineRotor, tineClankRotor;   // sin θ and sin 14θ
        Phasor panRotor, tremoloRotor;
        bool gated = false;
        double gatedRelease = 0;
        std::array<Partial, 12> partials {};    // bell 0-3, glass 4-7, wood 8-11
        double gate = -1;
        double releaseLength = 0, attackLength = 4;
        double pluckEnvelope = 1;
        float filterState = 0, filterCoefficient = 0;
        int releaseCounter = 0;
        float level = 0;
    };

    Synth();

    void setSampleRate (double newRate) { sampleRate = newRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Claims a voice (first free, else oldest releasing, else oldest) and starts it.
        gateSeconds < 0 means a held note; rootKey < 0 means the note itself. */
    Voice& start (int note, float velocity, double gateSeconds, float panOffset,
                  double gatedReleaseSeconds, int rootKey, int harmonySlot);

    /** Adds every active voice into the buffers (does not clear them). */
    void renderVoices (float* left, float* right, int numSamples);

    /** Hard: silence at once. Soft: release every sounding voice. Both forget keys and pedal. */
    void allOff (bool hard);

    /** Puts a voice into its release ramp unless it is already releasing. */
    void release (Voice& v) const;
    double releaseLengthFor (const Voice& v) const;

    /** One rhythm step of the pulse sequencer. */
    void step();
    /** The step's three ways: by note (each key its zone's rhythm), each key its own track (the
        pulse style), and the styles that share track 1 across the keys (climb, wave, stab). */
    void stepByNote (int a, float amount, int keys);
    void stepEachKey (int a, float amount, int keys);
    void stepTogether (int a, float amount);

    int stepsAbove (int key, int steps) const;
    double snapRatio (int note, double ratio) const;
    /** The allowed note nearest to the fractional pitch x, among the nearest integer and two either
        side: an octave of `note`, or a degree of `scale` counted from `root`. Ties go to the lower
        note; with none allowed, the nearest integer. */
    static int nearestAllowedNote (double x, int note, int root, int scale);
    int harmonyRoot (int key) const;
    int clampedScale() const;
    /** Scale steps of harmony slot 0..5 (2nd … octave) for the current scale. */
    int harmonySteps (int slot) const;

    // What the keyboard does to the voices of one key (root key = the key played).
    /** A key goes down: key state, the held-key list, a held voice and the onNote hook. */
    void pressKey (int key, float velocity);
    /** A held harmony voice of `slot` above `key` (0.6 of the key's level is the caller's). */
    void startHarmony (int key, int slot, float velocity);
    /** A note-off: the key's held voices sustain while the pedal is down, else release. */
    void letGoKey (int key);
    /** The key leaves the synth (its zone changed): every voice of it releases, pulse ones too. */
    void releaseKey (int key);
    /** The key's held or sustained (not pulse) voices of one harmony slot release. */
    void releaseHarmony (int key, int slot);
    /** Pedal up: sustained voices release; sustained keys no longer down leave the held-key list. */
    void liftPedal();

    // Key state
    void pressKeyState (int key, float velocity);
    void removeHeldKey (int key);
    bool isHeld (int key) const;
    int lowestHeldKey() const;

    // Static tables.
    static const int scaleSize[6];
    static const int scaleNotes[6][7];
    static const int intervalSteps[2][6];

    struct DriftingRhythm { int hits[4]; int steps[4]; };
    struct Groove
    {
        const char* name;
        int lengths[4];
        const char* steps[4];
        bool phase[4];
    };
    static const DriftingRhythm patternTable[16];
    static const Groove grooves[16];
    static const char* const rhythmNames[32];

    static int zoneOfNote (int note);
    static const int* pageOrder (int page);
    static float rhythmDensity (int index);
    static double stepLengthForRate (int rateIndex);

    Settings settings;
    std::function<void (int, float)> onNote;

    // Key state
    bool pedalDown = false;
    std::array<bool, 128> keyDown {};
    std::array<bool, 128> keySustained {};
    std::array<float, 128> keyVelocity {};
    std::array<int, maxHeldKeys> heldKeys {};
    int heldCount = 0;

    // Pulse clock and counters
    double position = 0;
    double nextStep = 0.5;
    double samplesPerBeat = 22050;
    bool hostPlaying = false;
    int stepCounter = 0;
    std::array<int, numPulseSlots> rotation {};
    std::array<int, numPulseSlots> hits {};

    std::array<Voice, numVoices> voices {};

private:
    float filterTarget (const Voice& v) const;
    void playHit (int slot, int key, float factor, bool first);
    int pulseNote (int key, int counter, bool first, bool octaveUp) const;
    void startPulseVoice (int note, float velocity, float pan);
    float pulseVelocityBase() const;

    double sampleRate = 44100.0;
    uint32_t startCounter = 0;
    float heldGain = 1.0f, pulseGain = 1.0f;
};

} // namespace veldrin
