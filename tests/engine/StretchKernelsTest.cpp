/*
 * Checks the stretch kernels against plain reference functions, mostly bit for bit, on repeatable
 * spectrum-like data. Most tests loop over the forms that this processor can run, while some call
 * the free functions, which go through the form in use. Several also compare a reference with
 * values worked out by hand, so that a mistake shared by a kernel and its reference would still
 * show. Sizes are chosen to leave remainders after whole groups of eight.
 */
#include "engine/StretchKernels.h"
#include "engine/Xorshift.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace veldrin;

namespace
{
/** A spectrum-like row: mostly small values with a few strong peaks, all at least zero. */
std::vector<float> spectrumLike (int n, unsigned seed)
{
    // The fixed seed gives the same row on every run. n must be at least 1, because the peak loop
    // runs at least once and takes a remainder by n.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> small (0.0f, 0.01f), strong (0.5f, 2.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = small (rng);
    // A row of 8193 values gets 41 peaks at most, fewer if two land on the same index.
    for (int k = 0; k < n / 200 + 1; ++k)
        x[(size_t) (rng() % (unsigned) n)] = strong (rng);
    return x;
}

// Comparing bytes is stricter than comparing values: 0 and -0 count as different, and NaNs with
// the same bits count as equal.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp may not be given an empty vector's null data, even for no bytes.
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

/** The interleaved (cos, sin) table the placing kernels read. */
const std::vector<float>& rotationTable()
{
    // Built once, on first use, and shared by the later calls. Angles are worked out in double and
    // rounded to float at the end; entry k has its cosine at 2k and its sine at 2k + 1.
    static const auto table = [] {
        std::vector<float> t (2 * stretchKernels::phaseTableSize);
        for (int k = 0; k < stretchKernels::phaseTableSize; ++k)
        {
            const double angle = juce::MathConstants<double>::twoPi * k / stretchKernels::phaseTableSize;
            t[(size_t) (2 * k)] = (float) std::cos (angle);
            t[(size_t) (2 * k + 1)] = (float) std::sin (angle);
        }
        return t;
    }();
    return table;
}

// One more than a multiple of eight, so a full-size run also goes through the handling of a single
// leftover value.
constexpr int frameBins = 8193;

/** Every form the processor runs, named for a failure message. */
const std::vector<const stretchKernels::KernelForm*>& forms()
{
    static const auto all = stretchKernels::runnableKernelForms();
    return all;
}
} // namespace

// The free functions run the AVX2 form where the processor has it; the sanitizer runs set the
// variable for the baseline one, so that the whole engine is checked with each.
TEST (StretchKernels, TheFormInUseIsAvx2WhereThereIsOneUnlessTheVariableSaysOtherwise)
{
    ASSERT_FALSE (forms().empty());
    EXPECT_STREQ (forms().front()->name, "baseline");
    // Only the variable's presence counts, so even an empty value asks for the baseline form. If
    // the processor can run just one form, front and back are the same and both cases agree.
    const bool plainWanted = std::getenv (stretchKernels::noAvx2Variable) != nullptr;
    EXPECT_EQ (&stretchKernels::kernelFormInUse(), plainWanted ? forms().front() : forms().back());
    RecordProperty ("kernelForm", stretchKernels::kernelFormInUse().name);
}

TEST (StretchKernels, FirstAtLeastMatchesItsReference)
{
    const auto x = spectrumLike (frameBins, 7);
    // Ends at from + 7, + 8 and + 17 fall just short of, on and past groups of eight, and end ==
    // from gives an empty range. The threshold x[4100] equals a stored value, which tests that
    // equality counts as a match, and 3.0 lies above the highest possible peak.
    for (int from : { 0, 3, 4, 9, 8180 })
        for (int end : { from, from + 1, from + 7, from + 8, from + 17, 8188, frameBins })
            for (float threshold : { 0.0f, 0.005f, 0.5f, x[4100], 3.0f })
            {
                // From 8180, an end of from + 17 would be 8197, beyond the row.
                if (end < from || end > frameBins)
                    continue;
                ASSERT_EQ (stretchKernels::firstAtLeast (x.data(), from, end, threshold), stretchKernels::firstAtLeastReference (x.data(), from, end, threshold))
                    << from << " " << end << " " << threshold;
            }
    // The reference form itself: the first index at or above the threshold, or the end.
    EXPECT_LE (stretchKernels::firstAtLeastReference (x.data(), 0, frameBins, x[4100]), 4100);
    EXPECT_EQ (stretchKernels::firstAtLeastReference (x.data(), 0, frameBins, 3.0f), frameBins);
}

