#include "sand/PolarNormals.h"
#include "engine/InstructionSets.h"

#include <cmath>
#include <emmintrin.h>

// Where the toolchain can build it, the packing step gets a second, AVX2 form, chosen once when the
// library loads; built for "avx2" alone, without FMA, so its arithmetic rounds as the baseline form's.
#if VELDRIN_WIDE_KERNELS
 #include <immintrin.h>
#endif

namespace veldrin
{

namespace
{
inline float twiceLessOne (float u) { return 2.0f * u - 1.0f; }

inline bool accepted (float r2) { return r2 <= 1.0f && r2 != 0.0f; }

/** Writes the attempt at `packed` without branching; the count moves on only if it is accepted. */
inline size_t keepIfAccepted (float x, float y, float r2, float* xs, float* ys, float* r2s, size_t packed)
{
    xs[packed] = x;
    ys[packed] = y;
    r2s[packed] = r2;
    return packed + (accepted (r2) ? 1u : 0u);
}

/** Attempts [from, attempts) one at a time, packed after the `packed` accepted so far. */
size_t packOneByOne (const uint32_t* words, size_t from, size_t attempts, float* xs, float* ys, float* r2s, size_t packed)
{
    for (size_t a = from; a < attempts; ++a)
    {
        const float x = twiceLessOne (PolarNormals::canonical (words[2 * a]));
        const float y = twiceLessOne (PolarNormals::canonical (words[2 * a + 1]));
        packed = keepIfAccepted (x, y, x * x + y * y, xs, ys, r2s, packed);
    }
    return packed;
}

/** canonical() of four words at once. */
inline __m128 canonicalOfFour (__m128i words)
{
    const __m128 high = _mm_cvtepi32_ps (_mm_srli_epi32 (words, 16));
    const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (words, _mm_set1_epi32 (0xffff)));
    const __m128 whole = _mm_add_ps (_mm_mul_ps (high, _mm_set1_ps (65536.0f)), low);
    return _mm_min_ps (_mm_mul_ps (whole, _mm_set1_ps (2.3283064365386963e-10f)), _mm_set1_ps (0.99999994f));
}

inline __m128 twiceLessOne (__m128 u) { return _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), u), _mm_set1_ps (1.0f)); }

/** Four attempts at a time into xs, ys and r2s, then packed one by one without branching. */
size_t packAcceptedBaseline (const uint32_t* words, size_t attempts, float* xs, float* ys, float* r2s)
{
    size_t a = 0;
    for (; a + 4 <= attempts; a += 4)
    {
        const __m128 w0 = _mm_castsi128_ps (_mm_loadu_si128 ((const __m128i*) (words + 2 * a)));
        const __m128 w1 = _mm_castsi128_ps (_mm_loadu_si128 ((const __m128i*) (words + 2 * a + 4)));
        const __m128 x = twiceLessOne (canonicalOfFour (_mm_castps_si128 (_mm_shuffle_ps (w0, w1, _MM_SHUFFLE (2, 0, 2, 0)))));
        const __m128 y = twiceLessOne (canonicalOfFour (_mm_castps_si128 (_mm_shuffle_ps (w0, w1, _MM_SHUFFLE (3, 1, 3, 1)))));
        _mm_storeu_ps (xs + a, x);
        _mm_storeu_ps (ys + a, y);
        _mm_storeu_ps (r2s + a, _mm_add_ps (_mm_mul_ps (x, x), _mm_mul_ps (y, y)));
    }
    size_t packed = 0;
    for (size_t k = 0; k < a; ++k)
        packed = keepIfAccepted (xs[k], ys[k], r2s[k], xs, ys, r2s, packed);
    return packOneByOne (words, a, attempts, xs, ys, r2s, packed);
}
} // namespace

#if VELDRIN_WIDE_KERNELS
#pragma GCC push_options
#pragma GCC target ("avx2,popcnt")
namespace
{
/** For each mask of eight accepted lanes, the lanes to take in order, three bits each. */
constexpr auto packingOrders = [] {
    struct { uint32_t order[256]; } table {};
    for (uint32_t mask = 0; mask < 256; ++mask)
    {
        uint32_t order = 0, taken = 0;
        for (uint32_t lane = 0; lane < 8; ++lane)
            if ((mask >> lane) & 1u)
                order |= lane << (3 * taken++);
        table.order[mask] = order;
    }
    return table;
}();

inline __m256 canonicalOfEight (__m256i words)
{
    const __m256 high = _mm256_cvtepi32_ps (_mm256_srli_epi32 (words, 16));
    const __m256 low = _mm256_cvtepi32_ps (_mm256_and_si256 (words, _mm256_set1_epi32 (0xffff)));
    const __m256 whole = _mm256_add_ps (_mm256_mul_ps (high, _mm256_set1_ps (65536.0f)), low);
    return _mm256_min_ps (_mm256_mul_ps (whole, _mm256_set1_ps (2.3283064365386963e-10f)), _mm256_set1_ps (0.99999994f));
}

inline __m256 twiceLessOneOfEight (__m256 u) { return _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), u), _mm256_set1_ps (1.0f)); }

