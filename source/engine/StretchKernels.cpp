/*
 * Does the array arithmetic behind one stretched frame: blending magnitude snapshots, finding loud
 * bins, reading a spectrum at another step, summing energy, giving bins random phases and adding
 * the frame into a voice's rings. Five of the kernels are called through a table of function
 * pointers, picked at load time between a baseline form and, where it can be built, an AVX2 form;
 * the scan for loud bins has a single form. The loops named Reference do the work one element at a
 * time. Apart from that pointer nothing is kept between calls: the random generator's state
 * belongs to the caller, who gets it back advanced.
 */
#include "engine/StretchKernels.h"
#include "engine/InstructionSets.h"
#include "engine/Xorshift.h"

#include <algorithm>
#include <cmath>
#if VELDRIN_SSE2
 #include <emmintrin.h>
#endif

// Where the toolchain can build them, the kernels below get a second, AVX2 form, chosen once when
// the library loads (the same arithmetic lane for lane: results do not depend on it). Chosen by a
// plain function pointer, not by the loader's resolvers (ifunc), which run before a sanitizer's
// runtime is set up.
#if VELDRIN_WIDE_KERNELS
 #include <immintrin.h>
#endif

namespace veldrin::stretchKernels
{

namespace
{
// Inlined, so that it is compiled into each form.
[[gnu::always_inline]] inline double sumOfSquaresInLanes (const float* x, int n)
{
    // Eight separate float sums fix which elements are added together and in what order, so a
    // vector register can stand in for the array without changing any rounding.
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] += x[i + k] * x[i + k];
    // The lanes are joined in double, from 0 to 7; another order could round differently.
    double sum = 0.0;
    for (float lane : lanes)
        sum += lane;
    // The last n % 8 elements go straight into the double sum. For 8193 bins that is 1024 blocks
    // of eight and then x[8192] alone.
    for (; i < n; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

double sumOfSquaresBaseline (const float* x, int n) { return sumOfSquaresInLanes (x, n); }
} // namespace

double sumOfSquaresReference (const float* x, int n)
{
    // Squares and adds in double throughout, so its last digits can differ from those of the float
    // lanes above.
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

namespace
{
// Inlined, so that it is compiled into each form of blendSnapshots.
template <bool withB>
[[gnu::always_inline]] inline BlendResult blendInto (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    // Each lane keeps its own maximum and energy. The maxima start at zero, so an input without
    // positive values reports 0 as its largest.
    float largest[8], energy[8];
    for (int k = 0; k < 8; ++k)
        largest[k] = energy[k] = 0.0f;
    // Handles one element and books it under the given lane. With t = 0.25, a0 = 2 and a1 = 4 give
    // 2.5; if the B pair then blends to 3, with pureGain 2 and purity 0.5, the result is 2.5 * 0.5
    // + 3 * 2 * 0.5 = 4.25.
    auto at = [&] (int i, int lane) {
        float v = s.a0[i] * (1.0f - t) + s.a1[i] * t;
        if constexpr (withB)
            v = v * (1.0f - purity) + (s.b0[i] * (1.0f - t) + s.b1[i] * t) * pureGain * purity;
        // Two copies are written because StretchFrame::render lowers the floor copy around the
        // peaks while it still needs the untouched magnitudes to move those peaks.
        m[i] = floorCopy[i] = v;
        largest[lane] = largest[lane] < v ? v : largest[lane];
        energy[lane] += v * v;
    };
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
            at (j + k, k);
    // Leftovers all count towards lane 0. The AVX2 form does the same, which keeps the two
    // energies equal to the last bit.
    for (; j < n; ++j)
        at (j, 0);
    BlendResult result { 0.0f, 0.0 };
    for (int k = 0; k < 8; ++k)
    {
        // The float lanes meet here in a fixed order, with the energy widened to double before it
        // is added.
        result.largest = std::max (result.largest, largest[k]);
        result.energy += energy[k];
    }
    return result;
}
} // namespace

#if VELDRIN_WIDE_KERNELS
namespace
{
/** `blendInto`'s eight lanes as one 256-bit vector: the same products and sums in the same order,
    lane for lane, so the same floats (the compiler leaves the scalar lanes unvectorised, as the
    arrays might overlap). */
template <bool withB>
__attribute__ ((target ("avx2"))) BlendResult blendIntoAvx2 (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    // 1 - t and 1 - purity are worked out once, in float, giving the same values as the scalar
    // expression computes for each element.
    const __m256 keep = _mm256_set1_ps (1.0f - t), take = _mm256_set1_ps (t);
    const __m256 impure = _mm256_set1_ps (1.0f - purity), pure = _mm256_set1_ps (purity), gain = _mm256_set1_ps (pureGain);
    __m256 largest = _mm256_setzero_ps(), energy = _mm256_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        __m256 v = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (s.a0 + j), keep), _mm256_mul_ps (_mm256_loadu_ps (s.a1 + j), take));
        if constexpr (withB)
        {
            const __m256 b = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (s.b0 + j), keep), _mm256_mul_ps (_mm256_loadu_ps (s.b1 + j), take));
            // The gain multiplies b before the purity does, following the left-to-right order of
            // the scalar line. Float products are not associative, so regrouping them could change
            // the last bit.
            v = _mm256_add_ps (_mm256_mul_ps (v, impure), _mm256_mul_ps (_mm256_mul_ps (b, gain), pure));
        }
        _mm256_storeu_ps (m + j, v);
        _mm256_storeu_ps (floorCopy + j, v);
        largest = _mm256_max_ps (v, largest);   // v where largest < v, as the lanes do
        energy = _mm256_add_ps (energy, _mm256_mul_ps (v, v));
    }
    // The lanes are spilled to memory so that the tail can go on adding to lane 0. The aligned
    // stores below need the 32-byte alignment.
    alignas (32) float largestLanes[8], energyLanes[8];
    _mm256_store_ps (largestLanes, largest);
    _mm256_store_ps (energyLanes, energy);
    // Fewer than eight elements are left, and a vector load here would read beyond n. The
    // expressions must stay the same as in blendInto.
    for (; j < n; ++j)
    {
        float v = s.a0[j] * (1.0f - t) + s.a1[j] * t;
        if constexpr (withB)
            v = v * (1.0f - purity) + (s.b0[j] * (1.0f - t) + s.b1[j] * t) * pureGain * purity;
        m[j] = floorCopy[j] = v;
        largestLanes[0] = largestLanes[0] < v ? v : largestLanes[0];
        energyLanes[0] += v * v;
    }
    BlendResult result { 0.0f, 0.0 };
    for (int k = 0; k < 8; ++k)
    {
        result.largest = std::max (result.largest, largestLanes[k]);
        result.energy += energyLanes[k];
    }
    return result;
}
} // namespace
#endif

