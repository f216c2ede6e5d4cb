/*
 * Checks the sand simulation from its formulas up to whole runs. The static functions come first,
 * compared with values worked out here independently: notes and levels become vibrations,
 * vibrations become a field with slopes, and packed notes become rings. Then whole ticks are
 * checked, in which field, rings, rim and the pull towards home move the grains. Last, the fast
 * tick is held to the reference tick bit for bit, and the kernel forms to one another. Each tick
 * takes draws from a generator the caller passes in, so two plates can be compared only if their
 * generators start alike and are used in the same order.
 */
#include "sand/SandKernels.h"
#include "sand/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

using veldrin::Sim;
using veldrin::Vibration;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The note sits in the low byte and the velocity above it: note 60 at velocity 127 is 60 + 127 *
// 256 = 32572.
int packed (int note, int velocity) { return note | (velocity << 8); }

// Home is set to the starting point, so the grain begins with no distance to drift back.
Sim::Grain grainAt (float x, float y, float vx = 0.0f, float vy = 0.0f)
{
    return { x, y, vx, vy, 0.0f, x, y };
}

// Seeded afresh on each call, so each caller starts from the same plate.
Sim scattered()
{
    Sim sim;
    std::mt19937 rng (1);
    sim.scatter (rng);
    return sim;
}

float radiusOf (const Sim::Grain& g) { return std::hypot (g.x - 0.5f, g.y - 0.5f); }

double meanDistanceFromHome (const Sim& sim)
{
    double sum = 0.0;
    for (const auto& g : sim.grains)
        sum += std::hypot (g.x - g.homeX, g.y - g.homeY);
    return sum / (double) sim.grains.size();
}

// The size of the field is averaged, not its sign, since opposite signs would cancel. Sand lying
// on the nodal lines, where the field is zero, brings the mean down.
double meanFieldAtGrains (const Sim& sim)
{
    double sum = 0.0;
    for (const auto& g : sim.grains)
        sum += std::abs (Sim::bilinear (sim.field, g.x, g.y));
    return sum / (double) sim.grains.size();
}

const std::vector<Vibration> chord { { 48, 0.5f }, { 55, 0.4f }, { 64, 0.3f } };

/** The chord sounding for `ticks` ticks, a new note's ring every `ringEvery` ticks from `firstNote` up. */
void playChordWithRings (Sim& sim, std::mt19937& rng, int ticks, int ringEvery, int firstNote, int velocity)
{
    for (int t = 0; t < ticks; ++t)
    {
        // The first ring falls on tick 0. With 60 ticks, a ring every 5 and first note 48, twelve
        // rings are added, for notes 48 to 59.
        if (t % ringEvery == 0)
            sim.addRing (packed (firstNote + t / ringEvery, velocity));
        sim.tick (chord, rng);
    }
}
} // namespace

TEST (SimModes, ModePairOfANoteAndItsShape)
{
    // Notes 100 and 127 share the pair 9, 10 but still differ in shape, because the phases in the
    // expected formula below use the note itself.
    struct Case { int note, m, n; };
    for (const auto& c : { Case { 60, 4, 5 }, Case { 64, 6, 8 }, Case { 33, 2, 4 }, Case { 99, 7, 10 },
                           Case { 31, 3, 4 }, Case { 100, 9, 10 }, Case { 0, 2, 3 }, Case { 127, 9, 10 } })
    {
        const auto pair = Sim::modePair (c.note);
        EXPECT_EQ (pair.m, c.m) << c.note;
        EXPECT_EQ (pair.n, c.n) << c.note;

        // Row-major, column i along x: cell (i, j) is the point (i / 95, j / 95).
        const auto shape = Sim::shapeOf (c.note);
        ASSERT_EQ (shape.size(), (size_t) (Sim::gridSize * Sim::gridSize));
        for (const auto& [i, j] : { std::pair { 0, 0 }, { 10, 40 }, { 95, 3 }, { 57, 95 } })
        {
            // The 96 cells span 0 to 1 with both ends included, hence steps of 1/95. Cell (10, 40)
            // is element 40 * 96 + 10 = 3850; a grid with rows and columns swapped would fail
            // there.
            const double x = i / 95.0, y = j / 95.0, n = c.note;
            const double expected = std::cos (c.m * pi * x + 0.37 * n) * std::cos (c.n * pi * y + 0.53 * n)
                                  - std::cos (c.n * pi * x + 0.71 * n) * std::cos (c.m * pi * y + 0.29 * n);
            EXPECT_NEAR (shape[(size_t) (j * 96 + i)], expected, 2e-4) << c.note << " at " << i << ", " << j;
        }
    }
}

