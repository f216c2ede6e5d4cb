/*
 * Moves the sand grains of a vibrating plate, one tick at a time, in plate coordinates centred on
 * (0.5, 0.5). A tick first ages the rings and, if the summed level is above stillTotal, adds the
 * notes' cached shapes into one field with the slopes of its magnitude. The grains then take kicks
 * and a push from that field, pushes and glow from the rings, a home spring, damping and tremble.
 * One route hands this work to the sand kernels, while the reference route does it here in
 * separate loops. Grains must be scattered before a tick has anything to move.
 */
#include "sand/Sim.h"
#include "sand/PolarNormals.h"
#include "sand/SandKernels.h"
#include "engine/InstructionSets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if VELDRIN_SSE2
 #include <emmintrin.h>
#endif

namespace veldrin
{

namespace
{
constexpr int cells = Sim::gridSize * Sim::gridSize;
constexpr float pi = 3.14159265358979323846f;

using namespace sand;

/** Where a grain falls on the grid: the lower cell and the fraction towards the next, per axis. */
struct GridPoint
{
    // sampleAt reads cells i + 1 and j + 1 too, so both indices must stay at gridSize - 2 or
    // below.
    int i, j;
    float tx, ty;
};

GridPoint gridPointAt (float x, float y)
{
    // Clamping before the cast keeps a grain on or past the border inside the grid, and makes the
    // cast equal to a floor because the value is not negative.
    const float sx = std::clamp (x * cellsPerUnit, 0.0f, lastCellStart);
    const float sy = std::clamp (y * cellsPerUnit, 0.0f, lastCellStart);
    const int i = (int) sx, j = (int) sy;
    return { i, j, sx - (float) i, sy - (float) j };
}

// The grain-by-grain e^-x, the same operations as the vector forms'.
inline float expOfNegative (float x)
{
    // The cast truncates towards zero, so subtracting a half rounds a negative value to nearest: x
    // = -2 gives about -2.885 - 0.5 = -3.385, hence n = -3.
    const int n = (int) (x * log2e - 0.5f);                 // nearest integer to x / ln 2, for x <= 0
    const float nf = (float) n;
    // ln 2 is held as ln2High - ln2Low, so taking n times ln 2 away in two steps loses less
    // precision than one rounded constant. For x = -2 and n = -3 the remainder is about 0.079.
    const float r = x - nf * ln2High + nf * ln2Low;
    float p = expCoefficients[0];
    for (int c = 1; c < 6; ++c)
        p = p * r + expCoefficients[c];
    // Builds 2^n directly from the exponent bits of a float. It holds only while n is above -127,
    // which is why callers must limit x first.
    const int bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return (p * r * r + r + 1.0f) * scale;
}

/** What one ring does to the grains, grain by grain or four at a time. */
struct RingSweep : RingFront
{
    explicit RingSweep (const Sim::Ring& ring) : RingFront (RingFront::of (ring.cx, ring.cy, ring.age, ring.strength)) {}

    // Adds to fx and fy but takes the larger value for glow, so overlapping rings sum their pushes
    // without summing their light.
    void one (float x, float y, float& fx, float& fy, float& glow) const
    {
        const float dx = x - cx, dy = y - cy;
        // The small addition keeps the division by dist below finite for a grain exactly at the
        // ring's centre.
        const float dist = std::sqrt (dx * dx + dy * dy) + 0.00001f;
        const float u = (dist - front) / width;
        const float u2 = u * u;
        // Beyond farFromFront the ring has no effect, and the cut-off also bounds the argument
        // that expOfNegative gets.
        const float e = u2 < farFromFront ? expOfNegative (-u2) : 0.0f;
        const float lit = e > 0.1f ? glowScale * e : 0.0f;
        glow = glow < lit ? lit : glow;
        // u is signed, so the push reverses across the front and is zero exactly on it. Dividing
        // by dist turns dx and dy into a unit direction.
        const float push = pushScale * u * e / dist;
        fx += dx * push;
        fy += dy * push;
    }

