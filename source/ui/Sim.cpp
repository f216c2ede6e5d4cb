/*
 * Moves sand grains on a round plate in answer to notes. Each tick ages the rings, adds up the
 * levels of the vibrations, rebuilds the field and its slopes if the sum is loud enough, and then
 * moves the grains: sounding notes shake them towards the still lines, rings gather them at their
 * fronts, and quiet lets them creep home. gatherVibrations makes the list that tick takes, and
 * scatter lays out the grains beforehand. The slopes must be built before the grains move, and the
 * order of draws from the caller's generator decides the picture.
 */
#include "ui/Sim.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

namespace
{
constexpr int cells = Sim::gridSize * Sim::gridSize;
constexpr int lastCell = Sim::gridSize - 1;                 // 95: the grid spans the plate edge to edge
constexpr float cellsPerUnit = (float) lastCell;
constexpr float pi = 3.14159265358979323846f;

constexpr float homePull = 0.012f;                          // share of the way home per tick, in silence
constexpr float damping = 0.8715343f;                       // e^-0.1375 per tick
constexpr float glowDecay = 0.9277435f;                     // e^-0.075 per tick
constexpr float stepScale = Sim::tickSeconds * 6.0f;
// The limit holds per axis, so a diagonal step can reach about 0.042.
constexpr float maxStep = 0.03f;
// Added after damping on every tick, so the grains keep shivering even in silence.
constexpr float tremble = 0.0015f;
constexpr float slopePush = 0.006f;
constexpr float ringPush = 0.045f;
// The test radius is the root of this, about 0.4975, slightly wider than the 0.495 a stray grain
// is put back to. The gap keeps rounding from catching the same grain again straight away.
constexpr float edgeRadiusSquared = 0.2475f;
constexpr float edgeRadius = 0.495f;

/** Where a grain falls on the grid: the lower cell and the fraction towards the next, per axis. */
struct GridPoint
{
    int i, j;
    float tx, ty;
};

// The upper clamp keeps i and j at 94 or less, so the neighbours at i + 1 and j + 1 exist. At x =
// 1 the result is i = 94 with tx about 0.999.
GridPoint gridPointAt (float x, float y)
{
    const float sx = std::clamp (x * cellsPerUnit, 0.0f, 94.999f);
    const float sy = std::clamp (y * cellsPerUnit, 0.0f, 94.999f);
    const int i = (int) sx, j = (int) sy;
    return { i, j, sx - (float) i, sy - (float) j };
}

float sampleAt (const float* grid, const GridPoint& p)
{
    const float* row = grid + p.j * Sim::gridSize + p.i;
    const float top = row[0] + (row[1] - row[0]) * p.tx;
    const float bottom = row[Sim::gridSize] + (row[Sim::gridSize + 1] - row[Sim::gridSize]) * p.tx;
    return top + (bottom - top) * p.ty;
}
} // namespace

Sim::Sim()
    : field ((size_t) cells, 0.0f), gradX ((size_t) cells, 0.0f), gradY ((size_t) cells, 0.0f)
{
    rings.reserve ((size_t) maxRings + 1);
    ringTerms.reserve ((size_t) maxRings + 1);
}

float Sim::uniform (std::mt19937& rng)
{
    // The range includes both ends: the largest 32-bit draws round up to 2^32 as floats and give
    // exactly 1.
    return (float) rng() * 2.3283064365386963e-10f;         // 2^-32
}

void Sim::scatter (std::mt19937& rng)
{
    grains.clear();
    grains.reserve ((size_t) numGrains);
    while ((int) grains.size() < numGrains)
    {
        float x, y;
        // Points outside the circle of radius 0.5 are drawn again, which spreads the grains evenly
        // over the disc. The number of draws taken therefore varies with the generator's state.
        do
        {
            x = uniform (rng);
            y = uniform (rng);
        } while ((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) > 0.25f);
        grains.push_back ({ x, y, 0.0f, 0.0f, 0.0f, x, y });
    }
}

// Slots with a negative note or a level of 0.004 or less are dropped. Levels are raised and
// capped: 0.5 becomes 0.8, and 0.625 or more becomes 1. A note held in two slots gives two
// entries, whose shapes add up in buildField.
void Sim::gatherVibrations (const int* notes, const float* levels, int numSlots, std::vector<Vibration>& out)
{
    out.clear();
    for (int s = 0; s < numSlots; ++s)
        if (notes[s] >= 0 && levels[s] > 0.004f)
            out.push_back ({ notes[s], std::min (levels[s] * 1.6f, 1.0f) });
}

float Sim::total (const std::vector<Vibration>& vibrations)
{
    float sum = 0.0f;
    for (const auto& v : vibrations)
        sum += v.level;
    return sum;
}

