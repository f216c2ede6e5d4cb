/*
 * Moves grains inside a disc of radius 0.5 so that they drift towards the lines where a vibrating
 * plate stands still. scatter must run first, because tick only moves grains that already exist.
 * For each step, gatherVibrations turns note slots into a list and tick sums that list into a
 * field whose slopes push the grains; addRing adds a travelling wave between steps. When the sound
 * fades, a pull towards each grain's home takes over. The state has no lock, so calls that change
 * it must not overlap.
 */
#pragma once
// TEMPORARY stand-in for ui/Sim.h until the sand lands in main; deleted after the merge.
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

namespace veldrin
{
struct Vibration { int note = 0; float level = 0.0f; };

class Sim
{
public:
    // The loops and indices below also use 96 and 95 (the last cell) as plain numbers, so a change
    // of gridSize must change those too.
    static constexpr int gridSize = 96, numGrains = 12000, maxRings = 12;
    struct Grain { float x, y, vx, vy, glow, homeX, homeY; };
    struct Ring  { float cx, cy, age, strength; };
    std::vector<Grain> grains; std::vector<Ring> rings;
    // The field and its two slopes, row by row: cell (i, j) is at j * 96 + i. They keep their last
    // contents while the plate is silent, and tick does not read them then.
    std::vector<float> field, gradX, gradY;
    std::unordered_map<int, std::vector<float>> shapes;

    Sim() : field (gridSize * gridSize), gradX (gridSize * gridSize), gradY (gridSize * gridSize) {}

    // Scales 32 random bits to 0…1. The largest values round up to exactly 1 as floats, so callers
    // must accept both ends.
    static float uniform (std::mt19937& rng) { return (float) rng() * (1.0f / 4294967296.0f); }

    void scatter (std::mt19937& rng)
    {
        grains.clear();
        grains.reserve (numGrains);
        // Draws points in the unit square and drops those outside the disc, which keeps the
        // density even. About 79 % are accepted, so the loop runs more than numGrains times.
        while ((int) grains.size() < numGrains)
        {
            const float x = uniform (rng), y = uniform (rng);
            if ((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) <= 0.25f)
                grains.push_back ({ x, y, 0, 0, 0, x, y });
        }
    }

    // Skips free slots (negative notes) and near-silent ones, then boosts the level: 0.5 becomes
    // 0.8, while 0.7 would be 1.12 and stops at 1.
    static void gatherVibrations (const int* notes, const float* levels, int numSlots, std::vector<Vibration>& out)
    {
        out.clear();
        for (int i = 0; i < numSlots; ++i)
            if (notes[i] >= 0 && levels[i] > 0.004f)
                out.push_back ({ notes[i], std::min (levels[i] * 1.6f, 1.0f) });
    }

    // The note is in the low 8 bits and the velocity in the next 8. Note 61 at velocity 127 starts
    // at angle 0.52 + 4.5 rad and radius 0.06 + 0.22 * 7 / 11 = 0.20, with strength 1.
    void addRing (int packed)
    {
        const int note = packed & 0xff, velocity = (packed >> 8) & 0xff;
        const float angle = (float) (note % 12) / 12.0f * 6.2831853f + 0.9f * (float) (note / 12);
        const float r = 0.06f + 0.22f * (float) ((7 * note) % 12) / 11.0f;
        // New rings go to the back, so the front one is the oldest and makes room.
        if ((int) rings.size() >= maxRings)
            rings.erase (rings.begin());
        rings.push_back ({ 0.5f + r * std::cos (angle), 0.5f + r * std::sin (angle), 0.0f, 0.35f + 0.65f * (float) velocity / 127.0f });
    }

    static float total (const std::vector<Vibration>& v)
    {
        float t = 0;
        for (auto& x : v) t += x.level;
        return t;
    }

