#include "sand/SandBlend.h"
#include "engine/InstructionSets.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#if VELDRIN_WIDE_KERNELS
 #include <immintrin.h>
#endif

namespace veldrin::sandblend
{
namespace
{
void addSquareClamped (float x0, float y0, float side, const Coverage& coverage)
{
    coverSquare (x0, y0, side, coverage.width, coverage.height, [&coverage] (int row, int column, int amount)
    {
        auto& at = coverage.amounts[(size_t) row * (size_t) coverage.stride + (size_t) column];
        at = (juce::uint8) std::min (255, at + amount);
        coverage.rows[row].take (column, column + 1);
    });
}

/** The squares of one span (ceil(side) + 1 pixels each way, at most four): one wholly inside is
    added as four columns at once, row by row, with coverSquare()'s very operations (columns and
    rows past its end come out empty); one reaching past an edge pixel by pixel. */
template <int span>
void addSquaresOfSpan (const float* xs, const float* ys, size_t count, float side, const Coverage& coverage)
{
    static_assert (span >= 2 && span <= 4);
    auto* const amounts = coverage.amounts;
    auto* const rows = coverage.rows;
    const auto stride = (size_t) coverage.stride;
    // The columns the squares starting in one row touch, handed to the rows they cover when the
    // next square starts in another row: squares come sorted by row, mostly.
    int startRow = -1, first = 0, end = 0;
    const auto handOver = [&]
    {
        if (startRow >= 0)
            for (int r = 0; r < span; ++r)
                rows[startRow + r].take (first, end);
    };
    const float lastX = (float) (coverage.width - span), lastY = (float) (coverage.height - span);
    const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps(), full = _mm_set1_ps (255.0f), half = _mm_set1_ps (0.5f),
                 vSide = _mm_set1_ps (side);
    for (size_t i = 0; i < count; ++i)
    {
        const float x0 = xs[i], y0 = ys[i];
        if (! (x0 >= 0.0f && y0 >= 0.0f && x0 <= lastX && y0 <= lastY))
        {
            addSquareClamped (x0, y0, side, coverage);
            continue;
        }
        const int ix0 = (int) x0, iy0 = (int) y0;   // floor, as both are non-negative
        const __m128 vx0 = _mm_set1_ps (x0), vy0 = _mm_set1_ps (y0);
        const __m128 atX = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (ix0), steps));
        const __m128 atY = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (iy0), steps));
        // A column past the square's end comes out negative: none of it is covered (and two
        // negatives must not multiply into a covered corner).
        const __m128 across = _mm_max_ps (_mm_sub_ps (_mm_min_ps (_mm_add_ps (vx0, vSide), _mm_add_ps (atX, one)), _mm_max_ps (vx0, atX)), zero);
        const __m128 down = _mm_sub_ps (_mm_min_ps (_mm_add_ps (vy0, vSide), _mm_add_ps (atY, one)), _mm_max_ps (vy0, atY));
        const __m128 downs[4] { _mm_shuffle_ps (down, down, 0x00), _mm_shuffle_ps (down, down, 0x55),
                                _mm_shuffle_ps (down, down, 0xaa), _mm_shuffle_ps (down, down, 0xff) };
        auto* row = amounts + (size_t) iy0 * stride + (size_t) ix0;
        for (int r = 0; r < span; ++r, row += stride)
        {
            const __m128i bytes = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (across, downs[r]), full), half));
            // Negative amounts (a row past the end) pack to 0.
            const __m128i packed = _mm_packus_epi16 (_mm_packs_epi32 (bytes, bytes), bytes);
            std::int32_t was;
            std::memcpy (&was, row, sizeof (was));
            const std::int32_t now = _mm_cvtsi128_si32 (_mm_adds_epu8 (_mm_cvtsi32_si128 (was), packed));
            std::memcpy (row, &now, sizeof (now));
        }
        if (iy0 != startRow)
        {
            handOver();
            startRow = iy0;
            first = ix0;
            end = ix0 + span;
        }
        else
        {
            first = std::min (first, ix0);
            end = std::max (end, ix0 + span);
        }
    }
    handOver();
}
} // namespace

void addSquares (const float* xs, const float* ys, size_t count, float side, const Coverage& coverage)
{
    switch ((int) std::ceil (side) + 1)
    {
        case 2:  addSquaresOfSpan<2> (xs, ys, count, side, coverage); break;
        case 3:  addSquaresOfSpan<3> (xs, ys, count, side, coverage); break;
        case 4:  addSquaresOfSpan<4> (xs, ys, count, side, coverage); break;
        default:
            for (size_t i = 0; i < count; ++i)
                addSquareClamped (xs[i], ys[i], side, coverage);
            break;
    }
}

namespace baseline
{
/** Four pixels' channels as 16-bit lanes, with their amounts beside them: the blend of each. */
inline __m128i blendChannels (__m128i pixels, __m128i amounts, __m128i source, __m128i sourceAlpha)
{
    const __m128i added = _mm_srli_epi16 (_mm_mullo_epi16 (amounts, source), 8);
    const __m128i keep = _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_srli_epi16 (_mm_mullo_epi16 (amounts, sourceAlpha), 8));
    return _mm_add_epi16 (added, _mm_srli_epi16 (_mm_mullo_epi16 (pixels, keep), 8));
}