namespace
{
// A null b0 means that there is no second bank, and the test is made once here rather than for
// each element. When b0 is set, b1 must be valid too, as only b0 is looked at; render sets or
// clears both together.
BlendResult blendSnapshotsBaseline (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    return s.b0 != nullptr ? blendInto<true> (s, t, purity, pureGain, m, floorCopy, n)
                           : blendInto<false> (s, t, purity, pureGain, m, floorCopy, n);
}

#if VELDRIN_WIDE_KERNELS
// May run only on a processor with AVX2, so it is reached through the table of forms and not
// called directly.
__attribute__ ((target ("avx2"))) BlendResult blendSnapshotsAvx2 (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    return s.b0 != nullptr ? blendIntoAvx2<true> (s, t, purity, pureGain, m, floorCopy, n)
                           : blendIntoAvx2<false> (s, t, purity, pureGain, m, floorCopy, n);
}

// The target names avx2 and not fma, so the attribute itself gives the compiler no fused
// multiply-add, whose single rounding would make the sums differ from the baseline's.
__attribute__ ((target ("avx2"))) double sumOfSquaresAvx2 (const float* x, int n) { return sumOfSquaresInLanes (x, n); }
#endif
} // namespace

BlendResult blendSnapshotsReference (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    // Sums the energy in double and in plain index order, while the eight-lane forms add floats
    // per lane; the blended values follow the same formula, but the energy can differ slightly.
    BlendResult result { 0.0f, 0.0 };
    for (int i = 0; i < n; ++i)
    {
        float v = s.a0[i] * (1.0f - t) + s.a1[i] * t;
        if (s.b0 != nullptr)
            v = v * (1.0f - purity) + (s.b0[i] * (1.0f - t) + s.b1[i] * t) * pureGain * purity;
        m[i] = floorCopy[i] = v;
        result.largest = std::max (result.largest, v);
        result.energy += (double) v * v;
    }
    return result;
}