TEST (SimField, BilinearSamplingInsideTheClampedGrid)
{
    // A grid that is itself bilinear in (column, row) is reproduced exactly between the cells.
    auto surface = [] (double i, double j) { return i * j + 3.0 * i - 2.0 * j; };
    std::vector<float> grid (96 * 96);
    for (int j = 0; j < 96; ++j)
        for (int i = 0; i < 96; ++i)
            grid[(size_t) (j * 96 + i)] = (float) surface (i, j);

    // The sampling position is the clamped coordinate times 95, held to 94.999 so that the next
    // cell, 95, still exists. The tolerance can tell the two apart: the surface is 9120 at (95,
    // 95) but about 9119.81 at (94.999, 94.999).
    struct Case { float x, y; double si, sj; };
    for (const auto& c : { Case { 0.5f, 0.25f, 47.5, 23.75 }, Case { 0.123f, 0.987f, 11.685, 93.765 },
                           Case { 0.0f, 0.0f, 0.0, 0.0 }, Case { 1.0f, 1.0f, 94.999, 94.999 },       // the last cells
                           Case { -0.1f, 0.5f, 0.0, 47.5 }, Case { 0.5f, 1.3f, 47.5, 94.999 } })
        EXPECT_NEAR (Sim::bilinear (grid, c.x, c.y), surface (c.si, c.sj), 3e-3) << c.x << ", " << c.y;
}

TEST (SimField, LevelWeightedSumOfShapesAndTheSlopesOfItsSize)
{
    Sim sim;
    std::mt19937 rng (1);
    sim.tick ({ { 60, 0.5f }, { 67, 0.25f } }, rng);
    const auto a = Sim::shapeOf (60), b = Sim::shapeOf (67);
    EXPECT_EQ (sim.shapes.size(), 2u);
    // Slopes are taken of the absolute value of the summed field, so they point away from the
    // nodal lines on both sides of them.
    auto size = [&] (int i, int j) { return std::abs (0.5 * a[(size_t) (j * 96 + i)] + 0.25 * b[(size_t) (j * 96 + i)]); };
    for (const auto& [i, j] : { std::pair { 0, 5 }, { 95, 40 }, { 30, 0 }, { 30, 95 }, { 50, 50 }, { 1, 94 } })
    {
        const size_t c = (size_t) (j * 96 + i);
        EXPECT_NEAR (sim.field[c], 0.5 * a[c] + 0.25 * b[c], 1e-6);
        // Inside the grid the difference spans two cells, at the border only one. For i = 50 it is
        // size (51) - size (49) times 95 / 2; for i = 0 it is size (1) - size (0) times 95.
        const int iUp = std::min (i + 1, 95), iDown = std::max (i - 1, 0);
        const int jUp = std::min (j + 1, 95), jDown = std::max (j - 1, 0);
        EXPECT_NEAR (sim.gradX[c], (size (iUp, j) - size (iDown, j)) * 95.0 / (iUp - iDown), 1e-4) << i << ", " << j;
        EXPECT_NEAR (sim.gradY[c], (size (i, jUp) - size (i, jDown)) * 95.0 / (jUp - jDown), 1e-4) << i << ", " << j;
    }
}

TEST (SimVibrations, SoundingSlotsOnlyLevelScaledAndCapped)
{
    // Slot by slot: 60 gives 0.5 * 1.6 = 0.8, the slot with note -1 is skipped, 62 at exactly
    // 0.004 counts as silent, 64 just above it sounds, 65 would be 1.12 and is capped at 1, and 67
    // gives 0.32.
    const int notes[] { 60, -1, 62, 64, 65, 67 };
    const float levels[] { 0.5f, 0.9f, 0.004f, 0.0041f, 0.7f, 0.2f };
    std::vector<Vibration> out { { 1, 1.0f } };     // stale content is replaced
    Sim::gatherVibrations (notes, levels, 6, out);
    ASSERT_EQ (out.size(), 4u);
    const Vibration expected[] { { 60, 0.8f }, { 64, 0.0041f * 1.6f }, { 65, 1.0f }, { 67, 0.32f } };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (out[k].note, expected[k].note);
        EXPECT_FLOAT_EQ (out[k].level, expected[k].level);
    }
    EXPECT_FLOAT_EQ (Sim::total (out), 0.8f + 0.00656f + 1.0f + 0.32f);
}