    // Four grains at a time where SSE2 is available, following the operations of one() step by
    // step. A change to either has to be made in both, or grains in the tail would move
    // differently from those in the blocks.
    void all (const float* xs, const float* ys, float* fxs, float* fys, float* glows, size_t count) const
    {
        size_t k = 0;
       #if VELDRIN_SSE2
        const __m128 vcx = _mm_set1_ps (cx), vcy = _mm_set1_ps (cy), vFront = _mm_set1_ps (front),
                     vWidth = _mm_set1_ps (width), vGlowScale = _mm_set1_ps (glowScale),
                     vPushScale = _mm_set1_ps (pushScale), vEpsilon = _mm_set1_ps (0.00001f),
                     vFar = _mm_set1_ps (farFromFront), vLit = _mm_set1_ps (0.1f), vZero = _mm_setzero_ps(),
                     vLog2e = _mm_set1_ps (log2e), vHalf = _mm_set1_ps (0.5f), vOne = _mm_set1_ps (1.0f),
                     vLn2High = _mm_set1_ps (ln2High), vLn2Low = _mm_set1_ps (ln2Low);
        const __m128i vBias = _mm_set1_epi32 (127);
        for (; k + 4 <= count; k += 4)
        {
            const __m128 dx = _mm_sub_ps (_mm_loadu_ps (xs + k), vcx);
            const __m128 dy = _mm_sub_ps (_mm_loadu_ps (ys + k), vcy);
            const __m128 dist = _mm_add_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (dx, dx), _mm_mul_ps (dy, dy))), vEpsilon);
            const __m128 u = _mm_div_ps (_mm_sub_ps (dist, vFront), vWidth);
            const __m128 u2 = _mm_mul_ps (u, u);
            const __m128 near = _mm_cmplt_ps (u2, vFar);
            // The lanes cannot branch separately, so distant ones are computed with a capped
            // argument that keeps the exponent bits valid. The near mask then zeroes their result.
            const __m128 x = _mm_sub_ps (vZero, _mm_min_ps (u2, vFar));

            const __m128i n = _mm_cvttps_epi32 (_mm_sub_ps (_mm_mul_ps (x, vLog2e), vHalf));
            const __m128 nf = _mm_cvtepi32_ps (n);
            const __m128 r = _mm_add_ps (_mm_sub_ps (x, _mm_mul_ps (nf, vLn2High)), _mm_mul_ps (nf, vLn2Low));
            __m128 p = _mm_set1_ps (expCoefficients[0]);
            for (int c = 1; c < 6; ++c)
                p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (expCoefficients[c]));
            const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, vBias), 23));
            const __m128 poly = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), vOne);
            const __m128 e = _mm_and_ps (_mm_mul_ps (poly, scale), near);

            const __m128 lit = _mm_and_ps (_mm_mul_ps (vGlowScale, e), _mm_cmpgt_ps (e, vLit));
            _mm_storeu_ps (glows + k, _mm_max_ps (_mm_loadu_ps (glows + k), lit));
            const __m128 push = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (vPushScale, u), e), dist);
            _mm_storeu_ps (fxs + k, _mm_add_ps (_mm_loadu_ps (fxs + k), _mm_mul_ps (dx, push)));
            _mm_storeu_ps (fys + k, _mm_add_ps (_mm_loadu_ps (fys + k), _mm_mul_ps (dy, push)));
        }
       #endif
        // Takes the last count % 4 grains, or the whole range without SSE2: with 10 grains, two
        // blocks cover 8 and this loop does 2.
        for (; k < count; ++k)
            one (xs[k], ys[k], fxs[k], fys[k], glows[k]);
    }
};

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
    // addRing keeps the count at maxRings or less, so the vector need not grow when a note
    // arrives.
    rings.reserve ((size_t) maxRings + 1);
}

void Sim::scatter (std::mt19937& rng) { scatterWith (rng); }
void Sim::scatter (MersenneTwister& rng) { scatterWith (rng); }

template <class Generator>
void Sim::scatterWith (Generator& rng)
{
    grains.clear();
    grains.reserve ((size_t) numGrains);
    while ((int) grains.size() < numGrains)
    {
        float x, y;
        // Rejects points outside the circle of radius 0.5, which spreads the grains evenly over
        // the disc but makes the number of random draws vary.
        do
        {
            x = uniform (rng);
            y = uniform (rng);
        } while ((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) > 0.25f);
        // The starting point is stored a second time as the grain's home, which the spring pulls
        // towards when the plate quietens.
        grains.push_back ({ x, y, 0.0f, 0.0f, 0.0f, x, y });
    }
}

