#include "engine/Xorshift.h"

#if defined(__SSE2__)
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

uint32_t serialRun (uint32_t state, uint32_t* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = state = xorshift32 (state);
    return state;
}

#if defined(__SSE2__)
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

uint32_t xorshift32Sequence (uint32_t state, uint32_t* out, int count) noexcept
{
#if defined(__SSE2__)
    // Lane p of vector g walks piece 4g + p, out[(4g + p)·piece ..), one step at a time (two
    // vectors, so that two dependency chains overlap); every four steps each 4×4 block is
    // transposed so that each piece gets four consecutive states in one store.
    constexpr int pieces = 8;
    const int piece = count / (pieces * 4) * 4;
    if (piece > 0)
    {
        uint32_t starts[pieces];
        starts[0] = state;
        for (int p = 1; p < pieces; ++p)
            starts[p] = xorshift32Jump (starts[p - 1], (uint32_t) piece);
        __m128i v[2];
        for (int g = 0; g < 2; ++g)
            v[g] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (starts + 4 * g));
        for (int i = 0; i < piece; i += 4)
            for (int g = 0; g < 2; ++g)
            {
                const __m128i a = step (v[g]), b = step (a), c = step (b), d = step (c);
                v[g] = d;
                const __m128i ab0 = _mm_unpacklo_epi32 (a, b), ab1 = _mm_unpackhi_epi32 (a, b);
                const __m128i cd0 = _mm_unpacklo_epi32 (c, d), cd1 = _mm_unpackhi_epi32 (c, d);
                uint32_t* base = out + 4 * g * piece + i;
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (base), _mm_unpacklo_epi64 (ab0, cd0));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (base + piece), _mm_unpackhi_epi64 (ab0, cd0));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (base + 2 * piece), _mm_unpacklo_epi64 (ab1, cd1));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (base + 3 * piece), _mm_unpackhi_epi64 (ab1, cd1));
            }
        const int done = pieces * piece;
        return serialRun (out[done - 1], out + done, count - done);
    }
#endif
    return serialRun (state, out, count);
}

} // namespace veldrin
