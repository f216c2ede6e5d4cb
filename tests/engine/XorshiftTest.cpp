#include "engine/Xorshift.h"

#include <gtest/gtest.h>

#include <vector>

TEST (Xorshift, JumpingLanesGiveExactlyTheSerialSequence)
{
    for (uint32_t seed : { 1u, 52848u, 0xDEADBEEFu, 4294967295u, 2654435761u * 69u + 40503u })
        for (int count : { 0, 1, 7, 8, 9, 8191 })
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