namespace
{
// Inlined, so that it is compiled into each form.
[[gnu::always_inline]] inline void overlapAddInto (const FrameRun& frame, const RingRun& rings, int n, bool first)
{
    // __restrict promises that what is written through the ring pointers is not reached through
    // any of the others, which lets the loops be vectorised. The caller must therefore pass rings
    // that overlap neither each other nor the frame and window.
    const float* __restrict left = frame.left;
    const float* __restrict right = frame.right;
    const float* __restrict window = frame.window;
    float* __restrict leftRing = rings.left;
    float* __restrict rightRing = rings.right;
    // One ring per loop: rings, windows and frames lie at the same offsets modulo 4 kB, and a loop
    // storing into one ring while loading the same offsets of another stalls on false aliasing.
    if (first)
    {
        // Plain assignment: whatever an earlier voice left in the ring is never read, so a first
        // frame must cover the whole ring, as synthesise does with its two runs.
        for (int v = 0; v < n; ++v)
            leftRing[v] = left[v] * window[v];
        for (int v = 0; v < n; ++v)
            rightRing[v] = right[v] * window[v];
    }
    else
    {
        for (int v = 0; v < n; ++v)
            leftRing[v] += left[v] * window[v];
        for (int v = 0; v < n; ++v)
            rightRing[v] += right[v] * window[v];
    }
}

void overlapAddBaseline (const FrameRun& frame, const RingRun& rings, int n, bool first) { overlapAddInto (frame, rings, n, first); }

#if VELDRIN_WIDE_KERNELS
__attribute__ ((target ("avx2"))) void overlapAddAvx2 (const FrameRun& frame, const RingRun& rings, int n, bool first)
{
    overlapAddInto (frame, rings, n, first);
}
#endif
} // namespace

// Returns the index of the first value at or above the threshold, or `end` if there is none. The
// vector part only skips groups of eight that hold no such value; the scalar search then finds the
// exact place. From 4 with the first hit at 17, it skips 4 to 11, stops at the group 12 to 19 and
// walks on from 12.
int firstAtLeast (const float* x, int from, int end, float threshold)
{
    int j = from;
#if VELDRIN_SSE2
    const __m128 limit = _mm_set1_ps (threshold);
    // Only whole groups below `end` are loaded, so nothing past the range is read; the remainder
    // is left to the scalar search.
    for (; j + 8 <= end; j += 8)
        if (_mm_movemask_ps (_mm_or_ps (_mm_cmpge_ps (_mm_loadu_ps (x + j), limit), _mm_cmpge_ps (_mm_loadu_ps (x + j + 4), limit))) != 0)
            break;
#endif
    return firstAtLeastReference (x, j, end, threshold);
}

// With from >= end it returns `from` without reading anything. The peak loop in render relies on
// this when its last candidate is the last bin allowed.
int firstAtLeastReference (const float* x, int from, int end, float threshold)
{
    int j = from;
    while (j < end && x[j] < threshold)
        ++j;
    return j;
}

namespace
{
/** The 32.32 fixed-point form of a read step, and how many positions fall before the last value. */
struct SteppedRead
{
    // Declared ahead of `inside` on purpose: members are initialised in order of declaration, and
    // `inside` is computed from both.
    uint64_t step, last;
    int inside;

