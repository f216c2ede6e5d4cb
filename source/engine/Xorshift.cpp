#include "engine/Xorshift.h"
#include "engine/InstructionSets.h"

#if VELDRIN_SSE2
 #include <emmintrin.h>
#endif

namespace veldrin
{

namespace
{
/** The generator's 2^k-step maps, k = 0..31. Each is linear, so it is kept as eight tables of the
    images of every 4-bit group: the map of s is the XOR of eight lookups. */
struct PowerOfTwoJumps
{
    uint32_t nibbles[32][8][16];

    PowerOfTwoJumps()
    {
        uint32_t columns[32];   // images of the single-bit states under the current map
        for (int bit = 0; bit < 32; ++bit)
            columns[bit] = xorshift32 (1u << bit);
        for (int k = 0; k < 32; ++k)
        {
            for (int group = 0; group < 8; ++group)
                for (int value = 0; value < 16; ++value)
                {
                    uint32_t image = 0;
                    for (int bit = 0; bit < 4; ++bit)
                        if (value & (1 << bit))
                            image ^= columns[4 * group + bit];
                    nibbles[k][group][value] = image;
                }
            for (auto& column : columns)
                column = apply (k, column);   // squaring: the map applied twice
        }
    }

    uint32_t apply (int k, uint32_t s) const noexcept
    {
        uint32_t result = 0;
        for (int group = 0; group < 8; ++group)
            result ^= nibbles[k][group][(s >> (4 * group)) & 15u];
        return result;
    }
};

const PowerOfTwoJumps& powerOfTwoJumps()
{
    static const PowerOfTwoJumps jumps;
    return jumps;
}

#if VELDRIN_SSE2
inline __m128i step (__m128i s) noexcept
{
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
    s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
    return _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
}
#endif
} // namespace

uint32_t xorshift32Jump (uint32_t state, uint32_t steps) noexcept
{
    const auto& jumps = powerOfTwoJumps();
    for (int k = 0; k < 32; ++k)
        if ((steps >> k) & 1u)
            state = jumps.apply (k, state);
    return state;
}

XorshiftPieces::XorshiftPieces (uint32_t state, int count) noexcept
    : pieceLength (count / (pieces * 4) * 4)
{
    current[0] = state;
    for (int p = 1; p < pieces; ++p)
        current[p] = xorshift32Jump (current[p - 1], (uint32_t) pieceLength);
}

void XorshiftPieces::next (uint32_t (&block)[pieces][4]) noexcept
{
#if VELDRIN_SSE2
    // Lane p of vector g walks piece 4g + p; the 4×4 block of four steps is transposed so that each
    // piece's four states lie together.
    for (int g = 0; g < 2; ++g)
    {
        const __m128i v = _mm_load_si128 (reinterpret_cast<const __m128i*> (current + 4 * g));
        const __m128i a = step (v), b = step (a), c = step (b), d = step (c);
        _mm_store_si128 (reinterpret_cast<__m128i*> (current + 4 * g), d);
        const __m128i ab0 = _mm_unpacklo_epi32 (a, b), ab1 = _mm_unpackhi_epi32 (a, b);
        const __m128i cd0 = _mm_unpacklo_epi32 (c, d), cd1 = _mm_unpackhi_epi32 (c, d);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (block[4 * g]), _mm_unpacklo_epi64 (ab0, cd0));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (block[4 * g + 1]), _mm_unpackhi_epi64 (ab0, cd0));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (block[4 * g + 2]), _mm_unpacklo_epi64 (ab1, cd1));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (block[4 * g + 3]), _mm_unpackhi_epi64 (ab1, cd1));
    }
#else
    for (int p = 0; p < pieces; ++p)
        for (int k = 0; k < 4; ++k)
            block[p][k] = current[p] = xorshift32 (current[p]);
#endif
}

} // namespace veldrin
