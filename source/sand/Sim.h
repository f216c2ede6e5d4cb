#pragma once

#include "sand/MersenneTwister.h"
#include "sand/SandMotion.h"

#include <random>
#include <unordered_map>
#include <vector>

namespace veldrin
{

/** One sounding voice as the sand sees it: its note and its level (0…1). */
struct Vibration
{
    int note = 0;
    float level = 0.0f;
};

/** The sand on the editor's round plate: 12000 grains shaken by the standing waves of the sounding
    notes and swept by rings from note starts. Knows nothing of windows; the editor gathers its
    input from the processor's display values, calls tick() every 25 ms and draws the grains.

    Plate coordinates run 0…1 in x and y (y downwards); the plate is the disc of radius 0.5 about
    (0.5, 0.5). Grid cell (i, j), column i and row j, stands for the point (i / 95, j / 95). */
class Sim
{
public:
    static constexpr int gridSize = sand::gridSize, numGrains = 12000, maxRings = 12;
    static constexpr float tickSeconds = sand::tickSeconds;
    static constexpr float ringLifeSeconds = 2.6f;

    struct Grain { float x, y, vx, vy, glow, homeX, homeY; };
    struct Ring  { float cx, cy, age, strength; };

    std::vector<Grain> grains;
    std::vector<Ring> rings;                                // oldest first
    std::vector<float> field, gradX, gradY;                 // 96 x 96, row-major
    std::unordered_map<int, std::vector<float>> shapes;     // mode shape of every note met so far

    Sim();                                                  // fields zeroed, no grains

    /** Places 12000 grains uniformly on the disc (x then y, redrawn together until inside), at rest. */
    void scatter (std::mt19937& rng);
    void scatter (MersenneTwister& rng);

    /** A frame's first step: the sounding slots (note >= 0, level > 0.004) as vibrations, level min(1.6 x level, 1). */
    static void gatherVibrations (const int* notes, const float* levels, int numSlots, std::vector<Vibration>& out);

    /** A frame's second step, for one packed note-ring event (note bits 0-7, velocity bits 8-15);
        the oldest of twelve rings makes room. */
    void addRing (int packedEvent);

    /** The rest of a frame: ageing the rings, the field, the grains. Draws normals from rng in a
        fixed order (per grain: kick x, kick y while sounding, then tremble x, tremble y), as
        std::normal_distribution<float> draws them. The grains are moved a few at a time in vector
        lanes; MersenneTwister gives the same draws as std::mt19937 at a fraction of the cost. */
    void tick (const std::vector<Vibration>& vibrations, MersenneTwister& rng);
    void tick (const std::vector<Vibration>& vibrations, std::mt19937& rng);

    /** tick() grain by grain, drawing through std::normal_distribution: the same grains and the
        same generator state after it, bit for bit, at several times the cost. */
    void tickReference (const std::vector<Vibration>& vibrations, std::mt19937& rng);

    /** The summed level of the vibrations: above stillTotal the plate shakes. */
    static float total (const std::vector<Vibration>& vibrations);

    //==============================================================================
    // The pure pieces of a tick.

    /** Below or at this total the plate is still: no field, no kicks. */
    static constexpr float stillTotal = 0.002f;

    /** The square-plate mode pair (m, n) that draws a note's figure; never m = n. */
    struct ModePair { int m, n; };
    static ModePair modePair (int note);

    /** The 96 x 96 standing wave of a note, row-major. */
    static std::vector<float> shapeOf (int note);

    /** The ring a packed note event starts, aged 0. */
    static Ring ringFor (int packedEvent);

    /** The signed grid value at a plate point, interpolated over the four surrounding cells; the
        point is clamped inside the grid. */
    static float bilinear (const std::vector<float>& grid, float x, float y);

    /** A grain past radius sqrt(0.2475) goes back onto radius 0.495, its outward velocity reflected. */
    static void keepOnPlate (Grain& g);

    /** A uniform draw in [0, 1): one 32-bit output scaled by 2^-32. */
    template <class Generator>
    static float uniform (Generator& rng) { return (float) rng() * 2.3283064365386963e-10f; }

private:
    const std::vector<float>& shapeFor (int note);
    void ageRings();
    void buildField (const std::vector<Vibration>& vibrations);
    template <class Generator> void scatterWith (Generator& rng);
    float startTick (const std::vector<Vibration>& vibrations);   // rings aged, field built; the total
    template <class Generator> void moveGrains (float sum, bool sounding, Generator& rng);
    void moveGrainsReference (float sum, bool sounding, std::mt19937& rng);

    std::vector<float> normals;                             // tickReference's normal draws, in draw order
    std::vector<float> scratch;                             // tickReference's per grain: x, y, force x, force y, glow
    std::vector<float> draws;                               // tick's normal draws, an array per use
    std::vector<sand::RingFront> fronts;                    // tick's rings
    std::vector<float> fieldCells;                          // tick's field and slopes, cell by cell
};

} // namespace veldrin