TEST (SimRings, PlacementAndStrengthFollowTheNote)
{
    // The angle advances by a twelfth of a turn per semitone within the octave. The expected radii
    // fit 0.06 + 0.22 * k / 11, with k being seven times the semitone, modulo 12: for note 67 that
    // is 49 modulo 12 = 1, so 0.08. Strength runs from just above 0.35 at velocity 1 to 1 at
    // velocity 127.
    struct Case { int note, velocity; double angle, radius, strength; };
    for (const auto& c : { Case { 60, 127, 4.5, 0.06, 1.0 },
                           Case { 67, 64, 7.0 / 12.0 * 2.0 * pi + 4.5, 0.08, 0.35 + 0.65 * 64 / 127.0 },
                           Case { 61, 1, 1.0 / 12.0 * 2.0 * pi + 4.5, 0.06 + 0.22 * 7 / 11.0, 0.35 + 0.65 / 127.0 } })
    {
        const auto ring = Sim::ringFor (packed (c.note, c.velocity));
        EXPECT_NEAR (ring.cx, 0.5 + c.radius * std::cos (c.angle), 1e-6) << c.note;
        EXPECT_NEAR (ring.cy, 0.5 + c.radius * std::sin (c.angle), 1e-6) << c.note;
        EXPECT_NEAR (ring.strength, c.strength, 1e-6) << c.note;
        EXPECT_EQ (ring.age, 0.0f);
    }
}

TEST (SimRings, ThirteenthRingRemovesTheFirstAndOldRingsExpire)
{
    Sim sim;
    std::mt19937 rng (1);
    for (int k = 0; k < 13; ++k)
    {
        sim.addRing (packed (40 + k, 100));
        sim.tick ({}, rng);
    }
    // Notes 40 to 52 were added and 40 has dropped out. The ring of note 41 was aged in the tick
    // right after it was added, so it has seen 12 ticks, or 0.3 s.
    ASSERT_EQ (sim.rings.size(), 12u);
    EXPECT_EQ (sim.rings.front().cx, Sim::ringFor (packed (41, 100)).cx);
    EXPECT_EQ (sim.rings.back().cx, Sim::ringFor (packed (52, 100)).cx);
    EXPECT_NEAR (sim.rings.front().age, 12 * 0.025, 1e-5);

    // The newest ring, one tick old, still runs at 2.575 s and is gone at 2.625 s.
    for (int t = 0; t < 102; ++t)
        sim.tick ({}, rng);
    // A single ring left also shows that the one added a tick earlier, now at 104 ticks or 2.6 s,
    // has already expired.
    ASSERT_EQ (sim.rings.size(), 1u);
    sim.tick ({}, rng);
    sim.tick ({}, rng);
    EXPECT_TRUE (sim.rings.empty());
}

TEST (SimRings, FrontPushesSandOntoItselfAndLightsIt)
{
    // A ring half a second old (after this tick's ageing): front at radius 0.2, width 0.059.
    const float strength = 0.8f, age = 0.5f, front = 0.2f, width = 0.05f + 0.009f;
    const double fade = std::exp (-0.9 * age);
    for (const double u : { -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 3.0 })
    {
        // The offset (0.6, 0.8) has length 1, so the grain lies u widths from the front, on its
        // inner side when u is negative.
        const float x = 0.5f + (float) (front + u * width) * 0.6f, y = 0.5f + (float) (front + u * width) * 0.8f;
        // Both plates use the same seed, so the random tremble cancels in the difference and only
        // the ring's push is left.
        Sim withRing, without;
        withRing.grains = without.grains = { grainAt (x, y) };
        withRing.rings = { { 0.5f, 0.5f, age - Sim::tickSeconds, strength } };
        std::mt19937 rngA (3), rngB (3);
        withRing.tick ({}, rngA);
        without.tick ({}, rngB);

        const double shifted = u + 0.00001 / width;                  // the distance's guard against 0
        const double e = std::exp (-shifted * shifted);
        // The sign opposes u: a grain inside the front is pushed outwards and one beyond it
        // inwards, both towards the front. At u = 0 almost nothing is left.
        const double radialForce = -0.045 * shifted * e * strength * fade;
        const double pushed = radialForce * 0.8715343 * 0.15;       // damped, then one step
        EXPECT_NEAR (withRing.grains[0].x - without.grains[0].x, pushed * 0.6, 2e-7) << u;
        EXPECT_NEAR (withRing.grains[0].y - without.grains[0].y, pushed * 0.8, 2e-7) << u;
        // Glow stops where e falls to 0.1. At u = -1.5 e is about 0.105 and the grain is still
        // lit; at u = 3 it stays dark.
        const double glow = e > 0.1 ? strength * e * fade * 0.9277435 : 0.0;
        EXPECT_NEAR (withRing.grains[0].glow, glow, 1e-6) << u;
    }
}

