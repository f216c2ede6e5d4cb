#include "sand/MersenneTwister.h"
#include "engine/InstructionSets.h"

#include <algorithm>
#include <cstring>

namespace veldrin
{

namespace
{
constexpr size_t n = MersenneTwister::stateSize, shift = 397, rest = n - shift;     // rest: 227
constexpr uint32_t upperBit = 0x80000000u, lowerBits = 0x7fffffffu, matrix = 0x9908b0dfu;

// Branch-free, so that the loops below vectorise.
inline uint32_t twisted (uint32_t word, uint32_t following, uint32_t distant)
{
    const uint32_t y = (word & upperBit) | (following & lowerBits);
    return distant ^ (y >> 1) ^ ((0u - (y & 1u)) & matrix);
}

inline uint32_t temper (uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
}
} // namespace

void MersenneTwister::seed (result_type value)
{
    state[0] = value;
    for (uint32_t i = 1; i < n; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    next = n;
}

namespace
{
// Inlined, so that it is compiled (and vectorised) into each form below. Words [0, 227) read words
// not yet twisted; words [227, 623) read ones twisted earlier in this pass, at least 227 places
// back, so each run of eight is independent of itself.
[[gnu::always_inline]] inline void twistAndTemper (uint32_t* s, uint32_t* tempered)
{
    for (size_t i = 0; i < rest; ++i)
        s[i] = twisted (s[i], s[i + 1], s[i + shift]);
    for (size_t i = rest; i < n - 1; ++i)
        s[i] = twisted (s[i], s[i + 1], s[i - rest]);
    s[n - 1] = twisted (s[n - 1], s[0], s[shift - 1]);

    for (size_t i = 0; i < n; ++i)
        tempered[i] = temper (s[i]);
}

void twistAndTemperBaseline (uint32_t* s, uint32_t* tempered) { twistAndTemper (s, tempered); }

#if VELDRIN_WIDE_KERNELS
// Integer work only: the same words in eight lanes as in four.
__attribute__ ((target ("avx2"))) void twistAndTemperAvx2 (uint32_t* s, uint32_t* tempered) { twistAndTemper (s, tempered); }

#endif

using TwistAndTemper = void (*) (uint32_t*, uint32_t*);

TwistAndTemper chooseTwistAndTemper()
{
#if VELDRIN_WIDE_KERNELS
    if (avx2Wanted())
        return twistAndTemperAvx2;
#endif
    return twistAndTemperBaseline;
}
} // namespace

void MersenneTwister::refill()
{
    // Chosen on first use, so that an engine drawn from while the program starts finds it chosen.
    static const TwistAndTemper twistAndTemperInUse = chooseTwistAndTemper();
    twistAndTemperInUse (state.data(), tempered.data());
    next = 0;
}

void MersenneTwister::fill (result_type* out, size_t count)
{
    while (count > 0)
    {
        if (next == n)
            refill();
        const size_t run = std::min (count, n - next);
        std::memcpy (out, tempered.data() + next, run * sizeof (result_type));
        out += run;
        count -= run;
        next += run;
    }
}

void MersenneTwister::discard (unsigned long long count)
{
    while (count > 0)
    {
        if (next == n)
            refill();
        const size_t run = (size_t) std::min<unsigned long long> (count, n - next);
        count -= run;
        next += run;
    }
}

} // namespace veldrin