TEST (StretchKernels, ReadSteppedMatchesItsReferenceBitForBit)
{
    for (int size : { frameBins, 17, 5, 2 })
    {
        const auto x = spectrumLike (size, (unsigned) size);
        // The steps run from hardly moving at all to leaving the row after the first read, so both
        // ends of the position arithmetic are covered.
        for (double step : { 1.0e-7, 0.37, 0.5, 0.8909, 1.0, 1.2345, 2.0, 3.7, 1.0e6 })
            for (int count : { 0, 3, 4, 9, frameBins })
                for (float gain : { 1.0f, 2.5f })
                {
                {
                    // The two outputs start from different fill values, -2 here and -1 for the
                    // form, so an element that either side fails to write shows up as a mismatch.
                    std::vector<float> reference ((size_t) count, -2.0f);
                    stretchKernels::readSteppedReference (x.data(), size, step, gain, reference.data(), count);
                    for (const auto* form : forms())
                    {
                        std::vector<float> vector ((size_t) count, -1.0f);
                        form->readStepped (x.data(), size, step, gain, vector.data(), count);
                        ASSERT_TRUE (sameBits (vector, reference)) << form->name << " " << size << " " << step << " " << count << " " << gain;
                    }
                }
                }
    }
    // The reference form reads linearly between neighbours and gives 0 past the end.
    const std::vector<float> ramp { 0.0f, 1.0f, 2.0f, 3.0f };
    std::vector<float> out (9);
    stretchKernels::readSteppedReference (ramp.data(), 4, 0.5, 2.0f, out.data(), 9);
    // Output i reads position i × 0.5 and doubles it: i = 1 gives 0.5 × 2 = 1. Position 3.0 is the
    // last element and still reads 6, while 3.5 has no right neighbour and gives 0.
    EXPECT_EQ (out, (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.0f, 0.0f }));
}

TEST (StretchKernels, PlaceFourMatchesPlaceOneBitForBit)
{
    const auto magnitudes = spectrumLike (64, 3);
    uint32_t states[4];
    uint32_t s = 0xDEADBEEFu;
    for (int trial = 0; trial < 200; ++trial)
    {
        // Each trial carries the generator on from the last, so the states keep changing. The
        // start must not be zero, since xorshift never leaves zero.
        for (auto& state : states)
            state = s = veldrin::xorshift32 (s);
        // b goes no higher than 59, so the fourth bin is at most 62 and its pair ends at index
        // 125, inside the 128 floats.
        const int b = trial % 60;
        std::vector<float> four (128, 0.0f), one (128, 0.0f);
        stretchKernels::placeFour (magnitudes.data(), states, rotationTable().data(), four.data(), b);
        for (int k = 0; k < 4; ++k)
            stretchKernels::placeOne (magnitudes.data(), states[k], rotationTable().data(), one.data(), b + k);
        ASSERT_TRUE (sameBits (four, one)) << trial;
    }
}

TEST (StretchKernels, PlaceAtRandomPhasesMatchesItsReferenceBitForBit)
{
    const auto magnitudes = spectrumLike (frameBins, 11);
    // The last seed wraps modulo 2^32 to 2767481580, which is well defined for unsigned
    // arithmetic.
    for (uint32_t seed : { 1u, 52848u, 0xDEADBEEFu, 2654435761u * 69u + 40503u })
        for (int end : { 1, 2, 9, 33, 34, 100, 8192 })
        {
            std::vector<float> reference (2 * frameBins, 0.0f);
            uint32_t referenceState = seed;
            stretchKernels::placeAtRandomPhasesReference (magnitudes.data(), referenceState, rotationTable().data(), reference.data(), end);
            for (const auto* form : forms())
            {
                std::vector<float> vector (2 * frameBins, 0.0f);
                uint32_t vectorState = seed;
                form->placeAtRandomPhases (magnitudes.data(), vectorState, rotationTable().data(), vector.data(), end);
                // The whole zero-filled buffer is compared, so a form that writes beyond the bins
                // the reference touches fails as well.
                ASSERT_TRUE (sameBits (vector, reference)) << form->name << " " << seed << " " << end;
                // The state is passed by reference and carries on into later calls. A form that
                // drew too many or too few numbers could match here and still change what is
                // placed next.
                EXPECT_EQ (vectorState, referenceState) << form->name;
            }
        }
}