TEST (SimField, TotalOfExactlyTwoThousandthsNeitherRebuildsNorAppliesTheField)
{
    // Two plates alike but for a stale field on one: if the field were applied they would part.
    Sim clean, stale;
    for (Sim* s : { &clean, &stale })
    {
        s->grains = { grainAt (0.3f, 0.4f), grainAt (0.5f + 0.12f, 0.5f), grainAt (0.7f, 0.6f, 0.01f, -0.02f) };
        s->addRing (packed (60, 127));
    }
    // Values far larger than a faint note would give, so that even one use of them would part the
    // two plates.
    std::fill (stale.field.begin(), stale.field.end(), 0.7f);
    std::fill (stale.gradX.begin(), stale.gradX.end(), 5.0f);
    std::fill (stale.gradY.begin(), stale.gradY.end(), -5.0f);

    const std::vector<Vibration> faint { { 60, 0.002f } };
    // The sum must be exactly the threshold, or the ticks below would not test the boundary.
    ASSERT_EQ (Sim::total (faint), 0.002f);
    std::mt19937 rngA (7), rngB (7);
    for (int t = 0; t < 10; ++t)
    {
        clean.tick (faint, rngA);
        stale.tick (faint, rngB);
    }
    // Equal generators mean that both plates used the same number of draws, whatever lay in their
    // fields.
    EXPECT_EQ (rngA, rngB);
    for (size_t k = 0; k < clean.grains.size(); ++k)
    {
        EXPECT_EQ (clean.grains[k].x, stale.grains[k].x) << k;
        EXPECT_EQ (clean.grains[k].y, stale.grains[k].y) << k;
    }
    EXPECT_EQ (stale.field[1234], 0.7f);
    EXPECT_EQ (clean.field[1234], 0.0f);
    EXPECT_TRUE (clean.shapes.empty());

    // The ring still acts: its front (radius 0.1 after 10 ticks) lights the grain it passed.
    EXPECT_GT (clean.grains[1].glow, 0.1f);
    // This grain starts about 0.19 from the ring's centre, over one and a half widths beyond the
    // front even at the last tick, which is too far to be lit.
    EXPECT_EQ (clean.grains[0].glow, 0.0f);

    // Just above the threshold the field is rebuilt from the note's shape.
    stale.tick ({ { 60, 0.0021f } }, rngB);
    EXPECT_FLOAT_EQ (stale.field[1234], 0.0021f * Sim::shapeOf (60)[1234]);
}

