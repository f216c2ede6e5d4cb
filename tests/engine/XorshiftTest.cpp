#include "engine/Xorshift.h"

#include <gtest/gtest.h>

#include <vector>

TEST (Xorshift, InterleavedPiecesGiveExactlyTheSerialSequence)
{
    for (uint32_t seed : { 1u, 52848u, 0xDEADBEEFu, 4294967295u, 2654435761u * 69u + 40503u })
        for (int count : { 0, 1, 7, 8, 9, 31, 32, 33, 47, 8191 })
        {
            std::vector<uint32_t> jumped ((size_t) count + 1);
            const uint32_t last = veldrin::xorshift32Sequence (seed, jumped.data(), count);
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
        for (uint32_t steps = 0; steps <= 5000; ++steps, s = veldrin::xorshift32 (s))
        {
            if (steps < 70 || steps % 997 == 0 || steps == 4096)
            {
                ASSERT_EQ (veldrin::xorshift32Jump (seed, steps), s) << seed << " after " << steps;
            }
        }
    }
}
