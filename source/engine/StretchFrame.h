#pragma once

#include "analysis/RealTransform.h"
#include "analysis/TonalSource.h"
#include "engine/StretchKernels.h"
#include "engine/WorldSettings.h"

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
    static constexpr int framesPerWindow = size / hop;

    /** One voice's rings and place in the sound. */
    struct State
    {
        std::vector<float> leftRing, rightRing;
        int ringPosition = 0;
        int samplesSinceFrame = 0;
        int hopsSinceStart = 0;   // counted up to framesPerWindow, where the overlap is whole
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

    /** Allocates the transform, the tables and the working arrays (never on the audio thread).
        `engine` chooses the transform's engine (the framework's, for comparisons). */
    void prepare (RealTransform::Engine engine = RealTransform::Engine::fastest);
    bool isReady() const noexcept { return left != nullptr; }

    /** The gain that brings each sample of the hop being played back to level: 1 / √(Σ w² + 10⁻⁹)
        over the windows overlapping there. It depends only on how many hops the voice has played
        since its first frame, so it is a table per count, summed in the order the frames add. */
    const float* hopNormalisation (const State& state) const noexcept
    {
        return hopNorms.data() + (size_t) state.hopsSinceStart * hop;
    }

    /** Renders one frame of `source` into the state's rings at host rate `outRate`, for a voice
        at `ratio` to the source's pitch playing `note`; `first` starts the rings afresh, at full
        level, from their position 0 (after `State::restart`).
        Returns the state's new source position. */
    double render (State& state, const TonalSource& source, const WorldSettings& settings, double outRate,
                   double ratio, int note, bool first);

private:
    void placeAtRandomPhases (State& state, RealTransform& side);
    void synthesise (State& state, bool first);

    // One transform per side, made in prepare, never on the audio thread. Their inputs hold bins
    // 0 .. lastBin, interleaved.
    std::unique_ptr<RealTransform> left, right;
    RealTransform::Engine transformEngine = RealTransform::Engine::fastest;
    // The windows times the transforms' inverse gain (a power of two: exact), applied to their
    // output, and the windows squared, the energy each frame adds.
    std::vector<float> scaledSynthesisWindow, scaledFirstWindow;
    std::vector<float> hopNorms;   // (framesPerWindow + 1) tables of one hop, see hopNormalisation
    std::vector<float> magnitudes, floorMagnitudes, transposed;
    std::vector<float> phaseTable;   // cos and sin of 2πk / stretchKernels::phaseTableSize, interleaved
};

} // namespace veldrin
