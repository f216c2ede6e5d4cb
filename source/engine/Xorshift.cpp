#include "engine/Xorshift.h"

namespace veldrin
{

namespace
{
constexpr int lanes = 8;

/** Eight xorshift32 steps as four byte tables: step8(s) = T0[byte 0] ^ T1[byte 1] ^ T2[byte 2] ^ T3[byte 3]. */
struct JumpTables
{
    std::array<std::array<uint32_t, 256>, 4> tables {};

    JumpTables()
    {
        uint32_t column[32];
        for (int bit = 0; bit < 32; ++bit)
        {
            uint32_t s = 1u << bit;
            for (int k = 0; k < lanes; ++k)
                s = xorshift32 (s);
            column[bit] = s;
        }
        for (int t = 0; t < 4; ++t)
            for (int v = 0; v < 256; ++v)
            {
                uint32_t sum = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (v & (1 << bit))
                        sum ^= column[8 * t + bit];
                tables[(std::size_t) t][(std::size_t) v] = sum;
            }
    }

    uint32_t jump (uint32_t s) const noexcept
    {
        return tables[0][s & 255u] ^ tables[1][(s >> 8) & 255u] ^ tables[2][(s >> 16) & 255u] ^ tables[3][s >> 24];
    }
};
} // namespace

uint32_t xorshift32Sequence (uint32_t state, uint32_t* out, int count) noexcept
{
    static const JumpTables jumps;
    int i = 0;
    for (; i < count && i < lanes; ++i)
        out[i] = state = xorshift32 (state);
    for (; i < count; ++i)
        out[i] = jumps.jump (out[i - lanes]);
    return count > 0 ? out[count - 1] : state;
}

} // namespace veldrin