    // A step of 1.5 becomes 1.5 * 2^32. The cap of 65536 keeps the step within 2^48, so 8193
    // positions stay far below the 64-bit limit, and the minimum of 1 prevents a division by zero.
    // `inside` is last / step rounded up, limited to count: with size 5 and step 1.5, 4 / 1.5
    // gives 3, for positions 0, 1.5 and 3.
    SteppedRead (int size, double s, int count)
        : step (std::max<uint64_t> (1, (uint64_t) std::llround (std::min (s, 65536.0) * 4294967296.0))),
          last ((uint64_t) (size - 1) << 32),
          inside ((int) std::min<uint64_t> ((uint64_t) count, (last + step - 1) / step))   // positions < last
    {
    }
};

/** `readStepped` from output index `from` on, one position at a time. */
void readSteppedFrom (const float* x, int size, const SteppedRead& read, float gain, float* out, int from, int count)
{
    // Integer positions carry no rounding error, so this product equals what repeated addition
    // would have reached. That is why this loop can take over from a vector loop at any index.
    uint64_t position = (uint64_t) from * read.step;
    int l = from;
    // Below `inside` the whole part is at most size - 2, so x[i + 1] is still within the array.
    for (; l < read.inside; ++l, position += read.step)
    {
        const auto i = (size_t) (position >> 32);
        // Keeps the top 24 bits of the fraction, which a float holds exactly, and converts through
        // a signed integer as the vector forms do. A fraction of one half gives 8388608 / 16777216
        // = 0.5.
        const float fraction = (float) (int32_t) ((position >> 8) & 0xFFFFFFu) * (1.0f / 16777216.0f);
        out[l] = (x[i] + (x[i + 1] - x[i]) * fraction) * gain;
    }
    // A position exactly on the last value has no right neighbour and is read without
    // interpolation; beyond it the output is silent. With size 5 and step 2, index 2 falls on x[4]
    // and the later ones get 0.
    for (; l < count; ++l, position += read.step)
        out[l] = position == read.last ? x[size - 1] * gain : 0.0f;
}
} // namespace

#if VELDRIN_WIDE_KERNELS
/** `readStepped`'s positions below the last value, eight at a time: two vectors of four 64-bit
    positions, whose whole parts index two gathers and whose fractions' top 24 bits weight them.
    Returns the first output index left to do. */
static __attribute__ ((target ("avx2"))) int readSteppedEightAtATime (const float* x, const SteppedRead& read, float gain, float* out)
{
    const auto fixedStep = (long long) read.step;
    __m256i low = _mm256_setr_epi64x (0, fixedStep, 2 * fixedStep, 3 * fixedStep);
    __m256i high = _mm256_add_epi64 (low, _mm256_set1_epi64x (4 * fixedStep));
    const __m256i advance = _mm256_set1_epi64x (8 * fixedStep);
    const __m256 fractionScale = _mm256_set1_ps (1.0f / 16777216.0f), g = _mm256_set1_ps (gain);
    constexpr int inOrder = 0xD8;   // the shuffles leave the quarters as 0, 2, 1, 3
    int l = 0;
    // Bounded by `inside`, not by count, because both gathers read memory and the second one
    // reaches an element further.
    for (; l + 8 <= read.inside; l += 8)
    {
        const __m256 lowAsFloats = _mm256_castsi256_ps (low), highAsFloats = _mm256_castsi256_ps (high);
        // The odd 32-bit words are the whole parts of the positions. The shuffle works within each
        // 128-bit half and yields positions 0 1 4 5 2 3 6 7; the permute swaps the middle quarters
        // to restore 0 to 7.
        const __m256i whole = _mm256_permute4x64_epi64 (_mm256_castps_si256 (_mm256_shuffle_ps (lowAsFloats, highAsFloats, _MM_SHUFFLE (3, 1, 3, 1))), inOrder);
        const __m256i part = _mm256_permute4x64_epi64 (_mm256_castps_si256 (_mm256_shuffle_ps (lowAsFloats, highAsFloats, _MM_SHUFFLE (2, 0, 2, 0))), inOrder);
        // After the shift the values have 24 bits, so the signed conversion sees no negative
        // numbers and is exact.
        const __m256 fraction = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (part, 8)), fractionScale);
        const __m256 below = _mm256_i32gather_ps (x, whole, 4);
        const __m256 above = _mm256_i32gather_ps (x + 1, whole, 4);
        _mm256_storeu_ps (out + l, _mm256_mul_ps (_mm256_add_ps (below, _mm256_mul_ps (_mm256_sub_ps (above, below), fraction)), g));
        low = _mm256_add_epi64 (low, advance);
        high = _mm256_add_epi64 (high, advance);
    }
    return l;
}

