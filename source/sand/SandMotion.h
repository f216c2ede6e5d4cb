#pragma once

#include <cmath>

namespace veldrin::sand
{

constexpr float tickSeconds = 0.025f;
constexpr int gridSize = 96;                                // cells per side of the field's grid

// How the grains move, per tick.
constexpr float homePull = 0.012f;                          // share of the way home per tick, in silence
constexpr float damping = 0.8715343f;                       // e^-0.1375 per tick
constexpr float glowDecay = 0.9277435f;                     // e^-0.075 per tick
constexpr float stepScale = tickSeconds * 6.0f;
constexpr float maxStep = 0.03f;
constexpr float tremble = 0.0015f;
constexpr float slopePush = 0.006f;
constexpr float ringPush = 0.045f;
constexpr float edgeRadiusSquared = 0.2475f;
constexpr float edgeRadius = 0.495f;

constexpr int lastCell = gridSize - 1;                 // 95: the grid spans the plate edge to edge
constexpr float cellsPerUnit = (float) lastCell;
constexpr float lastCellStart = 94.999f;                    // a grain's grid position is kept below this

// e^x for x in [-87, 0] to within about an ulp, through Cephes' reduction and polynomial. Every
// form that computes it takes the same operations in the same order, so a grain gets the same
// value whichever form sweeps it.
constexpr float log2e = 1.44269504088896341f, ln2High = 0.693359375f, ln2Low = 2.12194440e-4f;
constexpr float expCoefficients[] { 1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                    4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f };

/** Beyond e^-87 a ring's pull on a grain is lost in the grain's own velocity (and below the
    smallest normal float). */
constexpr float farFromFront = 87.0f;

/** What one ring does to the grains this tick. Its front is a circle of radius 0.4 x age that
    widens and fades as it goes; grains just inside are pushed outwards, grains just outside
    inwards, and those on it light up. */
struct RingFront
{
    float cx, cy, front, width, glowScale, pushScale;

    /** The front of a ring about (cx, cy), `age` seconds old, of strength 0.35…1. */
    static RingFront of (float cx, float cy, float age, float strength)
    {
        const float fade = std::exp (-0.9f * age);
        return { cx, cy, 0.4f * age, 0.05f + 0.018f * age, strength * fade, -ringPush * strength * fade };
    }
};

} // namespace veldrin::sand