// Replaces the contents of out. Slots with a negative note or a level of 0.004 or less are
// skipped, and levels are raised and capped: 0.5 becomes 0.8, 0.7 becomes 1. A note held in two
// slots gives two entries, which buildField adds together.
void Sim::gatherVibrations (const int* notes, const float* levels, int numSlots, std::vector<Vibration>& out)
{
    out.clear();
    for (int s = 0; s < numSlots; ++s)
        if (notes[s] >= 0 && levels[s] > 0.004f)
            out.push_back ({ notes[s], std::min (levels[s] * 1.6f, 1.0f) });
}

// The sum is not capped and passes 1 with several loud notes, so the movers limit it themselves.
float Sim::total (const std::vector<Vibration>& vibrations)
{
    float sum = 0.0f;
    for (const auto& v : vibrations)
        sum += v.level;
    return sum;
}

// The low byte is the note and the next one the velocity. Pitch class and octave set the angle,
// and the position in fifths sets a radius from 0.06 to 0.28, so neighbouring notes start well
// apart: note 60 has radius 0.06, note 61 has fifths 7 and radius 0.2.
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
    // Rings are kept oldest first, so a full list drops its front entry.
    if ((int) rings.size() >= maxRings)
        rings.erase (rings.begin());
    rings.push_back (ringFor (packedEvent));
}

// Higher octaves get higher mode numbers, and the two always differ. Note 60 has base 2 and gives
// 4 and 5; note 61 would give 5 and 5, so n becomes 6. Notes must not be negative, or the
// remainders would be too.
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
        // The inverse of the scaling in gridPointAt, so a grain samples the shape at its own
        // position.
        const float u = (float) k / cellsPerUnit;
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

// Computes a note's shape on first use and keeps it, so later ticks skip the cosines.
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