static void readSteppedAvx2 (const float* x, int size, double step, float gain, float* out, int count)
{
    const SteppedRead read (size, step, count);
    // The vector loop runs while the arguments are evaluated, and the index it returns is where
    // the scalar loop starts. The latter finishes the interpolated positions, then writes the last
    // value and the zeros.
    readSteppedFrom (x, size, read, gain, out, readSteppedEightAtATime (x, read, gain, out), count);
}
#endif

// `x` and `out` must be separate arrays: with a step below 1 the reads lag behind the writes, and
// working in place would pick up values already replaced.
static void readSteppedBaseline (const float* x, int size, double step, float gain, float* out, int count)
{
    const SteppedRead read (size, step, count);
    int l = 0;
#if VELDRIN_SSE2
    // Four at a time: two vectors of two 64-bit positions; the whole parts index the reads, the top
    // 24 bits of the fractions weight them.
    const uint64_t fixedStep = read.step;
    // _mm_set_epi64x takes the high half first, so position 0 ends up in the low lane and the
    // outputs come out in order.
    __m128i positions01 = _mm_set_epi64x ((long long) fixedStep, 0), positions23 = _mm_set_epi64x ((long long) (3 * fixedStep), (long long) (2 * fixedStep));
    const __m128i advance = _mm_set1_epi64x ((long long) (4 * fixedStep));
    const __m128 fractionScale = _mm_set1_ps (1.0f / 16777216.0f), g = _mm_set1_ps (gain);
    for (; l + 4 <= read.inside; l += 4)
    {
        const __m128 p01 = _mm_castsi128_ps (positions01), p23 = _mm_castsi128_ps (positions23);
        const __m128i whole = _mm_castps_si128 (_mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m128i part = _mm_castps_si128 (_mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128 fraction = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (part, 8)), fractionScale);
        // SSE2 has no gather instruction, so the whole parts are stored and the eight neighbours
        // are fetched one by one.
        alignas (16) uint32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole);
        const __m128 below = _mm_setr_ps (x[index[0]], x[index[1]], x[index[2]], x[index[3]]);
        const __m128 above = _mm_setr_ps (x[index[0] + 1], x[index[1] + 1], x[index[2] + 1], x[index[3] + 1]);
        _mm_storeu_ps (out + l, _mm_mul_ps (_mm_add_ps (below, _mm_mul_ps (_mm_sub_ps (above, below), fraction)), g));
        positions01 = _mm_add_epi64 (positions01, advance);
        positions23 = _mm_add_epi64 (positions23, advance);
    }
#endif
    // Does the up to three interpolated positions left over, or all of them without SSE2, and then
    // everything from the last value on.
    readSteppedFrom (x, size, read, gain, out, l, count);
}

void readSteppedReference (const float* x, int size, double step, float gain, float* out, int count)
{
    readSteppedFrom (x, size, SteppedRead (size, step, count), gain, out, 0, count);
}

// Gives bins b to b + 3 their phases, using one generator state for each. A bin's magnitude times
// the (cos, sin) pair its state selects goes to data[2 * bin] and data[2 * bin + 1].
void placeFour (const float* magnitudes, const uint32_t* states, const float* rotation, float* data, int b)
{
#if VELDRIN_SSE2
    // The indexes fit in 16 bits, so each comes out of the vector in one instruction.
    const __m128i index = _mm_and_si128 (_mm_srli_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (states)), 24 - phaseTableBits), _mm_set1_epi32 (phaseTableSize - 1));
    // Puts two table entries side by side: cos and sin of the first in the low half, those of the
    // second in the high half.
    auto pairs = [rotation] (int first, int second) {
        const __m128 low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (rotation + 2 * first));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (rotation + 2 * second));
    };
    const __m128 m = _mm_loadu_ps (magnitudes + b);
    // Unpacking m with itself gives m0 m0 m1 m1, which lines up with cos0 sin0 cos1 sin1. The next
    // line does the same for the other two bins.
    _mm_storeu_ps (data + 2 * b, _mm_mul_ps (_mm_unpacklo_ps (m, m), pairs (_mm_extract_epi16 (index, 0), _mm_extract_epi16 (index, 2))));
    _mm_storeu_ps (data + 2 * b + 4, _mm_mul_ps (_mm_unpackhi_ps (m, m), pairs (_mm_extract_epi16 (index, 4), _mm_extract_epi16 (index, 6))));