void blendRow (const juce::PixelARGB* from, juce::PixelARGB* to, juce::uint8* amounts, int count, juce::PixelARGB source)
{
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32 ((int) 0xff000000u);
    const auto b = (short) source.getBlue(), g = (short) source.getGreen(), r = (short) source.getRed(), a = (short) source.getAlpha();
    const __m128i channels = _mm_setr_epi16 (b, g, r, a, b, g, r, a), alpha = _mm_set1_epi16 (a);
    const bool inPlace = from == to;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        std::int32_t four;
        std::memcpy (&four, amounts + i, sizeof (four));
        if (four == 0)
        {
            if (! inPlace)
                std::memcpy (to + i, from + i, 4 * sizeof (juce::PixelARGB));
            continue;
        }
        const __m128i pixels = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + i));
        std::memset (amounts + i, 0, sizeof (four));
        __m128i spread = _mm_cvtsi32_si128 (four);
        spread = _mm_unpacklo_epi8 (spread, spread);
        spread = _mm_unpacklo_epi16 (spread, spread);       // each pixel's amount in its four bytes
        const __m128i low = blendChannels (_mm_unpacklo_epi8 (pixels, zero), _mm_unpacklo_epi8 (spread, zero), channels, alpha);
        const __m128i high = blendChannels (_mm_unpackhi_epi8 (pixels, zero), _mm_unpackhi_epi8 (spread, zero), channels, alpha);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + i), _mm_or_si128 (_mm_packus_epi16 (low, high), opaque));
    }
    for (; i < count; ++i)
    {
        // The framework's own blend, which the vector steps above work out several pixels at once.
        juce::PixelRGB pixel;
        pixel.set (from[i]);
        pixel.blend (source, amounts[i]);
        to[i].set (pixel);
        amounts[i] = 0;
    }
}
} // namespace baseline

#if VELDRIN_WIDE_KERNELS
#pragma GCC push_options
#pragma GCC target ("avx2")
namespace avx2
{
inline __m256i blendChannels (__m256i pixels, __m256i amounts, __m256i source, __m256i sourceAlpha)
{
    const __m256i added = _mm256_srli_epi16 (_mm256_mullo_epi16 (amounts, source), 8);
    const __m256i keep = _mm256_sub_epi16 (_mm256_set1_epi16 (256), _mm256_srli_epi16 (_mm256_mullo_epi16 (amounts, sourceAlpha), 8));
    return _mm256_add_epi16 (added, _mm256_srli_epi16 (_mm256_mullo_epi16 (pixels, keep), 8));
}

void blendRow (const juce::PixelARGB* from, juce::PixelARGB* to, juce::uint8* amounts, int count, juce::PixelARGB source)
{
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32 ((int) 0xff000000u);
    const auto b = (short) source.getBlue(), g = (short) source.getGreen(), r = (short) source.getRed(), a = (short) source.getAlpha();
    const __m256i channels = _mm256_setr_epi16 (b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a), alpha = _mm256_set1_epi16 (a);
    const bool inPlace = from == to;
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        std::int64_t eight;
        std::memcpy (&eight, amounts + i, sizeof (eight));
        if (eight == 0)
        {
            if (! inPlace)
                std::memcpy (to + i, from + i, 8 * sizeof (juce::PixelARGB));
            continue;
        }
        const __m256i pixels = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from + i));
        std::memset (amounts + i, 0, sizeof (eight));
        __m128i spread = _mm_cvtsi64_si128 (eight);
        spread = _mm_unpacklo_epi8 (spread, spread);
        // Pixels 0-3 in the low half, 4-7 in the high half, each amount in its pixel's four bytes:
        // the halves the byte unpacks below work in.
        const __m256i each = _mm256_set_m128i (_mm_unpackhi_epi16 (spread, spread), _mm_unpacklo_epi16 (spread, spread));
        const __m256i low = blendChannels (_mm256_unpacklo_epi8 (pixels, zero), _mm256_unpacklo_epi8 (each, zero), channels, alpha);
        const __m256i high = blendChannels (_mm256_unpackhi_epi8 (pixels, zero), _mm256_unpackhi_epi8 (each, zero), channels, alpha);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to + i), _mm256_or_si256 (_mm256_packus_epi16 (low, high), opaque));
    }
    // The upper halves of the registers cleared before the baseline form (and, after it, whatever
    // the caller runs): left in use, they slow every SSE instruction after them.
    _mm256_zeroupper();
    baseline::blendRow (from + i, to + i, amounts + i, count - i, source);
}
} // namespace avx2
#pragma GCC pop_options
#endif

namespace
{
constexpr SandBlendForm baselineForm { "baseline", baseline::blendRow };
#if VELDRIN_WIDE_KERNELS
constexpr SandBlendForm avx2Form { "avx2", avx2::blendRow };
constexpr KernelForms<SandBlendForm> forms { &baselineForm, &avx2Form };
#else
constexpr KernelForms<SandBlendForm> forms { &baselineForm };
#endif

// Chosen once, when the library loads.
const SandBlendForm* const formInUse = &forms.chosen();
} // namespace

std::vector<const SandBlendForm*> runnableSandBlendForms() { return forms.runnable(); }

const SandBlendForm& sandBlendFormInUse() { return *formInUse; }

} // namespace veldrin::sandblend
