/*
 * Checks RealTransform against juce::dsp::FFT on repeatable noise. The parameterised test computes
 * a reference for one order and direction, then runs both engines on the same input and compares
 * the scaled output within a tolerance that grows with the order and the peak. Two further tests
 * pin down the engine and gain reported for order 14, and require the magnitudes to equal std::abs
 * exactly.
 */
#include "analysis/RealTransform.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>

using veldrin::RealTransform;

namespace
{
// A fixed seed gives the same numbers on each run, so a failure can be repeated.
std::vector<float> noise (int count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) count);
    for (auto& v : x)
        v = uniform (random);
    return x;
}


// One parameter of the suite; the transform has 2^order real samples.
struct Case
{
    int order;
    RealTransform::Direction direction;
};

class RealTransformAgainstTheFramework : public ::testing::TestWithParam<Case>
{
};
} // namespace

// Both engines, fed the same numbers, give the framework's result up to float rounding: the
// forward bins as juce::dsp::FFT's real-only forward transform, the inverse (times its gain) as
// the framework's scaled inverse.
TEST_P (RealTransformAgainstTheFramework, AgreesToFloatRounding)
{
    const auto [order, direction] = GetParam();
    const int n = 1 << order;
    const bool inverse = direction == RealTransform::Direction::inverse;
    // The n/2 + 1 complex bins of a real signal take n + 2 floats: at order 12, 4096 samples
    // become 4098 floats.
    const int inputFloats = inverse ? n + 2 : n;
    const auto x = noise (inputFloats, (unsigned) order);

    juce::dsp::FFT reference (order);
    // The framework works in place and needs room for 2n floats, though less than that is input or
    // result.
    std::vector<float> expected (2 * (size_t) n, 0.0f);
    std::copy (x.begin(), x.end(), expected.begin());
    if (inverse)
    {
        expected[1] = expected[(size_t) n + 1] = 0.0f;   // bins 0 and n/2 of a real signal are real
        reference.performRealOnlyInverseTransform (expected.data());
        // Only the first n floats are the signal; the rest was working space.
        expected.resize ((size_t) n);
    }
    else
    {
        // With true the framework need only compute the bins from 0 to n/2, so just the first n +
        // 2 floats are compared.
        reference.performRealOnlyForwardTransform (expected.data(), true);
        expected.resize ((size_t) n + 2);
    }

    for (auto engine : { RealTransform::Engine::fastest, RealTransform::Engine::framework })
    {
        RealTransform transform (order, direction, engine);
        ASSERT_EQ (transform.size(), n);
        for (int repeat = 0; repeat < 2; ++repeat)   // the input may be overwritten: write it again
        {
            std::copy (x.begin(), x.end(), transform.input());
            if (inverse)
                transform.input()[1] = transform.input()[n + 1] = 0.0f;
            transform.perform();
            // The fastest engine's inverse may come unscaled, so the gain is applied before
            // comparing; forward bins need none.
            const float gain = inverse ? transform.inverseGain() : 1.0f;
            // Relative to the largest expected value: order 12 allows 2.4e-5 of the peak, order 14
            // allows 2.8e-5.
            const float tolerance = 2.0e-6f * (float) order * veldrin::test::peak (expected);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (transform.output()[i] * gain, expected[i], tolerance)
                    << "engine " << (int) engine << ", index " << i << ", repeat " << repeat;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (InstrumentSizes, RealTransformAgainstTheFramework,
                          ::testing::Values (Case { 12, RealTransform::Direction::forward },
                                             Case { 12, RealTransform::Direction::inverse },
                                             Case { 14, RealTransform::Direction::forward },
                                             Case { 14, RealTransform::Direction::inverse }),
                          [] (const ::testing::TestParamInfo<Case>& param) {
                              // Gives test names such as "Forward12". GoogleTest needs them unique
                              // and free of spaces and punctuation.
                              return std::string (param.param.direction == RealTransform::Direction::forward ? "Forward" : "Inverse")
                                     + std::to_string (param.param.order);
                          });

TEST (RealTransform, TheFastestEngineIsFftwWhereBuiltInAndTheInverseGainFollowsTheEngine)
{
    RealTransform fastest (14, RealTransform::Direction::inverse);
    RealTransform framework (14, RealTransform::Direction::inverse, RealTransform::Engine::framework);
    EXPECT_EQ (framework.engine(), RealTransform::Engine::framework);
    EXPECT_EQ (framework.inverseGain(), 1.0f);
#if JUCE_DSP_USE_STATIC_FFTW
    EXPECT_EQ (fastest.engine(), RealTransform::Engine::fastest);
    // FFTW leaves its inverse unscaled, n times too large. 16384 is 2^14, so the reciprocal is
    // exact in float and can be compared with EXPECT_EQ.
    EXPECT_EQ (fastest.inverseGain(), 1.0f / 16384.0f);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (fastest.input()) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (fastest.output()) % 16, 0u);
    EXPECT_NE (fastest.input(), fastest.output());
#endif
}

// The framework computes magnitudes as std::abs of a complex float (the hypotenuse rounded once);
// ours give the same floats, including at the extremes of the float range.
TEST (RealTransform, MagnitudesAreTheFrameworksBitForBit)
{
    auto bins = noise (2 * 4097, 7);
    // Squaring these directly in float would overflow (3.0e38) or vanish (1.0e-30), and -3.0e-39
    // is subnormal. A magnitude taken as a plain float root of squares would therefore fail here.
    const float extremes[] = { 0.0f, -0.0f, 1.0e-30f, -3.0e-39f, 3.0e38f, -2.5e38f, 1.0e19f, 1.0e-20f };
    for (size_t i = 0; i < std::size (extremes); ++i)
    {
        bins[2 * i] = extremes[i];
        // The offset of 3 pairs unlike sizes: bin 1 is (-0, 3.0e38), bin 4 is (3.0e38, 1.0e-20)
        // and bin 7 is (1.0e-20, 1.0e-30).
        bins[2 * i + 1] = extremes[(i + 3) % std::size (extremes)];
    }
    std::vector<float> ours (4097);
    RealTransform::magnitudes (bins.data(), ours.data(), 4097);
    for (int b = 0; b < 4097; ++b)
        ASSERT_EQ (ours[(size_t) b], std::abs (std::complex<float> (bins[(size_t) (2 * b)], bins[(size_t) (2 * b + 1)]))) << "bin " << b;
}