#else
    for (int k = 0; k < 4; ++k)
        placeOne (magnitudes, states[k], rotation, data, b + k);
#endif
}

#if VELDRIN_WIDE_KERNELS
namespace
{
// One xorshift draw in each of eight independent lanes. The shifts 13, 17 and 5 and their order
// define the sequence, so changing one would part this form from the scalar generator. A lane at
// zero stays at zero.
__attribute__ ((target ("avx2"))) inline __m256i xorshiftStep (__m256i s) noexcept
{
    s = _mm256_xor_si256 (s, _mm256_slli_epi32 (s, 13));
    s = _mm256_xor_si256 (s, _mm256_srli_epi32 (s, 17));
    return _mm256_xor_si256 (s, _mm256_slli_epi32 (s, 5));
}

// Must use the same shift and mask as placeFour, or the forms would choose different phases from
// the same draws.
__attribute__ ((target ("avx2"))) inline __m256i phaseIndexes (__m256i draws, __m256i mask) noexcept
{
    return _mm256_and_si256 (_mm256_srli_epi32 (draws, 24 - phaseTableBits), mask);
}

/** `placeAtRandomPhases` in 256-bit lanes: the same eight pieces as XorshiftPieces, all eight in one
    vector, and each piece's four (cos, sin) pairs fetched by one gather. Bit for bit the same. */
__attribute__ ((target ("avx2"))) void placeAtRandomPhasesAvx2 (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end)
{
    constexpr int pieces = XorshiftPieces::pieces;
    static_assert (pieces == 8, "one piece per 32-bit lane");
    // Bins per piece, rounded down to a multiple of four. For end = 8192 there are 8191 draws, so
    // each piece takes 8191 / 32 * 4 = 1020 bins; the pieces cover bins 1 to 8160 and the tail
    // loop does the other 31. With fewer than 32 draws the length is 0 and the tail does
    // everything.
    const int length = (end - 1) / (pieces * 4) * 4;
    alignas (32) uint32_t states[pieces];
    // Piece p begins where a single walk would stand after p * length draws, so each bin gets the
    // same draw as in the reference loop.
    states[0] = random;
    for (int p = 1; p < pieces; ++p)
        states[p] = xorshift32Jump (states[p - 1], (uint32_t) length);

    __m256i s = _mm256_load_si256 (reinterpret_cast<const __m256i*> (states));
    const __m256i mask = _mm256_set1_epi32 (phaseTableSize - 1);
    const __m256i duplicate = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    // The double type is only a way to move eight bytes at once. No arithmetic is done on it, so
    // the two floats inside arrive unchanged.
    const double* pairs = reinterpret_cast<const double*> (rotation);   // one (cos, sin) pair = 8 bytes
    for (int i = 0; i < length; i += 4)
    {
        // Four draws in a row give each piece its next four bins, and the fourth is carried into
        // the next round.
        const __m256i a = xorshiftStep (s), b = xorshiftStep (a), c = xorshiftStep (b), d = xorshiftStep (c);
        s = d;
        const __m256i ia = phaseIndexes (a, mask), ib = phaseIndexes (b, mask), ic = phaseIndexes (c, mask), id = phaseIndexes (d, mask);
        // Transposed within each half: byPiece[j] holds piece j's four indexes, then piece j + 4's.
        const __m256i ab0 = _mm256_unpacklo_epi32 (ia, ib), ab1 = _mm256_unpackhi_epi32 (ia, ib);
        const __m256i cd0 = _mm256_unpacklo_epi32 (ic, id), cd1 = _mm256_unpackhi_epi32 (ic, id);
        const __m256i byPiece[4] = { _mm256_unpacklo_epi64 (ab0, cd0), _mm256_unpackhi_epi64 (ab0, cd0),
                                     _mm256_unpacklo_epi64 (ab1, cd1), _mm256_unpackhi_epi64 (ab1, cd1) };
        for (int p = 0; p < pieces; ++p)
        {
            const __m128i index = p < 4 ? _mm256_castsi256_si128 (byPiece[p]) : _mm256_extracti128_si256 (byPiece[p - 4], 1);
            // The pieces write to eight separate stretches of the spectrum: with length 1020,
            // piece 2 at i = 4 starts at bin 1 + 2040 + 4 = 2045.
            const int b0 = 1 + p * length + i;
            const __m256 rotations = _mm256_castpd_ps (_mm256_i32gather_pd (pairs, index, 8));
            // The upper half of the widened vector is undefined, but `duplicate` picks only from
            // elements 0 to 3.
            const __m256 m = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (_mm_loadu_ps (magnitudes + b0)), duplicate);
            _mm256_storeu_ps (data + 2 * b0, _mm256_mul_ps (m, rotations));
        }
    }
    _mm256_store_si256 (reinterpret_cast<__m256i*> (states), s);
    uint32_t state = states[pieces - 1];   // the rest goes on from where the last piece ended
    for (int b = 1 + pieces * length; b < end; ++b)
    {
        state = xorshift32 (state);
        placeOne (magnitudes, state, rotation, data, b);
    }
    // Handing back the final state lets the right side's draws follow on from the left's.
    random = state;
}
} // namespace
#endif

