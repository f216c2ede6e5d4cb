/*
 * Runs a tick's pass over the sand grains in SIMD lanes, with one included pass source compiled
 * once per instruction set. The namespaces baseline, avx2 and avx512 define the same vocabulary
 * (lane arithmetic, masks, field sampling, grain load and store) under the same names, and the
 * include closing each namespace builds its passGrains from it. The form is picked at load, and
 * the public passGrains forwards to it. While sounding, the pass reads cells laid out by
 * interleaveCells, so those must be filled first. An operation changed in one namespace must still
 * give the same bits as its counterparts.
 */
#include "sand/SandKernels.h"
#include "engine/InstructionSets.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

// Where the toolchain can build them, the pass gets AVX2 and AVX-512 forms, one chosen once when the
// library loads. No form may fuse a multiply and an add (its rounding differs from the two steps'):
// the AVX2 form is built for "avx2", which does not include FMA, and the AVX-512 form, whose
// instruction set does, without contraction.
#if VELDRIN_WIDE_KERNELS
 #include <immintrin.h>
#endif

namespace veldrin::sand
{

/** The field and its slopes at a grain, interpolated over the four cells about it: the same
    steps as for each grid alone, in three lanes at once. */
inline __m128 sampleCells (const float* cells, int32_t cell, float tx, float ty)
{
    // The cell needs a neighbour to its right and one below. With column and row at most 94, the
    // furthest cell read is 94 * 96 + 94 + 97 = 9215, the last of the 96 x 96 grid.
    const float* at = cells + (size_t) cell * floatsPerCell;
    constexpr size_t below = gridSize * floatsPerCell;
    const __m128 r0 = _mm_loadu_ps (at), r1 = _mm_loadu_ps (at + floatsPerCell);
    const __m128 r96 = _mm_loadu_ps (at + below), r97 = _mm_loadu_ps (at + below + floatsPerCell);
    const __m128 across = _mm_set1_ps (tx), down = _mm_set1_ps (ty);
    // Interpolates along the row first, then between rows. The forms share this function and this
    // order of subtract, multiply and add, because another arrangement of the same formula would
    // round differently.
    const __m128 top = _mm_add_ps (r0, _mm_mul_ps (_mm_sub_ps (r1, r0), across));
    const __m128 bottom = _mm_add_ps (r96, _mm_mul_ps (_mm_sub_ps (r97, r96), across));
    return _mm_add_ps (top, _mm_mul_ps (_mm_sub_ps (bottom, top), down));
}

namespace baseline
{
using V = __m128;
using VI = __m128i;
// Grains per register. The widths 4, 8 and 16 all divide laneBlock (32), so draw arrays padded to
// that block can be read in whole registers.
constexpr size_t width = 4;

// One register per quantity, with lane k of each belonging to the same grain. The home position is
// only an input here: storeGrains below leaves it out.
struct GrainLanes { V x, y, vx, vy, glow, homeX, homeY; };

inline V splat (float a) { return _mm_set1_ps (a); }
inline V zero() { return _mm_setzero_ps(); }
inline V load (const float* p) { return _mm_loadu_ps (p); }
inline void store (float* p, V a) { _mm_storeu_ps (p, a); }
inline V minOf (V a, V b) { return _mm_min_ps (a, b); }
inline V maxOf (V a, V b) { return _mm_max_ps (a, b); }
inline V root (V a) { return _mm_sqrt_ps (a); }
// -0.0f has just the sign bit set, so and-not clears the sign and keeps the rest of the value.
inline V absOf (V a) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
inline V above (V a, V b) { return _mm_cmpgt_ps (a, b); }
// Differs from above() only for NaN: a comparison with NaN is true here and false there. The wider
// forms choose their comparison predicates to keep that difference.
inline V notAtMost (V a, V b) { return _mm_cmpnle_ps (a, b); }
inline V both (V a, V mask) { return _mm_and_ps (a, mask); }
// SSE2 has no blend instruction, so the choice is made bit by bit. Mask lanes must be all ones or
// all zeros; anything between would mix the bits of the two values.
inline V select (V mask, V ifSet, V ifClear) { return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear)); }
inline bool anySet (V mask) { return _mm_movemask_ps (mask) != 0; }
// Rounds towards zero, which equals floor only for values that are not negative.
inline VI truncated (V a) { return _mm_cvttps_epi32 (a); }
inline V toFloat (VI a) { return _mm_cvtepi32_ps (a); }
// SSE2 lacks a 32-bit low multiply, so j * 96 is built as j * 64 + j * 32. For j = 2 and i = 5
// that is 128 + 64 + 5 = 197. The shifts are tied to gridSize being 96 and must change with it.
inline VI cellOf (VI i, VI j) { return _mm_add_epi32 (_mm_add_epi32 (_mm_slli_epi32 (j, 6), _mm_slli_epi32 (j, 5)), i); }
// Builds 2^n by writing the biased exponent straight into the float's bits: n = -3 gives 124 <<
// 23, which reads as 0.125. This holds for n from -126 to 127; n = -127 gives zero.
inline V exponentScale (VI n) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)); }

