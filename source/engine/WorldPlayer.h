#pragma once

#include "analysis/TonalSource.h"
#include "engine/StretchFrame.h"
#include "engine/WorldSettings.h"

#include <array>
#include <cstdint>

namespace veldrin
{

/** Plays the analysed world sound from every key at the key's pitch: as pitch-locked grains, or,
    stretched, resynthesised from the long-window snapshots with random phases.
    Plain class: the block processor writes `settings`, the source pointer and the voice flags;
    nothing here allocates, locks or reads the parameter tree. This class keeps the voices, their
    grains and what the keyboard does to them; `StretchFrame` makes the stretch player's frames. */
class WorldPlayer
{
public:
    static constexpr int numVoices = 16;
    static constexpr int maxGrains = 6;
    static constexpr int maxStartsPerBlock = 4;
    /** Voices moved into the stretch player per block, counted with the starts. Fewer than the
        starts: a chord swept across the threshold moves as one, and a moving voice's first frame
        runs on rings out of cache. Two keep the costliest 64-sample block of a swept 16-voice
        chord under a third of the block period on a busy machine; the last of sixteen voices
        begins its move seven blocks after the first. */
    static constexpr int maxSwitchesPerBlock = 2;
    /** Releases last at least this long (the synth's floor is shorter). */
    static constexpr double minimumReleaseSeconds = 0.08;

    using Settings = WorldSettings;

    static constexpr int frameSize = StretchFrame::size;
    static constexpr int frameHop = StretchFrame::hop;
    static constexpr int bins = StretchFrame::bins;

    /** One voice's stretch player: frames overlap-added into rings. */
    using StretchState = StretchFrame::State;

    struct Grain
    {
        bool active = false;
        int offset = 0, length = 0;
        double start = 0;
        float gainLeft = 0, gainRight = 0;
        double readPosition = 0;   // where in the loop the next sample is read, kept wrapped
        double readStep = 0;       // loop samples per output sample
        float windowScale = 0;     // window table steps per sample
    };

    struct Voice
    {
        bool active = false, held = false, sustained = false, releasing = false;
        int note = 0, rootKey = 0, harmonySlot = -1;
        int grainCountdown = 0, releaseCounter = 0, grainCount = 0;
        uint32_t order = 0;
        float amplitude = 0, velocity = 0, level = 0, envelope = 0;
        double ratio = 1, position = 0, attackLength = 4, releaseLength = 50000;
        double pluckEnvelope = 1;
        int64_t age = 0;
        bool pitchLocked = false, stretching = false;
        double lastGrainStart = 0;
        int64_t lastGrainAge = 0;
        int mode = 0, fadeCounter = 0;
        std::array<Grain, maxGrains> grains {};
    };

    void setSampleRate (double newRate) { sampleRate = newRate; }

    /** Allocates the transform, tables and stretch states (the prepare call; never the audio thread).
        `engine` chooses the stretch frame's transform engine (the framework's, for comparisons). */
    void prepare (double newRate, RealTransform::Engine engine = RealTransform::Engine::fastest);
    bool canStretch() const noexcept { return frame.isReady() && source != nullptr && source->snapshotCount > 0; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Stops every voice at once and forgets the sustain. */
    void reset();

    Voice* startVoice (int note, float velocity, int rootKey, int harmonySlot);
    void render (float* left, float* right, int numSamples);
    void beginGrains (Voice& v);
    void startGrain (Voice& v, int length, int offset);
    /** Renders one stretch frame into the state's rings; returns the new source position. */
    double stretchWindow (StretchState& state, double ratio, int note, bool first);

    /** Puts a voice into its release ramp unless it is already releasing. */
    void release (Voice& v) const;

    bool hasPlayableSource() const noexcept { return source != nullptr && source->isPlayable(); }

    // What the keyboard does to the voices of one key (root key = the key played).
    /** A note-off for one voice: it sustains while the sustain is on, else releases. */
    void letGo (Voice& v);
    /** A note-off: every held voice of the key is let go. */
    void letGoKey (int key);
    /** The key leaves the world (its zone changed): every voice of it releases. */
    void releaseKey (int key);
    /** The key's held or sustained voices of one harmony slot release. */
    void releaseHarmony (int key, int slot);
    /** Pedal up: the sustain ends and every sustained voice releases. */
    void liftPedal();
    /** Every voice stops at once, without a release (a new sound, all sound off). */
    void stopAll();
    /** Every sounding voice releases (all notes off). */
    void releaseAll();

    /** The grain window (Hann, 256-entry table), at a position already scaled to table steps:
        offset / length × 255. */
    static float grainWindowAt (float tablePosition);

    Settings settings;
    const TonalSource* source = nullptr;
    bool sustain = false;
    /** Steady stretching voices play whole runs from their rings; false takes every voice through
        the general per-sample path instead (the same output: for comparisons). */
    bool stretchRuns = true;

    std::array<Voice, numVoices> voices {};
    /** World voices started, and voices sent into the stretch player, in this block: both make a
        stretch frame at once, so they share one count (starts stop at `maxStartsPerBlock`, moves at
        `maxSwitchesPerBlock`). The keyboard resets it at the top of every block. */
    int startedThisBlock = 0;
    /** Counts one more start or move made in this block, if fewer than `limit` were made. */
    bool claimBlockFrame (int limit) noexcept;

    std::array<StretchState, numVoices> stretch;

private:
    float readLoop (double position, float purity) const;
    void beginStretching (Voice& v, uint32_t seed, double position);
    float grainSample (Voice& v, float purity, float& right);
    /** Plays `count` samples of a steady stretching voice from its rings, all within the current
        hop; false if the voice ended on one of them (nothing is added from that one on). */
    bool stretchRun (Voice& v, StretchState& st, float* left, float* right, int count, double pluckCoeff) const noexcept;

    StretchFrame frame;
    double sampleRate = 44100.0;
    uint32_t startCounter = 0;
};

} // namespace veldrin