TEST (SimEdge, OutwardVelocityIsReflectedInwardKept)
{
    struct Case { float x, y, vx, vy; bool moved; float expectVx, expectVy; };
    // Both coordinates are offset by this much, which puts the grain at radius 0.498 on the
    // diagonal.
    const float d = 0.498f / std::sqrt (2.0f);
    // Grains at radius 0.498 or more are put back to 0.495, while one at 0.497 stays. Only the
    // radial part of the velocity turns round: at the y = 0.0015 edge vx is kept and vy flips,
    // while on the diagonal the whole velocity is radial and both flip.
    for (const auto& c : { Case { 0.999f, 0.5f, 0.01f, 0.002f, true, -0.01f, 0.002f },     // outward: reflected
                           Case { 0.999f, 0.5f, -0.01f, 0.003f, true, -0.01f, 0.003f },    // inward: kept
                           Case { 0.5f, 0.0015f, 0.004f, -0.02f, true, 0.004f, 0.02f },
                           Case { 0.5f + d, 0.5f + d, 0.01f, 0.01f, true, -0.01f, -0.01f },
                           Case { 0.5f + 0.497f, 0.5f, 0.01f, 0.0f, false, 0.01f, 0.0f } }) // inside: untouched
    {
        auto g = grainAt (c.x, c.y, c.vx, c.vy);
        Sim::keepOnPlate (g);
        if (c.moved)
            EXPECT_NEAR (radiusOf (g), 0.495f, 1e-6) << c.x << ", " << c.y;
        else
            EXPECT_EQ (g.x, c.x);
        EXPECT_NEAR (g.vx, c.expectVx, 1e-6) << c.x << ", " << c.y;
        EXPECT_NEAR (g.vy, c.expectVy, 1e-6) << c.x << ", " << c.y;
    }

    // Within a tick: a grain flung outwards stops on the rim and heads back in.
    Sim sim;
    // At this speed one step covers about 0.13, from radius 0.48 to well past the rim.
    sim.grains = { grainAt (0.98f, 0.5f, 1.0f, 0.0f) };
    std::mt19937 rng (1);
    sim.tick ({}, rng);
    EXPECT_NEAR (radiusOf (sim.grains[0]), 0.495f, 1e-6);
    EXPECT_LT (sim.grains[0].vx, -0.5f);
}

TEST (SimGrains, ScatterFillsTheDiscAtRest)
{
    const Sim sim = scattered();
    ASSERT_EQ (sim.grains.size(), (size_t) Sim::numGrains);
    double meanX = 0.0, meanY = 0.0;
    for (const auto& g : sim.grains)
    {
        ASSERT_LE (radiusOf (g), 0.5f + 1e-6f);
        ASSERT_EQ (g.vx, 0.0f);
        ASSERT_EQ (g.x, g.homeX);
        meanX += g.x;
        meanY += g.y;
    }
    EXPECT_NEAR (meanX / Sim::numGrains, 0.5, 0.005);
    EXPECT_NEAR (meanY / Sim::numGrains, 0.5, 0.005);
}

TEST (SimGrains, VibrationGathersSandOnTheNodalLines)
{
    Sim sim = scattered();
    std::mt19937 rng (1);
    // The field is built by a tick and is zero before it, so the starting mean can only be
    // measured after one.
    sim.tick ({ { 60, 0.8f } }, rng);
    const double before = meanFieldAtGrains (sim);
    for (int t = 0; t < 80; ++t)
        sim.tick ({ { 60, 0.8f } }, rng);
    EXPECT_LT (meanFieldAtGrains (sim), 0.6 * before);
}

TEST (SimGrains, SilenceDriftsHome)
{
    Sim sim = scattered();
    std::mt19937 rng (1);
    playChordWithRings (sim, rng, 60, 5, 48, 110);
    const double stirred = meanDistanceFromHome (sim);
    ASSERT_GT (stirred, 0.03);

    // 105 ticks are 2.625 s, past the life of the last ring, so from here on nothing but the drift
    // home and the tremble acts.
    for (int t = 0; t < 105; ++t)
        sim.tick ({}, rng);
    EXPECT_TRUE (sim.rings.empty());

    for (int t = 0; t < 400; ++t)
        sim.tick ({}, rng);
    const double settled = meanDistanceFromHome (sim);
    EXPECT_LT (settled, 0.2 * stirred);
    EXPECT_LT (settled, 0.015);
    EXPECT_GT (settled, 0.0);           // the tremble never stops
}

TEST (SimDeterminism, AFixedChordAlwaysDrawsTheSamePicture)
{
    // Plate and generator are both created inside, so one run leaves nothing behind that could
    // alter the next.
    auto run = [] {
        Sim sim = scattered();
        std::mt19937 rng (1);
        playChordWithRings (sim, rng, 40, 10, 60, 90);
        return sim;
    };
    const Sim a = run(), b = run();
    for (size_t k = 0; k < a.grains.size(); ++k)
    {
        ASSERT_EQ (a.grains[k].x, b.grains[k].x) << k;
        ASSERT_EQ (a.grains[k].y, b.grains[k].y) << k;
        ASSERT_EQ (a.grains[k].glow, b.grains[k].glow) << k;
    }

    // Pinned positions: a change in the order of the random draws moves these by far more.
    struct Pin { size_t grain; float x, y; };
    // The tolerance allows for small rounding differences. The values hold for these seeds, this
    // chord and these four rings only, and must be taken anew if any of them changes.
    for (const auto& p : { Pin { 0, 0.752339f, 0.765482f }, Pin { 777, 0.020858f, 0.517418f }, Pin { 11999, 0.372575f, 0.121845f } })
    {
        EXPECT_NEAR (a.grains[p.grain].x, p.x, 1e-4) << p.grain;
        EXPECT_NEAR (a.grains[p.grain].y, p.y, 1e-4) << p.grain;
    }
}