struct Samples { V field, gradX, gradY; };

// Each lane may point at a different cell, so indices and fractions are spilled to aligned arrays
// and the grains are sampled one by one.
inline Samples sample (const float* cells, VI cell, V tx, V ty)
{
    alignas (16) int32_t c[4];
    alignas (16) float x[4], y[4];
    _mm_store_si128 ((__m128i*) c, cell);
    _mm_store_ps (x, tx);
    _mm_store_ps (y, ty);
    __m128 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = sampleCells (cells, c[i], x[i], y[i]);
    // Turns four rows of (field, slope x, slope y, 0), one per grain, into one register per
    // quantity. The fourth holds the padding zeros and is dropped.
    _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
    return { r[0], r[1], r[2] };
}

// The setr order puts g[0] in lane 0, matching the order in which storeGrains writes the lanes
// back.
#define VELDRIN_FIELD(name) _mm_setr_ps (g[0].name, g[1].name, g[2].name, g[3].name)
inline GrainLanes loadGrains (const Sim::Grain* g)
{
    return { VELDRIN_FIELD (x), VELDRIN_FIELD (y), VELDRIN_FIELD (vx), VELDRIN_FIELD (vy), VELDRIN_FIELD (glow),
             VELDRIN_FIELD (homeX), VELDRIN_FIELD (homeY) };
}
#undef VELDRIN_FIELD

inline void storeGrains (Sim::Grain* g, const GrainLanes& lanes)
{
    alignas (16) float x[4], y[4], vx[4], vy[4], glow[4];
    store (x, lanes.x);
    store (y, lanes.y);
    store (vx, lanes.vx);
    store (vy, lanes.vy);
    store (glow, lanes.glow);
    for (int i = 0; i < 4; ++i)
    {
        g[i].x = x[i];
        g[i].y = y[i];
        g[i].vx = vx[i];
        g[i].vy = vy[i];
        g[i].glow = glow[i];
    }
}

#include "sand/SandGrainPass.inl"
} // namespace baseline

#if VELDRIN_WIDE_KERNELS
#pragma GCC push_options
#pragma GCC target ("avx2")
namespace avx2
{
using V = __m256;
using VI = __m256i;
constexpr size_t width = 8;

struct GrainLanes { V x, y, vx, vy, glow, homeX, homeY; };

inline V splat (float a) { return _mm256_set1_ps (a); }
inline V zero() { return _mm256_setzero_ps(); }
inline V load (const float* p) { return _mm256_loadu_ps (p); }
inline void store (float* p, V a) { _mm256_storeu_ps (p, a); }
inline V minOf (V a, V b) { return _mm256_min_ps (a, b); }
inline V maxOf (V a, V b) { return _mm256_max_ps (a, b); }
inline V root (V a) { return _mm256_sqrt_ps (a); }
inline V absOf (V a) { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
inline V above (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
// The unordered predicate makes NaN compare true, as _mm_cmpnle_ps does in the baseline form.
inline V notAtMost (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_NLE_UQ); }
inline V both (V a, V mask) { return _mm256_and_ps (a, mask); }
// blendv looks only at each lane's sign bit, which the comparison masks have set or clear along
// with all the others. Its arguments run the other way round: the value for a clear mask comes
// first.
inline V select (V mask, V ifSet, V ifClear) { return _mm256_blendv_ps (ifClear, ifSet, mask); }
inline bool anySet (V mask) { return _mm256_movemask_ps (mask) != 0; }
inline VI truncated (V a) { return _mm256_cvttps_epi32 (a); }
inline V toFloat (VI a) { return _mm256_cvtepi32_ps (a); }
inline VI cellOf (VI i, VI j) { return _mm256_add_epi32 (_mm256_mullo_epi32 (j, _mm256_set1_epi32 (gridSize)), i); }
inline V exponentScale (VI n) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23)); }
struct Samples { V field, gradX, gradY; };

