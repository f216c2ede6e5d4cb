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

/** Walks the `count` xorshift32 states after `state` as eight equal pieces side by side, four
    states of every piece per call, and then what is left one at a time. The generator is linear
    over GF(2), so each piece's start is found by jumping, and vector lanes step the pieces
    together, free of the serial dependency of one step on the previous. */
class XorshiftPieces
{
public:
    static constexpr int pieces = 8;

    XorshiftPieces (uint32_t state, int count) noexcept;

    /** States per piece, a multiple of four; piece p holds states p·length() .. (p + 1)·length() − 1. */
    int length() const noexcept { return pieceLength; }

    /** The next four states of every piece: block[p][0..3]. */
    void next (uint32_t (&block)[pieces][4]) noexcept;

    /** Once every piece is walked (the last piece ends where the rest begins): the states from
        pieces·length() on, one per call. */
    uint32_t nextOfTheRest() noexcept { return current[pieces - 1] = xorshift32 (current[pieces - 1]); }

    /** Once everything is walked: the last state drawn (the starting state if none was). */
    uint32_t last() const noexcept { return current[pieces - 1]; }

private:
    int pieceLength = 0;
    alignas (16) uint32_t current[pieces];   // each piece's latest state
};

} // namespace veldrin