// The low byte is the note and the next one the velocity. Pitch class and octave set the angle,
// and the place in the circle of fifths sets the distance from the centre, 0.06 to 0.28. Note 69
// has fifths = 483 % 12 = 3, so its radius is 0.06 + 0.22 * 3 / 11 = 0.12.
Sim::Ring Sim::ringFor (int packedEvent)
{
    const int note = packedEvent & 0xFF;
    // A torn read may carry any byte here; the strength stays within its 0.35…1 range.
    const int velocity = std::min ((packedEvent >> 8) & 0xFF, 127);
    const int pitchClass = note % 12, octave = note / 12, fifths = (7 * note) % 12;
    const float angle = (float) pitchClass / 12.0f * 2.0f * pi + 0.9f * (float) octave;
    const float radius = 0.06f + 0.22f * (float) fifths / 11.0f;
    return { 0.5f + radius * std::cos (angle), 0.5f + radius * std::sin (angle), 0.0f,
             0.35f + 0.65f * (float) velocity / 127.0f };
}

void Sim::addRing (int packedEvent)
{
    // When the list is full the oldest ring gives way, so the newest note always shows.
    if ((int) rings.size() >= maxRings)
        rings.erase (rings.begin());
    rings.push_back (ringFor (packedEvent));
}

// Higher notes get larger numbers and so finer patterns; the clamp holds base at 0 below note 40
// and at 6 from note 100. The two numbers never match: note 60 gives 4 and 5, while note 61 would
// give 5 and 5 and is moved to 5 and 6.
Sim::ModePair Sim::modePair (int note)
{
    const int base = std::clamp ((note - 28) / 12, 0, 6);
    const int m = base + note % 3 + 2;
    int n = base + (note % 5) / 2 + 3;
    if (m == n)
        ++n;
    return { m, n };
}

std::vector<float> Sim::shapeOf (int note)
{
    const auto [m, n] = modePair (note);
    const float noteF = (float) note;
    // The shape is a difference of two separable products, so each factor depends on one axis only.
    float mx[gridSize], ny[gridSize], nx[gridSize], my[gridSize];
    for (int k = 0; k < gridSize; ++k)
    {
        const float u = (float) k / cellsPerUnit;
        // The phases depend on the note, so notes with the same pair still differ: 57 and 63 both
        // have 4 and 6.
        mx[k] = std::cos ((float) m * pi * u + 0.37f * noteF);
        ny[k] = std::cos ((float) n * pi * u + 0.53f * noteF);
        nx[k] = std::cos ((float) n * pi * u + 0.71f * noteF);
        my[k] = std::cos ((float) m * pi * u + 0.29f * noteF);
    }
    std::vector<float> shape ((size_t) cells);
    for (int j = 0; j < gridSize; ++j)
        for (int i = 0; i < gridSize; ++i)
            shape[(size_t) (j * gridSize + i)] = mx[i] * ny[j] - nx[i] * my[j];
    return shape;
}

// A shape is computed on the first use of its note and then kept, so later ticks pay only for the
// lookup.
const std::vector<float>& Sim::shapeFor (int note)
{
    auto found = shapes.find (note);
    if (found == shapes.end())
        found = shapes.emplace (note, shapeOf (note)).first;
    return found->second;
}

float Sim::bilinear (const std::vector<float>& grid, float x, float y)
{
    return sampleAt (grid.data(), gridPointAt (x, y));
}

void Sim::keepOnPlate (Grain& g)
{
    const float qx = g.x - 0.5f, qy = g.y - 0.5f;
    const float r2 = qx * qx + qy * qy;
    if (r2 <= edgeRadiusSquared)
        return;
    const float r = std::sqrt (r2);
    const float nx = qx / r, ny = qy / r;
    g.x = 0.5f + nx * edgeRadius;
    g.y = 0.5f + ny * edgeRadius;
    const float outward = g.vx * nx + g.vy * ny;
    // Only outward speed is mirrored; taking away twice the outward part reverses it and leaves
    // the sideways part alone. A grain already heading inwards keeps its speed.
    if (outward > 0.0f)
    {
        g.vx -= 2.0f * outward * nx;
        g.vy -= 2.0f * outward * ny;
    }
}

void Sim::ageRings()
{
    for (auto& r : rings)
        r.age += tickSeconds;
    rings.erase (std::remove_if (rings.begin(), rings.end(), [] (const Ring& r) { return r.age > ringLifeSeconds; }),
                 rings.end());
}