inline Samples sample (const float* cells, VI cell, V tx, V ty)
{
    alignas (32) int32_t c[8];
    alignas (32) float x[8], y[8];
    _mm256_store_si256 ((__m256i*) c, cell);
    _mm256_store_ps (x, tx);
    _mm256_store_ps (y, ty);
    // Grains i and i + 4 side by side, then each half transposed on its own.
    V r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = _mm256_set_m128 (sampleCells (cells, c[i + 4], x[i + 4], y[i + 4]), sampleCells (cells, c[i], x[i], y[i]));
    // These shuffles work within each 128-bit half, so lanes come out in grain order 0 to 3 and 4
    // to 7. The unpack pairs grains 0 and 1, and 2 and 3; then 0x44 joins the low pairs into four
    // field values, and 0xee the high pairs into four x slopes.
    const V t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const V t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    return { _mm256_shuffle_ps (t0, t2, 0x44), _mm256_shuffle_ps (t0, t2, 0xee), _mm256_shuffle_ps (t1, t3, 0x44) };
}

/** Rows of eight to columns of eight and back: the same shuffle both ways. */
inline void transpose (V (&r)[8])
{
    const V t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const V t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const V t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const V t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    // Up to here each 128-bit half is transposed on its own, giving runs of four values from rows
    // 0 to 3 (u0 to u3) and from rows 4 to 7 (u4 to u7).
    const V u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const V u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const V u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const V u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    // 0x20 joins the low halves of two registers, which hold columns 0 to 3; 0x31 below joins the
    // high halves, which hold columns 4 to 7.
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

// A grain is seven floats: each is read and written through a mask of seven lanes.
static_assert (sizeof (Sim::Grain) == 7 * sizeof (float));
// The eighth lane falls on the next grain's first float, or past the array after the last grain.
// Masked off, it loads as zero and is left alone on a store.
inline VI sevenLanes() { return _mm256_setr_epi32 (-1, -1, -1, -1, -1, -1, -1, 0); }

// The transposed columns are taken by position, so Grain must start with x and keep its floats in
// the order listed in GrainLanes. The assertion above checks the size, not the order.
inline GrainLanes loadGrains (const Sim::Grain* g)
{
    V r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_maskload_ps (&g[i].x, sevenLanes());
    transpose (r);
    return { r[0], r[1], r[2], r[3], r[4], r[5], r[6] };
}

// Unlike the baseline form this writes the home position too, so those two lanes must still hold
// what loadGrains read. The zero row just fills the transpose and is masked off.
inline void storeGrains (Sim::Grain* g, const GrainLanes& lanes)
{
    V r[8] { lanes.x, lanes.y, lanes.vx, lanes.vy, lanes.glow, lanes.homeX, lanes.homeY, zero() };
    transpose (r);
    for (int i = 0; i < 8; ++i)
        _mm256_maskstore_ps (&g[i].x, sevenLanes(), r[i]);
}

#include "sand/SandGrainPass.inl"
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("avx512f")
#pragma GCC optimize ("fp-contract=off")                   // AVX-512F brings FMA with it
namespace avx512
{
using V = __m512;
using VI = __m512i;
constexpr size_t width = 16;

struct GrainLanes { V x, y, vx, vy, glow, homeX, homeY; };

inline V splat (float a) { return _mm512_set1_ps (a); }
inline V zero() { return _mm512_setzero_ps(); }
inline V load (const float* p) { return _mm512_loadu_ps (p); }
inline void store (float* p, V a) { _mm512_storeu_ps (p, a); }
// Here and below, the all-lanes masked forms of intrinsics: the plain ones pass an undefined
// vector that GCC 12 warns of.
constexpr __mmask16 allLanes = 0xffff;
inline V minOf (V a, V b) { return _mm512_mask_min_ps (a, allLanes, a, b); }
inline V maxOf (V a, V b) { return _mm512_mask_max_ps (a, allLanes, a, b); }
inline V root (V a) { return _mm512_sqrt_ps (a); }
// The bitwise AND goes through integers because the float version of it needs AVX-512DQ, while
// this section is built for AVX-512F alone.
inline V bitsAnd (V a, VI b) { return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (a), b)); }
inline V absOf (V a) { return bitsAnd (a, _mm512_set1_epi32 (0x7fffffff)); }

