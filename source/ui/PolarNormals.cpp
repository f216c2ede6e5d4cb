#include "ui/PolarNormals.h"

#include <cmath>
#include <emmintrin.h>

namespace veldrin
{

namespace
{
/** canonical() of four words at once. */
inline __m128 canonicalOfFour (__m128i words)
{
    const __m128 high = _mm_cvtepi32_ps (_mm_srli_epi32 (words, 16));
    const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (words, _mm_set1_epi32 (0xffff)));
    const __m128 whole = _mm_add_ps (_mm_mul_ps (high, _mm_set1_ps (65536.0f)), low);
    return _mm_min_ps (_mm_mul_ps (whole, _mm_set1_ps (2.3283064365386963e-10f)), _mm_set1_ps (0.99999994f));
}

inline __m128 twiceLessOne (__m128 u) { return _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), u), _mm_set1_ps (1.0f)); }
} // namespace

void PolarNormals::acceptAttempts (const uint32_t* words, size_t attempts, Writer& writer)
{
    // The uniforms and the acceptance test four attempts at a time; the accepted attempts packed
    // to the front without branching; a logarithm for each; the pairs four at a time.
    alignas (16) float xs[attemptsPerRun], ys[attemptsPerRun], r2s[attemptsPerRun];
    size_t a = 0;
    for (; a + 4 <= attempts; a += 4)
    {
        const __m128 w0 = _mm_castsi128_ps (_mm_loadu_si128 ((const __m128i*) (words + 2 * a)));
        const __m128 w1 = _mm_castsi128_ps (_mm_loadu_si128 ((const __m128i*) (words + 2 * a + 4)));
        const __m128 x = twiceLessOne (canonicalOfFour (_mm_castps_si128 (_mm_shuffle_ps (w0, w1, _MM_SHUFFLE (2, 0, 2, 0)))));
        const __m128 y = twiceLessOne (canonicalOfFour (_mm_castps_si128 (_mm_shuffle_ps (w0, w1, _MM_SHUFFLE (3, 1, 3, 1)))));
        _mm_store_ps (xs + a, x);
        _mm_store_ps (ys + a, y);
        _mm_store_ps (r2s + a, _mm_add_ps (_mm_mul_ps (x, x), _mm_mul_ps (y, y)));
    }
    for (; a < attempts; ++a)
    {
        xs[a] = 2.0f * canonical (words[2 * a]) - 1.0f;
        ys[a] = 2.0f * canonical (words[2 * a + 1]) - 1.0f;
        r2s[a] = xs[a] * xs[a] + ys[a] * ys[a];
    }

    size_t accepted = 0;
    for (a = 0; a < attempts; ++a)
    {
        const float r2 = r2s[a];
        xs[accepted] = xs[a];
        ys[accepted] = ys[a];
        r2s[accepted] = r2;
        accepted += (r2 <= 1.0f && r2 != 0.0f) ? 1u : 0u;
    }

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