TEST (StretchKernels, BlendAndSumOfSquaresMatchTheirReferences)
{
    const auto a0 = spectrumLike (frameBins, 1), a1 = spectrumLike (frameBins, 2), b0 = spectrumLike (frameBins, 3), b1 = spectrumLike (frameBins, 4);
    for (int n : { frameBins, 16, 7, 1 })
        for (bool withB : { false, true })
            for (const auto* form : forms())
            {
                // Without B both of its pointers are null, and a form has to blend A alone.
                const stretchKernels::SnapshotPair pair { a0.data(), a1.data(), withB ? b0.data() : nullptr, withB ? b1.data() : nullptr };
                std::vector<float> m ((size_t) n), floorCopy ((size_t) n), mReference ((size_t) n), floorReference ((size_t) n);
                const auto lanes = form->blendSnapshots (pair, 0.3f, 0.6f, 1.7f, m.data(), floorCopy.data(), n);
                const auto serial = stretchKernels::blendSnapshotsReference (pair, 0.3f, 0.6f, 1.7f, mReference.data(), floorReference.data(), n);
                ASSERT_TRUE (sameBits (m, mReference)) << form->name << " " << n << " " << withB;
                ASSERT_TRUE (sameBits (floorCopy, mReference));
                ASSERT_TRUE (sameBits (floorReference, mReference));
                EXPECT_EQ (lanes.largest, serial.largest);
                // The lanes' own sum, exactly: bin i squared into float lane i mod 8 (the tail in lane 0),
                // the lanes then summed in double in order. Every form must keep it.
                float laneSums[8] = {};
                for (int i = 0; i < n; ++i)
                    laneSums[i < n / 8 * 8 ? i % 8 : 0] += mReference[(size_t) i] * mReference[(size_t) i];
                double laneTotal = 0.0;
                for (float lane : laneSums)
                    laneTotal += lane;
                EXPECT_EQ (lanes.energy, laneTotal) << form->name << " " << n << " " << withB;
                // Float lanes against one double sum: the same up to the lanes' rounding.
                EXPECT_NEAR (lanes.energy, serial.energy, 1.0e-5 * serial.energy) << n << " " << withB;
                const double squares = form->sumOfSquares (m.data(), n);
                EXPECT_NEAR (squares, stretchKernels::sumOfSquaresReference (m.data(), n), 1.0e-5 * serial.energy);
                // Exact equality with the baseline keeps results from depending on which form a
                // processor runs, which the tolerance above would not guarantee.
                EXPECT_EQ (squares, forms().front()->sumOfSquares (m.data(), n)) << form->name << ": every form sums alike";
                EXPECT_NEAR (serial.energy, stretchKernels::sumOfSquaresReference (m.data(), n), 1.0e-12 * serial.energy);
            }
    // The blend itself, by hand, at one bin: A between its snapshots, mixed with B × pureGain.
    const stretchKernels::SnapshotPair pair { a0.data(), a1.data(), b0.data(), b1.data() };
    float m = 0, copy = 0;
    stretchKernels::blendSnapshotsReference (pair, 0.25f, 0.5f, 2.0f, &m, &copy, 1);
    // The weights come to 0.375 and 0.125 for A's snapshots, and 0.75 and 0.25 for B's after its
    // gain of 2.
    const float expected = (a0[0] * 0.75f + a1[0] * 0.25f) * 0.5f + (b0[0] * 0.75f + b1[0] * 0.25f) * 2.0f * 0.5f;
    EXPECT_NEAR (m, expected, 1.0e-6f * std::abs (expected) + 1.0e-9f);
}

TEST (StretchKernels, OverlapAddWritesThenAddsTheWindowedFrame)
{
    const auto left = spectrumLike (frameBins, 5), right = spectrumLike (frameBins, 6), window = spectrumLike (frameBins, 8);
    // The ring starts out non-zero, so a first pass that added instead of overwriting would be
    // noticed. Whole rings are compared, so values from n onwards must also stay as they were.
    const auto ringStart = spectrumLike (frameBins, 9);
    for (int n : { frameBins, 16, 7, 1 })
        for (const auto* form : forms())
        {
            std::vector<float> ringLeft = ringStart, ringRight = ringStart;
            // The final flag chooses between overwriting the ring (true) and adding to it (false),
            // so the overwriting call has to come first.
            form->overlapAdd ({ left.data(), right.data(), window.data() }, { ringLeft.data(), ringRight.data() }, n, true);
            form->overlapAdd ({ right.data(), left.data(), window.data() }, { ringLeft.data(), ringRight.data() }, n, false);
            std::vector<float> expectedLeft = ringStart, expectedRight = ringStart;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                expectedLeft[i] = left[i] * window[i];
                // Product and sum are separate operations here. A form that fused them would round
                // once instead of twice and could differ in the last bit.
                expectedLeft[i] += right[i] * window[i];
                expectedRight[i] = right[i] * window[i];
                expectedRight[i] += left[i] * window[i];
            }
            ASSERT_TRUE (sameBits (ringLeft, expectedLeft)) << form->name << " " << n;
            ASSERT_TRUE (sameBits (ringRight, expectedRight)) << form->name << " " << n;
        }
}