// Masks are kept as lanes of all ones or all zeros, as in the narrower forms.
inline V lanesOf (__mmask16 k) { return _mm512_castsi512_ps (_mm512_maskz_set1_epi32 (k, -1)); }
// A lane counts as set if any of its bits is set, so it reads back exactly what lanesOf wrote.
inline __mmask16 maskOf (V lanes) { const VI bits = _mm512_castps_si512 (lanes); return _mm512_test_epi32_mask (bits, bits); }
inline V above (V a, V b) { return lanesOf (_mm512_cmp_ps_mask (a, b, _CMP_GT_OQ)); }
inline V notAtMost (V a, V b) { return lanesOf (_mm512_cmp_ps_mask (a, b, _CMP_NLE_UQ)); }
inline V both (V a, V mask) { return bitsAnd (a, _mm512_castps_si512 (mask)); }
// Where a mask bit is set the blend takes its last argument, hence ifClear before ifSet.
inline V select (V mask, V ifSet, V ifClear) { return _mm512_mask_blend_ps (maskOf (mask), ifClear, ifSet); }
inline bool anySet (V mask) { return maskOf (mask) != 0; }
inline VI truncated (V a) { return _mm512_cvttps_epi32 (a); }
inline V toFloat (VI a) { return _mm512_cvtepi32_ps (a); }
inline VI cellOf (VI i, VI j) { return _mm512_add_epi32 (_mm512_mullo_epi32 (j, _mm512_set1_epi32 (gridSize)), i); }
inline V exponentScale (VI n) { return _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_add_epi32 (n, _mm512_set1_epi32 (127)), 23)); }

struct Samples { V field, gradX, gradY; };

inline Samples sample (const float* cells, VI cell, V tx, V ty)
{
    alignas (64) int32_t c[16];
    alignas (64) float x[16], y[16];
    _mm512_store_si512 (c, cell);
    _mm512_store_ps (x, tx);
    _mm512_store_ps (y, ty);
    // Grains i, i + 4, i + 8 and i + 12 side by side, then each quarter transposed on its own.
    auto at = [&] (int i) { return sampleCells (cells, c[i], x[i], y[i]); };
    V r[4];
    // The cast leaves the upper three quarters undefined; the three inserts fill every one of them
    // before the register is used.
    for (int i = 0; i < 4; ++i)
        r[i] = _mm512_insertf32x4 (_mm512_insertf32x4 (_mm512_insertf32x4 (_mm512_castps128_ps512 (at (i)), at (i + 4), 1), at (i + 8), 2), at (i + 12), 3);
    // The same steps as in the AVX2 form, now within each 128-bit quarter, so the lanes again end
    // up in grain order 0 to 15.
    const V t0 = _mm512_unpacklo_ps (r[0], r[1]), t1 = _mm512_unpackhi_ps (r[0], r[1]);
    const V t2 = _mm512_unpacklo_ps (r[2], r[3]), t3 = _mm512_unpackhi_ps (r[2], r[3]);
    return { _mm512_shuffle_ps (t0, t2, 0x44), _mm512_shuffle_ps (t0, t2, 0xee), _mm512_shuffle_ps (t1, t3, 0x44) };
}