// Puts a grain that passed the edge back on it along its radius and mirrors the outward part of
// its velocity: an outward 0.3 becomes -0.3, while the sideways part is kept.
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
    // An inward velocity is left alone, since mirroring it would send the grain out again.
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
    // remove_if preserves the order of the survivors, which addRing relies on to find the oldest.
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
    // The slope is taken of the magnitude, so that a push down it leads to the still lines, where
    // the field is zero, from either side.
    for (int c = 0; c < cells; ++c)
        magnitude[c] = std::abs (field[(size_t) c]);
    for (int j = 0; j < gridSize; ++j)
    {
        const int jUp = std::min (j + 1, lastCell), jDown = std::max (j - 1, 0);
        // Two cells apart inside and one at the border, so the division yields a true slope in
        // both cases.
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

// Below the threshold the old field stays in place, so callers must use the same test against
// stillTotal before reading it.
float Sim::startTick (const std::vector<Vibration>& vibrations)
{
    ageRings();
    const float sum = total (vibrations);
    if (sum > stillTotal)
        buildField (vibrations);
    return sum;
}

void Sim::tick (const std::vector<Vibration>& vibrations, MersenneTwister& rng)
{
    const float sum = startTick (vibrations);
    moveGrains (sum, sum > stillTotal, rng);
}

void Sim::tick (const std::vector<Vibration>& vibrations, std::mt19937& rng)
{
    const float sum = startTick (vibrations);
    moveGrains (sum, sum > stillTotal, rng);
}

void Sim::tickReference (const std::vector<Vibration>& vibrations, std::mt19937& rng)
{
    const float sum = startTick (vibrations);
    moveGrainsReference (sum, sum > stillTotal, rng);
}

template <class Generator>
void Sim::moveGrains (float sum, bool sounding, Generator& rng)
{
    // The draws one array per use, padded to whole lane blocks with zeros.
    const size_t count = grains.size();
    // Rounds up to whole blocks: 10 grains with a block of 8 would give 16 rows.
    const size_t rows = (count + sand::laneBlock - 1) / sand::laneBlock * sand::laneBlock;
    draws.resize (rows * 4);
    float *const kickXs = draws.data(), *const kickYs = kickXs + rows;
    float *const trembleXs = kickYs + rows, *const trembleYs = trembleXs + rows;
    // resize keeps earlier contents, so the padding has to be cleared on each tick.
    for (float* column : { kickXs, kickYs, trembleXs, trembleYs })
        std::fill (column + count, column + rows, 0.0f);

    // Per grain kick x, kick y (only while sounding), then tremble x, tremble y: pairs of normals.
    const NormalPairColumns pairs { { sounding ? kickXs : trembleXs, trembleXs },
                                    { sounding ? kickYs : trembleYs, trembleYs },
                                    sounding ? 2 : 1 };
    // Draws two pairs a grain while sounding and one otherwise, the same number of normals as
    // moveGrainsReference takes.
    PolarNormals::drawPairs (rng, count * (size_t) pairs.columns, pairs);

    fronts.clear();
    for (const auto& r : rings)
        fronts.push_back (RingFront::of (r.cx, r.cy, r.age, r.strength));

    if (sounding)
    {
        // Packs the field and its two slopes together per cell, so one lookup finds them side by
        // side. This must follow buildField.
        fieldCells.resize ((size_t) cells * sand::floatsPerCell);
        sand::interleaveCells (field.data(), gradX.data(), gradY.data(), fieldCells.data());
    }
    const sand::PassSettings settings { sounding, std::min (sum, 1.0f), fieldCells.data(), fronts.data(), fronts.size() };
    sand::passGrains (settings, grains.data(), { kickXs, kickYs, trembleXs, trembleYs }, count);
}

void Sim::moveGrainsReference (float sum, bool sounding, std::mt19937& rng)
{
    // Every normal draw of the tick, taken up front in the order the grains use them:
    // per grain kick x, kick y (only while sounding), then tremble x, tremble y.
    std::normal_distribution<float> normal (0.0f, 1.0f);
    const size_t count = grains.size();
    normals.resize (count * (sounding ? 4u : 2u));
    for (auto& n : normals)
        n = normal (rng);

    // One buffer split into five columns of count floats: positions, forces and glow.
    scratch.resize (count * 5);
    float* const xs = scratch.data();
    float* const ys = xs + count;
    float* const fxs = ys + count;
    float* const fys = fxs + count;
    float* const glows = fys + count;
    const float level = std::min (sum, 1.0f);
    const size_t drawsPerGrain = sounding ? 4 : 2;
    const float* const kicks = normals.data();                  // per grain: x, y, then its trembles
    // The draws are interleaved, so grain k's trembles start at 4k + 2 while sounding and at 2k
    // otherwise.
    const float* const trembles = normals.data() + (sounding ? 2 : 0);

    // Kicks and the push down the slope of the vibration, grain by grain.
    const float slope = -slopePush * level;
    for (size_t k = 0; k < count; ++k)
    {
        Grain& g = grains[k];
        xs[k] = g.x;
        ys[k] = g.y;
        fxs[k] = fys[k] = 0.0f;
        glows[k] = g.glow;
        if (sounding)
        {
            const GridPoint p = gridPointAt (g.x, g.y);
            // The signed field is interpolated before taking the magnitude. Midway between 0.4 and
            // -0.4 this gives 0, where interpolated magnitudes would give 0.4 and hide the still
            // line.
            const float a = std::abs (sampleAt (field.data(), p));
            // Even on a still line a grain is kicked a little: at full level the factor runs from
            // 0.03 to 0.08.
            const float kick = (std::min (a, 1.0f) * 0.05f + 0.03f) * level;
            g.vx += kick * kicks[k * drawsPerGrain];
            g.vy += kick * kicks[k * drawsPerGrain + 1];
            fxs[k] = slope * sampleAt (gradX.data(), p);
            fys[k] = slope * sampleAt (gradY.data(), p);
        }
    }

    // Rings, oldest first: each sweeps over all grains at once.
    for (const auto& r : rings)
        RingSweep (r).all (xs, ys, fxs, fys, glows, count);

    // Home spring, damping, tremble, move, edge.
    const float home = (1.0f - level) * homePull;
    for (size_t k = 0; k < count; ++k)
    {
        Grain& g = grains[k];
        // Forces are damped together with the old velocity, but the tremble comes afterwards and
        // enters this tick's step at full size, in silence too.
        g.vx = ((g.homeX - xs[k]) * home + fxs[k] + g.vx) * damping;
        g.vy = ((g.homeY - ys[k]) * home + fys[k] + g.vy) * damping;
        g.vx += tremble * trembles[k * drawsPerGrain];
        g.vy += tremble * trembles[k * drawsPerGrain + 1];

        // Limits the step on each axis without changing the stored velocity, so a fast grain
        // cannot jump far in one tick.
        g.x += std::clamp (g.vx * stepScale, -maxStep, maxStep);
        g.y += std::clamp (g.vy * stepScale, -maxStep, maxStep);
        keepOnPlate (g);
        // Decay follows the rings' maximum, so a grain fades gradually once the front has passed.
        g.glow = glows[k] * glowDecay;
    }
}

} // namespace veldrin
