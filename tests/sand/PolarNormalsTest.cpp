#include "sand/PolarNormals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using veldrin::MersenneTwister;
using veldrin::NormalPairColumns;
using veldrin::PolarNormals;

namespace
{
uint32_t bitsOf (float f)
{
    uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}

/** The next outputs of two generators agree for longer than a whole state: their states agree. */
template <class A, class B>
bool sameState (A a, B b)
{
    for (int k = 0; k < 700; ++k)
        if ((uint32_t) a() != (uint32_t) b())
            return false;
    return true;
}

/** Runs of 2 x pairs normals from std::normal_distribution, a new distribution each run, against
    the same runs from drawPairs into two columns; a few million draws in all. */
template <class Generator>
void expectSameDrawsAsTheStandardDistribution (uint32_t seed, const PolarNormals::Form& form)
{
    std::mt19937 reference (seed);
    Generator own (seed);
    std::vector<float> firsts[2], seconds[2];
    size_t pairs = 1, drawn = 0;
    while (drawn < 3'000'000)
    {
        for (int c = 0; c < 2; ++c)
        {
            firsts[c].assign (pairs, 0.0f);
            seconds[c].assign (pairs, 0.0f);
        }
        const bool twoColumns = pairs % 2 == 0;
        const NormalPairColumns columns { { firsts[0].data(), firsts[1].data() },
                                          { seconds[0].data(), seconds[1].data() }, twoColumns ? 2 : 1 };
        PolarNormals::drawPairs (own, pairs, columns, form);

        std::normal_distribution<float> normal (0.0f, 1.0f);
        for (size_t p = 0; p < pairs; ++p, drawn += 2)
        {
            const int column = twoColumns ? (int) (p % 2) : 0;
            const size_t row = twoColumns ? p / 2 : p;
            const float first = normal (reference), second = normal (reference);
            ASSERT_EQ (bitsOf (firsts[column][row]), bitsOf (first)) << form.name << ", seed " << seed << ", draw " << drawn;
            ASSERT_EQ (bitsOf (seconds[column][row]), bitsOf (second)) << form.name << ", seed " << seed << ", draw " << drawn + 1;
        }
        ASSERT_TRUE (sameState (reference, own)) << "after draw " << drawn;
        pairs = pairs * 5 % 24001 + 1;
    }
}
} // namespace

TEST (PolarNormals, SameDrawsAndGeneratorStateAsTheStandardDistribution)
{
    RecordProperty ("polarForm", PolarNormals::formInUse().name);
    for (const auto* form : PolarNormals::runnableForms())
    {
        expectSameDrawsAsTheStandardDistribution<MersenneTwister> (1, *form);
        expectSameDrawsAsTheStandardDistribution<MersenneTwister> (0x5eed, *form);
        expectSameDrawsAsTheStandardDistribution<std::mt19937> (7, *form);
    }
}

TEST (PolarNormals, CanonicalIsTheStandardCanonicalOfEveryRoundingCase)
{
    // Every high half with low halves at and around the rounding points (words from 2^24 up round),
    // then the top words, which round up to 1 and are kept just below it.
    struct OneWord
    {
        using result_type = uint32_t;
        uint32_t word;
        static constexpr uint32_t min() { return 0; }
        static constexpr uint32_t max() { return 0xffffffffu; }
        uint32_t operator()() { return word; }
    };
    auto check = [] (uint32_t word) {
        OneWord g { word };
        const float expected = std::generate_canonical<float, 24> (g);
        ASSERT_EQ (bitsOf (PolarNormals::canonical (word)), bitsOf (expected)) << word;
    };
    for (uint32_t high = 0; high < 0x10000u; ++high)
        for (const uint32_t low : { 0x0u, 0x1u, 0x3fu, 0x40u, 0x41u, 0x7fu, 0x80u, 0x81u, 0xbfu, 0xc0u, 0xffu,
                                    0x100u, 0x17fu, 0x180u, 0x7fffu, 0x8000u, 0x8001u, 0xff7fu, 0xff80u, 0xffffu })
            check ((high << 16) | low);
    for (uint32_t word = 0xffffff00u; word != 0; ++word)
        check (word);
    EXPECT_EQ (PolarNormals::canonical (0xffffffffu), 0.99999994f);
    EXPECT_LT (PolarNormals::canonical (0xffffffffu), 1.0f);
}
