#pragma once

#include "analysis/TonalSource.h"
#include "engine/StretchKernels.h"
#include "engine/WorldSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace veldrin
{

/** The stretch player's frame maker: rebuilds one long frame of the world sound from the
    analysis's magnitude snapshots (peaks moved to the key's pitch and pulled onto the scale, the
    floor between them transposed) with random phases, and overlap-adds it into a voice's rings.
    Holds the transform, the tables and one frame's working arrays, shared by every voice (frames
    are made one at a time, so the arrays stay in cache from voice to voice). */
class StretchFrame
{
public:
    static constexpr int order = 14;
    static constexpr int size = 1 << order;
    static constexpr int hop = size / 8;
    static constexpr int lastBin = size / 2;
    static constexpr int bins = lastBin + 1;

    /** One voice's rings and place in the sound. */
    struct State
    {
        std::vector<float> energyRing, leftRing, rightRing;
        int ringPosition = 0;
        int samplesSinceFrame = 0;
        double sourcePosition = 0.0;
        uint32_t random = 0;

        /** Allocates the three rings (never on the audio thread). */
        void allocate();
        /** Puts the state at a place in the sound, for a voice's first frame (which writes the
            rings afresh rather than adding to them). */
        void restart (uint32_t seed, double position);
        /** Empties the hop just played and moves the rings on by one hop, for the next frame. */
        void advanceHop();
    };

    /** Allocates the transform, the tables and the working arrays (never on the audio thread). */
    void prepare();
    bool isReady() const noexcept { return fft != nullptr; }

    /** Renders one frame of `source` into the state's rings at host rate `outRate`, for a voice
        at `ratio` to the source's pitch playing `note`; `first` starts the rings afresh, at full
        level, from their position 0 (after `State::restart`).
        Returns the state's new source position. */
    double render (State& state, const TonalSource& source, const WorldSettings& settings, double outRate,
                   double ratio, int note, bool first);

private:
    void synthesiseInto (State& state, std::vector<float>& ring, bool first, bool addEnergy);

    // JUCE's FFTW engine creates and destroys its plans under one lock of its own (FFTW's planner
    // is not thread-safe); these objects are only made in prepare and in the analysis, never on
    // the audio thread.
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> synthesisWindow, firstWindow;
    std::vector<float> frequency;      // interleaved complex, for the inverse transform
    std::vector<float> magnitudes, floorMagnitudes, transposed;
    std::vector<float> phaseTable;   // cos and sin of 2πk / spectral::phaseTableSize, interleaved
};

} // namespace veldrin
