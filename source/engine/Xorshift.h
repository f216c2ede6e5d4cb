#pragma once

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

/** The state `steps` xorshift32 steps after `state`, through its power-of-two jumps. */
uint32_t xorshift32Jump (uint32_t state, uint32_t steps) noexcept;

/** Fills out[0..count) with the next `count` xorshift32 states after `state` (exactly the serial
    sequence) and returns the last. The generator is linear over GF(2), so the run is cut into eight
    pieces whose starts are found by jumping, and vector lanes step the pieces side by side. */
uint32_t xorshift32Sequence (uint32_t state, uint32_t* out, int count) noexcept;

} // namespace veldrin