static void placeAtRandomPhasesBaseline (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end)
{
    // One draw for each bin from 1 to end - 1.
    XorshiftPieces walk (random, end - 1);
    const int length = walk.length();
    uint32_t block[XorshiftPieces::pieces][4];
    for (int i = 0; i < length; i += 4)
    {
        walk.next (block);
        // Each piece's four states fill four neighbouring bins in that piece's own stretch, so the
        // output is not written in bin order.
        for (int p = 0; p < XorshiftPieces::pieces; ++p)
            placeFour (magnitudes, block[p], rotation, data, 1 + p * length + i);
    }
    for (int b = 1 + XorshiftPieces::pieces * length; b < end; ++b)
        placeOne (magnitudes, walk.nextOfTheRest(), rotation, data, b);
    random = walk.last();
}

void placeAtRandomPhasesReference (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end)
{
    // Bin 0 and bin `end` are left alone: StretchFrame sets both itself as purely real values,
    // which use up no draw.
    for (int b = 1; b < end; ++b)
    {
        random = xorshift32 (random);
        placeOne (magnitudes, random, rotation, data, b);
    }
}

namespace
{
// The functions are listed in the order of KernelForm's fields, so a field added or moved there
// must be matched in both tables.
constexpr KernelForm baselineForm { "baseline", sumOfSquaresBaseline, blendSnapshotsBaseline, overlapAddBaseline, readSteppedBaseline, placeAtRandomPhasesBaseline };
#if VELDRIN_WIDE_KERNELS
constexpr KernelForm avx2Form { "avx2", sumOfSquaresAvx2, blendSnapshotsAvx2, overlapAddAvx2, readSteppedAvx2, placeAtRandomPhasesAvx2 };
#endif

#if VELDRIN_WIDE_KERNELS
constexpr KernelForms<KernelForm> forms { &baselineForm, &avx2Form };
#else
constexpr KernelForms<KernelForm> forms { &baselineForm };
#endif

// Chosen once, when the library loads: never on the audio thread's first call.
const KernelForm* const formInUse = &forms.chosen();
} // namespace

std::vector<const KernelForm*> runnableKernelForms() { return forms.runnable(); }

const KernelForm& kernelFormInUse() { return *formInUse; }

// The pointer is set while this file's statics are initialised, so neither this nor the other
// forwarding functions below should be called from another file's static initialiser.
double sumOfSquares (const float* x, int n) { return formInUse->sumOfSquares (x, n); }

BlendResult blendSnapshots (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    return formInUse->blendSnapshots (s, t, purity, pureGain, m, floorCopy, n);
}

void overlapAdd (const FrameRun& frame, const RingRun& rings, int n, bool first) { formInUse->overlapAdd (frame, rings, n, first); }

void readStepped (const float* x, int size, double step, float gain, float* out, int count)
{
    formInUse->readStepped (x, size, step, gain, out, count);
}

// `end` is exclusive and data needs room for 2 * end floats. `random` is both input and output, so
// the order of successive calls decides which phases each one gets.
void placeAtRandomPhases (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end)
{
    formInUse->placeAtRandomPhases (magnitudes, random, rotation, data, end);
}

} // namespace veldrin::stretchKernels