namespace
{
/** The next outputs of the two generators agree for longer than a whole state: their states agree. */
bool sameGeneratorState (std::mt19937 a, veldrin::MersenneTwister b)
{
    // Both generators were passed by value, so the outputs compared here are drawn from copies and
    // the caller's streams stay where they were.
    for (int k = 0; k < 700; ++k)
        if ((uint32_t) a() != b())
            return false;
    return true;
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different. The sizes
// are compared first, which keeps memcmp inside both arrays.
bool sameGrains (const Sim& a, const Sim& b)
{
    return a.grains.size() == b.grains.size()
        && std::memcmp (a.grains.data(), b.grains.data(), a.grains.size() * sizeof (Sim::Grain)) == 0;
}

/** A few hundred ticks of everything a plate meets: silence, chords coming and going (louder than
    1 in all, and at the stillness threshold), rings in bursts past twelve, and grains flung onto
    the rim and beyond it. */
struct Scenario
{
    // Depends on the tick number alone, so the reference and fast plates are given the same
    // voices.
    static std::vector<Vibration> voicesAt (int t)
    {
        if (t < 30 || (t >= 120 && t < 150))
            return {};
        if (t < 120)
        {
            // One more voice joins every 12 ticks: one at tick 30, eight at tick 119, with levels
            // from 0.9 down to 0.2 that add up to 4.4. The notes also shift every 17 ticks, so new
            // shapes keep being needed.
            std::vector<Vibration> v;
            for (int k = 0; k < 1 + (t - 30) / 12; ++k)
                v.push_back ({ 36 + 5 * k + (t / 17) % 3, 0.9f - 0.1f * (float) k });
            return v;
        }
        if (t < 190)
            return { { 60, 1.0f }, { 67, 0.8f } };
        if (t < 200)
            return { { 64, 0.002f } };
        return t % 14 < 7 ? chord : std::vector<Vibration> { { 31, 0.3f } };
    }

    // Changes the plate before its tick. Both plates must get this call with the same t, or they
    // part for reasons unrelated to the tick.
    static void between (int t, Sim& sim)
    {
        if (t % 9 == 0)
            sim.addRing (packed (40 + (t * 7) % 50, 30 + (t * 13) % 98));
        // At tick 75 nine regular rings and the four from tick 25 are still within their life, so
        // four more overrun the limit of twelve.
        if (t % 50 == 25)
            for (int k = 0; k < 4; ++k)
                sim.addRing (packed (50 + k, 127));
        if (t % 40 == 10)
            for (size_t k = 0; k < sim.grains.size(); k += 97)
            {
                // Even grains land just inside radius 0.5 and odd ones at 0.62, outside the plate.
                // All fly straight outwards, so the rim must both put them back and turn them
                // round.
                auto& g = sim.grains[k];
                const float angle = (float) k;
                g.x = 0.5f + (k % 2 == 0 ? 0.4999f : 0.62f) * std::cos (angle);
                g.y = 0.5f + (k % 2 == 0 ? 0.4999f : 0.62f) * std::sin (angle);
                g.vx = 3.0f * std::cos (angle);
                g.vy = 3.0f * std::sin (angle);
            }
    }
};

/** Runs the scenario on a plate ticked by the reference and on the same plate ticked fast, comparing every tick. */
template <class FastGenerator>
void expectFastTickMatchesReference (size_t numGrains, int ticks)
{
    Sim reference, fast;
    std::mt19937 referenceRng (11);
    FastGenerator fastRng (11);
    reference.scatter (referenceRng);
    fast.scatter (fastRng);
    // The plates are cut down only after a full scatter, so the generators have used the same
    // draws whatever numGrains is.
    reference.grains.resize (numGrains);
    fast.grains.resize (numGrains);
    ASSERT_TRUE (sameGrains (reference, fast));
    for (int t = 0; t < ticks; ++t)
    {
        Scenario::between (t, reference);
        Scenario::between (t, fast);
        const auto voices = Scenario::voicesAt (t);
        reference.tickReference (voices, referenceRng);
        fast.tick (voices, fastRng);
        // Comparing after each tick names the first one that differs, before the difference
        // spreads to later ticks.
        ASSERT_TRUE (sameGrains (reference, fast)) << "tick " << t << " of " << numGrains << " grains";
        // Two standard engines can be compared directly. Engines of different types have no common
        // comparison here, so their coming outputs are compared instead.
        if constexpr (std::is_same_v<FastGenerator, std::mt19937>)
            ASSERT_EQ (referenceRng, fastRng) << "tick " << t;
        else
            ASSERT_TRUE (sameGeneratorState (referenceRng, fastRng)) << "tick " << t;
    }
}
} // namespace

TEST (SimFastTick, SameGrainsAndDrawsAsTheReferenceTickBitForBit)
{
    RecordProperty ("sandKernelForm", veldrin::sand::sandKernelFormInUse().name);
    // 300 ticks run through each phase of the scenario, the last of which begins at tick 200.
    expectFastTickMatchesReference<veldrin::MersenneTwister> ((size_t) Sim::numGrains, 300);
    expectFastTickMatchesReference<veldrin::MersenneTwister> (1003, 300);      // a part-filled lane block
    expectFastTickMatchesReference<std::mt19937> (5, 120);
}

TEST (SimFastTick, EveryKernelFormGivesTheSameBits)
{
    // The forms side by side on one stirred plate (a part-filled last block included), each moving
    // a copy of the same grains with the same draws.
    Sim sim = scattered();
    veldrin::MersenneTwister rng (3);
    for (int t = 0; t < 40; ++t)
    {
        Scenario::between (t + 5, sim);
        sim.tick (chord, rng);
    }
    // The last three grains are withheld from the kernels, to show whether a form writes past the
    // count it was given.
    const size_t count = sim.grains.size() - 3;
    // Four draws per grain, laid out as four columns of one value per grain. The sines stay within
    // -1 and 1 and are the same for each form.
    std::vector<float> draws (4 * sim.grains.size());
    for (size_t k = 0; k < draws.size(); ++k)
        draws[k] = (float) std::sin (0.37 * (double) k);
    const size_t rows = sim.grains.size();
    const veldrin::sand::GrainDraws grainDraws { draws.data(), draws.data() + rows, draws.data() + 2 * rows, draws.data() + 3 * rows };
    std::vector<veldrin::sand::RingFront> fronts;
    for (const auto& r : sim.rings)
        fronts.push_back (veldrin::sand::RingFront::of (r.cx, r.cy, r.age, r.strength));
    ASSERT_GT (fronts.size(), 3u);
    std::vector<float> cells (sim.field.size() * veldrin::sand::floatsPerCell);
    veldrin::sand::interleaveCells (sim.field.data(), sim.gradX.data(), sim.gradY.data(), cells.data());

    // Once with the field acting and once without it; the rings act in both.
    for (const bool sounding : { true, false })
    {
        std::vector<std::vector<Sim::Grain>> results;
        for (const auto* form : veldrin::sand::runnableSandKernelForms())
        {
            auto grains = sim.grains;
            const veldrin::sand::PassSettings settings { sounding, 0.7f, cells.data(), fronts.data(), fronts.size() };
            form->passGrains (settings, grains.data(), grainDraws, count);
            // Some grain must have moved, otherwise forms that did nothing would agree with one
            // another.
            EXPECT_NE (std::memcmp (grains.data(), sim.grains.data(), count * sizeof (Sim::Grain)), 0) << form->name;
            EXPECT_EQ (std::memcmp (grains.data() + count, sim.grains.data() + count, 3 * sizeof (Sim::Grain)), 0) << form->name;
            results.push_back (grains);
        }
        // Whole arrays are compared with the first form's result, including the three grains that
        // were left out.
        for (const auto& r : results)
            EXPECT_EQ (std::memcmp (r.data(), results.front().data(), r.size() * sizeof (Sim::Grain)), 0);
    }
}