/** Eight attempts at a time, packed in registers: the accepted lanes moved to the front and
    stored where the packed run ends. */
size_t packAcceptedAvx2 (const uint32_t* words, size_t attempts, float* xs, float* ys, float* r2s)
{
    const __m256i evensThenOdds = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i orderShifts = _mm256_setr_epi32 (0, 3, 6, 9, 12, 15, 18, 21);
    size_t a = 0, packed = 0;
    for (; a + 8 <= attempts; a += 8)
    {
        const __m256i w0 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) (words + 2 * a)), evensThenOdds);
        const __m256i w1 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) (words + 2 * a + 8)), evensThenOdds);
        const __m256 x = twiceLessOneOfEight (canonicalOfEight (_mm256_permute2x128_si256 (w0, w1, 0x20)));
        const __m256 y = twiceLessOneOfEight (canonicalOfEight (_mm256_permute2x128_si256 (w0, w1, 0x31)));
        const __m256 r2 = _mm256_add_ps (_mm256_mul_ps (x, x), _mm256_mul_ps (y, y));
        const __m256 ok = _mm256_and_ps (_mm256_cmp_ps (r2, _mm256_set1_ps (1.0f), _CMP_LE_OQ),
                                         _mm256_cmp_ps (r2, _mm256_setzero_ps(), _CMP_NEQ_UQ));
        const int mask = _mm256_movemask_ps (ok);
        const __m256i order = _mm256_and_si256 (_mm256_srlv_epi32 (_mm256_set1_epi32 ((int) packingOrders.order[mask]), orderShifts),
                                                _mm256_set1_epi32 (7));
        _mm256_storeu_ps (xs + packed, _mm256_permutevar8x32_ps (x, order));
        _mm256_storeu_ps (ys + packed, _mm256_permutevar8x32_ps (y, order));
        _mm256_storeu_ps (r2s + packed, _mm256_permutevar8x32_ps (r2, order));
        packed += (size_t) __builtin_popcount ((unsigned) mask);
    }
    // The compiler leaves the upper halves dirty before this call, which slows every SSE
    // instruction after it (here and in the caller) until they are cleared.
    _mm256_zeroupper();
    return packOneByOne (words, a, attempts, xs, ys, r2s, packed);
}
} // namespace
#pragma GCC pop_options
#endif

namespace
{
constexpr PolarNormals::Form baselineForm { "baseline", packAcceptedBaseline };
#if VELDRIN_WIDE_KERNELS
constexpr PolarNormals::Form avx2Form { "avx2", packAcceptedAvx2 };
#endif

#if VELDRIN_WIDE_KERNELS
constexpr KernelForms<PolarNormals::Form> forms { &baselineForm, &avx2Form };
#else
constexpr KernelForms<PolarNormals::Form> forms { &baselineForm };
#endif

// Chosen once, when the library loads.
const PolarNormals::Form* const formChosen = &forms.chosen();
} // namespace

std::vector<const PolarNormals::Form*> PolarNormals::runnableForms() { return forms.runnable(); }

const PolarNormals::Form& PolarNormals::formInUse() { return *formChosen; }

void PolarNormals::acceptAttempts (const Form& form, const uint32_t* words, size_t attempts, Writer& writer)
{
    // The accepted attempts packed to the front, then a logarithm for each, then the pairs four at
    // a time. The arrays have room for a packing step's stores past the last accepted attempt.
    constexpr size_t room = attemptsPerRun + 8;
    alignas (16) float xs[room], ys[room], r2s[room];
    const size_t accepted = form.packAccepted (words, attempts, xs, ys, r2s);

    alignas (16) float logs[attemptsPerRun];
    for (size_t k = 0; k < accepted; ++k)
        logs[k] = std::log (r2s[k]);

    // r2 lies in (0, 1], so the square root's argument is never below zero. Adding the mean, 0,
    // as the distribution does, turns the -0 of an attempt with r2 = 1 into +0.
    alignas (16) float firsts[attemptsPerRun], seconds[attemptsPerRun];
    size_t k = 0;
    for (; k + 4 <= accepted; k += 4)
    {
        const __m128 mult = _mm_sqrt_ps (_mm_div_ps (_mm_mul_ps (_mm_set1_ps (-2.0f), _mm_load_ps (logs + k)), _mm_load_ps (r2s + k)));
        _mm_store_ps (firsts + k, _mm_add_ps (_mm_mul_ps (_mm_load_ps (ys + k), mult), _mm_setzero_ps()));
        _mm_store_ps (seconds + k, _mm_add_ps (_mm_mul_ps (_mm_load_ps (xs + k), mult), _mm_setzero_ps()));
    }
    for (; k < accepted; ++k)
    {
        const float mult = std::sqrt (-2.0f * logs[k] / r2s[k]);
        firsts[k] = ys[k] * mult + 0.0f;
        seconds[k] = xs[k] * mult + 0.0f;
    }

    writer.put (firsts, seconds, accepted);
}

} // namespace veldrin