// Joins the halves as doubles because the insert of eight floats needs AVX-512DQ. The casts change
// the type and not the bits.
inline V joined (__m256 low, __m256 high)
{
    const __m512d none = _mm512_setzero_pd();
    const __m512d lowOnly = _mm512_mask_insertf64x4 (none, 0xff, none, _mm256_castps_pd (low), 0);
    return _mm512_castpd_ps (_mm512_mask_insertf64x4 (lowOnly, 0xff, lowOnly, _mm256_castps_pd (high), 1));
}
// The half is a template argument because the extract instruction takes its index as a
// compile-time constant.
template <int half>
inline __m256 halfOf (V a) { return _mm256_castpd_ps (_mm512_mask_extractf64x4_pd (_mm256_setzero_pd(), 0xf, _mm512_castps_pd (a), half)); }
inline __m256 lowHalf (V a) { return halfOf<0> (a); }
inline __m256 highHalf (V a) { return halfOf<1> (a); }

// Sixteen grains as two runs of eight through the AVX2 form's transposes.
inline GrainLanes loadGrains (const Sim::Grain* g)
{
    // Grain 11, for example, is lane 3 of b and so lane 11 once joined. storeGrains splits the
    // registers at the same place.
    const avx2::GrainLanes a = avx2::loadGrains (g), b = avx2::loadGrains (g + 8);
    return { joined (a.x, b.x), joined (a.y, b.y), joined (a.vx, b.vx), joined (a.vy, b.vy), joined (a.glow, b.glow),
             joined (a.homeX, b.homeX), joined (a.homeY, b.homeY) };
}

inline void storeGrains (Sim::Grain* g, const GrainLanes& l)
{
    avx2::storeGrains (g, { lowHalf (l.x), lowHalf (l.y), lowHalf (l.vx), lowHalf (l.vy), lowHalf (l.glow),
                            lowHalf (l.homeX), lowHalf (l.homeY) });
    avx2::storeGrains (g + 8, { highHalf (l.x), highHalf (l.y), highHalf (l.vx), highHalf (l.vy), highHalf (l.glow),
                                highHalf (l.homeX), highHalf (l.homeY) });
}

#include "sand/SandGrainPass.inl"
} // namespace avx512
#pragma GCC pop_options
#endif

namespace
{
constexpr SandKernelForm baselineForm { "baseline", baseline::passGrains };
#if VELDRIN_WIDE_KERNELS
constexpr SandKernelForm avx2Form { "avx2", avx2::passGrains };
constexpr SandKernelForm avx512Form { "avx512", avx512::passGrains };
#endif

#if VELDRIN_WIDE_KERNELS
// Narrowest first: the header gives the choice to the last form that runs, so the order of this
// list decides which one is preferred.
constexpr KernelForms<SandKernelForm> forms { &baselineForm, &avx2Form, &avx512Form };
#else
constexpr KernelForms<SandKernelForm> forms { &baselineForm };
#endif

// Chosen once, when the library loads.
const SandKernelForm* const formInUse = &forms.chosen();
} // namespace

std::vector<const SandKernelForm*> runnableSandKernelForms() { return forms.runnable(); }

// Meaningful once this library's static initialisers have run, since formInUse is set by one of
// them.
const SandKernelForm& sandKernelFormInUse() { return *formInUse; }

// The output must hold 96 * 96 * 4 = 36864 floats. Cell 97 (row 1, column 1), for instance, fills
// floats 388 to 391, where sampleCells looks for it.
void interleaveCells (const float* field, const float* gradX, const float* gradY, float* cells)
{
    for (int c = 0; c < gridSize * gridSize; ++c, cells += floatsPerCell)
    {
        cells[0] = field[c];
        cells[1] = gradX[c];
        cells[2] = gradY[c];
        // sampleCells loads and interpolates this fourth float with the rest, so it is given a
        // defined value although the result is dropped.
        cells[3] = 0.0f;
    }
}

void passGrains (const PassSettings& settings, Sim::Grain* grains, const GrainDraws& draws, size_t count)
{
    // The indirect call happens once for the whole run of grains, so its cost does not grow with
    // their number.
    formInUse->passGrains (settings, grains, draws, count);
}

} // namespace veldrin::sand