void Sim::buildField (const std::vector<Vibration>& vibrations)
{
    std::fill (field.begin(), field.end(), 0.0f);
    for (const auto& v : vibrations)
    {
        const float* shape = shapeFor (v.note).data();
        float* f = field.data();
        const float level = v.level;
        for (int c = 0; c < cells; ++c)
            f[c] += level * shape[c];
    }

    // Slopes of |field|: central differences inside, one-sided at the edges.
    float magnitude[cells];
    for (int c = 0; c < cells; ++c)
        magnitude[c] = std::abs (field[(size_t) c]);
    for (int j = 0; j < gridSize; ++j)
    {
        const int jUp = std::min (j + 1, lastCell), jDown = std::max (j - 1, 0);
        // Two cells inside the grid and one at an edge, measured in plate units, so slopes have
        // the same scale everywhere.
        const float spanY = (float) (jUp - jDown) / cellsPerUnit;
        for (int i = 0; i < gridSize; ++i)
        {
            const int iUp = std::min (i + 1, lastCell), iDown = std::max (i - 1, 0);
            const float spanX = (float) (iUp - iDown) / cellsPerUnit;
            const int c = j * gridSize + i;
            gradX[(size_t) c] = (magnitude[j * gridSize + iUp] - magnitude[j * gridSize + iDown]) / spanX;
            gradY[(size_t) c] = (magnitude[jUp * gridSize + i] - magnitude[jDown * gridSize + i]) / spanY;
        }
    }
}

void Sim::tick (const std::vector<Vibration>& vibrations, std::mt19937& rng)
{
    ageRings();
    const float sum = total (vibrations);
    // In a quiet tick the field keeps its old contents; moveGrains does not read it then.
    const bool sounding = sum > stillTotal;
    if (sounding)
        buildField (vibrations);
    moveGrains (sum, sounding, rng);
}

void Sim::moveGrains (float sum, bool sounding, std::mt19937& rng)
{
    // Every normal draw of the tick, taken up front in the order the grains use them:
    // per grain kick x, kick y (only while sounding), then tremble x, tremble y.
    std::normal_distribution<float> normal (0.0f, 1.0f);
    // Must match how far draw advances per grain in the loop below: two for the tremble, and two
    // more for the kick while sounding.
    const size_t drawsPerGrain = sounding ? 4 : 2;
    normals.resize (grains.size() * drawsPerGrain);
    for (auto& n : normals)
        n = normal (rng);

    // The front of a ring is a circle of radius 0.4 x age that widens and fades as it goes.
    ringTerms.clear();
    for (const auto& r : rings)
    {
        const float fade = std::exp (-0.9f * r.age);
        ringTerms.push_back ({ r.cx, r.cy, 0.4f * r.age, 0.05f + 0.018f * r.age,
                               r.strength * fade, -ringPush * r.strength * fade });
    }

    const float level = std::min (sum, 1.0f);
    // The pull home fades as the sound grows and is gone once the levels add up to 1.
    const float home = (1.0f - level) * homePull;
    // Negative, so grains slide down the slopes of |field| and collect where the plate hardly
    // moves.
    const float slope = -slopePush * level;
    const float* draw = normals.data();

    for (auto& g : grains)
    {
        const float px = g.x, py = g.y;
        float fx = 0.0f, fy = 0.0f;

        if (sounding)
        {
            const GridPoint s = gridPointAt (px, py);
            const float a = std::abs (sampleAt (field.data(), s));
            const float kick = (std::min (a, 1.0f) * 0.05f + 0.03f) * level;
            g.vx += kick * draw[0];
            g.vy += kick * draw[1];
            draw += 2;
            fx = slope * sampleAt (gradX.data(), s);
            fy = slope * sampleAt (gradY.data(), s);
        }

        for (const RingTerm& t : ringTerms)
        {
            const float dx = px - t.cx, dy = py - t.cy;
            // The small addition keeps the division by dist below from failing for a grain exactly
            // at the ring's centre.
            const float dist = std::sqrt (dx * dx + dy * dy) + 0.00001f;
            const float u = (dist - t.front) / t.width;
            const float u2 = u * u;
            if (u2 > 110.0f)                                 // exp underflows to exactly 0 in float
                continue;
            const float e = std::exp (-u2);
            // Taking the larger value keeps overlapping rings from adding up their glow.
            if (e > 0.1f)
                g.glow = std::max (g.glow, t.glowScale * e);
            // push is negative, so a grain behind the front (u below 0) is driven outwards and one
            // ahead of it is drawn back: both gather on the front.
            const float k = t.push * u * e / dist;
            fx += dx * k;
            fy += dy * k;
        }

        g.vx = ((g.homeX - px) * home + fx + g.vx) * damping;
        g.vy = ((g.homeY - py) * home + fy + g.vy) * damping;
        g.vx += tremble * draw[0];
        g.vy += tremble * draw[1];
        draw += 2;

        g.x += std::clamp (g.vx * stepScale, -maxStep, maxStep);
        g.y += std::clamp (g.vy * stepScale, -maxStep, maxStep);
        keepOnPlate (g);
        g.glow *= glowDecay;
    }
}

} // namespace veldrin
