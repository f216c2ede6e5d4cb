#include "sand/MersenneTwister.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using veldrin::MersenneTwister;

TEST (MersenneTwister, SameOutputsAsTheStandardEngineOneAtATimeAndInRuns)
{
    // Runs of odd lengths cross the 624-word refills at every offset; a few million outputs a seed.
    for (const uint32_t seed : { 5489u, 1u, 0u, 0xdeadbeefu })
    {
        std::mt19937 reference (seed);
        MersenneTwister own (seed);
        std::vector<uint32_t> run (5000);
        size_t length = 1, checked = 0;
        while (checked < 3'000'000)
        {
            for (int k = 0; k < 37; ++k, ++checked)
                ASSERT_EQ (own(), (uint32_t) reference()) << "seed " << seed << ", output " << checked;
            own.fill (run.data(), length);
            for (size_t k = 0; k < length; ++k, ++checked)
                ASSERT_EQ (run[k], (uint32_t) reference()) << "seed " << seed << ", output " << checked;
            length = length * 7 % 4999 + 1;
        }
    }
}

TEST (MersenneTwister, DefaultSeedDiscardAndEquality)
{
    std::mt19937 reference;
    MersenneTwister own, other;
    EXPECT_EQ (own(), (uint32_t) reference());
    EXPECT_NE (own, other);

    reference.discard (2000);
    own.discard (2000);
    EXPECT_EQ (own(), (uint32_t) reference());
    other.discard (2002);
    EXPECT_EQ (own, other);

    // The 10000th output of the default-seeded engine, as the C++ standard requires of mt19937.
    MersenneTwister fresh;
    fresh.discard (9999);
    EXPECT_EQ (fresh(), 4123659995u);
}
