#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veldrin
{

/** xorshift32: s ^= s << 13; s ^= s >> 17; s ^= s << 5. */
inline uint32_t xorshift32 (uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/** Fills out[0..count) with the next `count` xorshift32 states after `state` (exactly the serial
    sequence) and returns the last. The generator is linear over GF(2), so eight interleaved lanes
    can each jump eight steps at once through byte tables, which frees the loop from the serial
    dependency of one step on the previous. */
uint32_t xorshift32Sequence (uint32_t state, uint32_t* out, int count) noexcept;

} // namespace veldrin