    void tick (const std::vector<Vibration>& vibrations, std::mt19937& rng)
    {
        std::normal_distribution<float> normal (0.0f, 1.0f);
        const float tot = total (vibrations);
        // A ring ages 0.025 a step and goes after about 104 steps.
        for (auto& r : rings) r.age += 0.025f;
        rings.erase (std::remove_if (rings.begin(), rings.end(), [] (const Ring& r) { return r.age > 2.6f; }), rings.end());
        // The same threshold guards the reads in the grain loop, so an outdated field never moves
        // a grain.
        if (tot > 0.002f)
        {
            std::fill (field.begin(), field.end(), 0.0f);
            for (auto& v : vibrations)
            {
                auto& s = shape (v.note);
                for (size_t c = 0; c < field.size(); ++c) field[c] += v.level * s[c];
            }
            for (int j = 0; j < gridSize; ++j)
                for (int i = 0; i < gridSize; ++i)
                {
                    // At the border the missing neighbour is replaced by the cell itself. Dividing
                    // by the real distance, one cell there and two inside, keeps the slopes
                    // comparable.
                    const int ip = std::min (i + 1, 95), im = std::max (i - 1, 0), jp = std::min (j + 1, 95), jm = std::max (j - 1, 0);
                    gradX[(size_t) (j * 96 + i)] = (std::abs (field[(size_t) (j * 96 + ip)]) - std::abs (field[(size_t) (j * 96 + im)])) / ((float) (ip - im) / 95.0f);
                    gradY[(size_t) (j * 96 + i)] = (std::abs (field[(size_t) (jp * 96 + i)]) - std::abs (field[(size_t) (jm * 96 + i)])) / ((float) (jp - jm) / 95.0f);
                }
        }
        // The pull home is 0.012 in silence and vanishes once the levels add up to 1.
        const float a = std::min (tot, 1.0f), home = (1.0f - a) * 0.012f;
        for (auto& g : grains)
        {
            float fx = 0, fy = 0;
            const float px = g.x, py = g.y;
            if (tot > 0.002f)
            {
                // Stopping just short of 95 keeps the cell index at 94 or less, so the neighbours
                // at + 1, + 96 and + 97 exist.
                const float sx = std::clamp (px * 95.0f, 0.0f, 94.999f), sy = std::clamp (py * 95.0f, 0.0f, 94.999f);
                const int i = (int) sx, j = (int) sy;
                const float tx = sx - (float) i, ty = sy - (float) j;
                auto bil = [&] (const std::vector<float>& f)
                {
                    const size_t c = (size_t) (j * 96 + i);
                    return (f[c] * (1 - tx) + f[c + 1] * tx) * (1 - ty) + (f[c + 96] * (1 - tx) + f[c + 97] * tx) * ty;
                };
                const float amp = std::abs (bil (field));
                // Strong vibration shakes a grain harder, so grains come to rest more easily where
                // the field is near zero.
                const float kick = (std::min (amp, 1.0f) * 0.05f + 0.03f) * a;
                g.vx += kick * normal (rng);
                g.vy += kick * normal (rng);
                // Runs down the slope of the field's absolute value, towards its zero lines.
                fx = -0.006f * a * bil (gradX);
                fy = -0.006f * a * bil (gradY);
            }
            for (auto& r : rings)
            {
                const float w = 0.05f + 0.018f * r.age, fade = std::exp (-0.9f * r.age);
                // The small addition avoids a division by zero for a grain right at the ring's
                // centre.
                const float dx = px - r.cx, dy = py - r.cy, dist = std::sqrt (dx * dx + dy * dy) + 0.00001f;
                const float u = (dist - 0.4f * r.age) / w, e = std::exp (-u * u);
                if (e > 0.1f) g.glow = std::max (g.glow, r.strength * e * fade);
                // The wave front lies at 0.4 * age. Behind it u is negative and the push is
                // outward; ahead of it the push is inward, so grains gather on the front.
                const float k = -0.045f * u * e * r.strength * fade / dist;
                fx += dx * k; fy += dy * k;
            }
            g.vx = ((g.homeX - px) * home + fx + g.vx) * 0.8715343f;
            g.vy = ((g.homeY - py) * home + fy + g.vy) * 0.8715343f;
            g.vx += 0.0015f * normal (rng);
            g.vy += 0.0015f * normal (rng);
            g.x += std::clamp (g.vx * 0.15f, -0.03f, 0.03f);
            g.y += std::clamp (g.vy * 0.15f, -0.03f, 0.03f);
            const float qx = g.x - 0.5f, qy = g.y - 0.5f, q2 = qx * qx + qy * qy;
            // Past radius 0.4975 a grain is set back to 0.495. Only an outward velocity is
            // mirrored; flipping an inward one would send it out again.
            if (q2 > 0.2475f)
            {
                const float q = std::sqrt (q2), nx = qx / q, ny = qy / q;
                g.x = 0.5f + nx * 0.495f; g.y = 0.5f + ny * 0.495f;
                const float vn = g.vx * nx + g.vy * ny;
                if (vn > 0) { g.vx -= 2 * vn * nx; g.vy -= 2 * vn * ny; }
            }
            g.glow *= 0.9277435f;
        }
    }

private:
    const std::vector<float>& shape (int n)
    {
        auto it = shapes.find (n);
        if (it != shapes.end()) return it->second;
        // Higher octaves get finer patterns. Note 61 gives base 2, m = 2 + 1 + 2 = 5 and k = 2 + 0
        // + 3 = 5; the next step then makes k 6, so the two wave numbers differ.
        const int base = std::clamp ((n - 28) / 12, 0, 6);
        const int m = base + (n % 3) + 2;
        int k = base + ((n % 5) / 2) + 3;
        if (m == k) ++k;
        std::vector<float> s (96 * 96);
        const float pi = 3.14159265f, N = (float) n;
        for (int j = 0; j < 96; ++j)
            for (int i = 0; i < 96; ++i)
            {
                const float x = (float) i / 95.0f, y = (float) j / 95.0f;
                s[(size_t) (j * 96 + i)] = std::cos ((float) m * pi * x + 0.37f * N) * std::cos ((float) k * pi * y + 0.53f * N)
                                         - std::cos ((float) k * pi * x + 0.71f * N) * std::cos ((float) m * pi * y + 0.29f * N);
            }
        // Each note's pattern is computed once and kept. References into an unordered_map survive
        // later insertions.
        return shapes.emplace (n, std::move (s)).first->second;
    }
};
} // namespace veldrin
