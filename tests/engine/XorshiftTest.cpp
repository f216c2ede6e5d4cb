/*
 * Checks two shortcuts against plain xorshift32 stepping: a walk that yields several pieces of the
 * sequence side by side, and a jump that lands a given number of steps ahead. Both tests step one
 * state at a time and demand exact equality.
 */
#include "engine/Xorshift.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Every state a walk gives, in sequence order (pieces side by side, then the rest), and its last. */
uint32_t walkInOrder (uint32_t seed, uint32_t* out, int count)
{
    veldrin::XorshiftPieces walk (seed, count);
    const int length = walk.length();
    uint32_t block[veldrin::XorshiftPieces::pieces][4];
    for (int i = 0; i < length; i += 4)
    {
        walk.next (block);
        for (int p = 0; p < veldrin::XorshiftPieces::pieces; ++p)
            for (int k = 0; k < 4; ++k)
                out[p * length + i + k] = block[p][k];
    }
    // What count leaves over after pieces * length comes one state at a time, after the last
    // block.
    for (int i = veldrin::XorshiftPieces::pieces * length; i < count; ++i)
        out[i] = walk.nextOfTheRest();
    return walk.last();
}
} // namespace

TEST (Xorshift, InterleavedPiecesGiveExactlyTheSerialSequence)
{
    for (uint32_t seed : { 1u, 52848u, 0xDEADBEEFu, 4294967295u, 2654435761u * 69u + 40503u })
        for (int count : { 0, 1, 7, 8, 9, 31, 32, 33, 47, 8191 })
        {
            // The extra element keeps the vector non-empty when count is 0, where last must equal
            // the seed.
            std::vector<uint32_t> jumped ((size_t) count + 1);
            const uint32_t last = walkInOrder (seed, jumped.data(), count);
            uint32_t s = seed;
            for (int i = 0; i < count; ++i)
            {
                s = veldrin::xorshift32 (s);
                ASSERT_EQ (jumped[(size_t) i], s) << seed << " at " << i;
            }
            EXPECT_EQ (last, s);
        }
}

TEST (Xorshift, JumpMatchesStepping)
{
    for (uint32_t seed : { 1u, 0x80000000u, 0xDEADBEEFu })
    {
        uint32_t s = seed;
        // Compared before stepping, so a jump of 0 must return the seed itself.
        for (uint32_t steps = 0; steps <= 5000; ++steps, s = veldrin::xorshift32 (s))
        {
            if (steps < 70 || steps % 997 == 0 || steps == 4096)
            {
                ASSERT_EQ (veldrin::xorshift32Jump (seed, steps), s) << seed << " after " << steps;
            }
        }
    }
}
