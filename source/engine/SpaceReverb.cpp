/*
 * Reverberates a stereo block in place with eight delay lines that feed one another through a
 * Hadamard mix. For each sample, the mono input runs through two all-pass chains, the lines are
 * read at slowly moving points, and the mixed, damped taps are written back together with the
 * diffused input. Buffers, positions, damping and phases carry over between blocks, and zeroRun
 * counts the samples that wrote nothing but zeros, so an emptied network can be skipped. prepare
 * must run before process has any effect.
 */
#include "engine/SpaceReverb.h"
#include "engine/ExactlyEqual.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

namespace veldrin
{

namespace
{
constexpr double delaySeconds[SpaceReverb::numLines] = { 0.0297, 0.0371, 0.0411, 0.0437, 0.0531, 0.0593, 0.0677, 0.0739 };
// Lengths in samples at 44100 Hz, scaled to the actual rate in prepare. Each stage of the second
// chain is 13 samples longer, so the two chains give different outputs from the same mono input.
constexpr int allPassBase[2][SpaceReverb::numAllPasses] = { { 142, 107, 379, 277 }, { 155, 120, 392, 290 } };
constexpr float twoPiF = 6.2831855f;
constexpr float inputSigns[SpaceReverb::numLines] = { 1, 1, -1, -1, 1, 1, -1, -1 };

int roundHalfAway (double x) { return (int) std::round (x); }

/** Unnormalised 8-point Walsh–Hadamard transform in natural order, in place. */
inline void hadamard8 (float* h) noexcept
{
    // Three passes with spans 1, 2 and 4 take 24 additions and subtractions instead of a full 8 ×
    // 8 product. A lone 1 in the first place becomes eight ones, so the length of the vector grows
    // by the square root of 8, which the caller scales away.
    for (int span = 1; span < 8; span <<= 1)
        for (int i = 0; i < 8; i += span << 1)
            for (int j = i; j < i + span; ++j)
            {
                const float a = h[j], b = h[j + span];
                h[j] = a + b;
                h[j + span] = a - b;
            }
}
} // namespace

void SpaceReverb::prepare (double rate)
{
    sampleRate = rate;
    for (int i = 0; i < numLines; ++i)
    {
        // At 44100 Hz the first line gets 1768 samples in a buffer of 1832. The 64 spare ones
        // leave room for the modulation, which at that rate moves the read point up to 14 samples
        // either way, at most 11 beyond the nominal length.
        lengths[(size_t) i] = roundHalfAway (rate * 1.35 * delaySeconds[i]);
        lines[(size_t) i].assign ((size_t) lengths[(size_t) i] + 64, 0.0f);
        writePositions[(size_t) i] = 0;
        damping[(size_t) i] = 0.0f;
        phases[(size_t) i] = 0.8f * (float) i;
        phaseSteps[(size_t) i] = (float) (twoPiF * (0.11 + 0.037 * i) / rate);
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < numAllPasses; ++s)
        {
            auto& ap = allPasses[(size_t) c][(size_t) s];
            ap.buffer.assign ((size_t) std::max (1, roundHalfAway (rate / 44100.0 * allPassBase[c][s])), 0.0f);
            ap.position = 0;
        }
    // No depth of 0 or more equals -1, so the next process call recomputes the gains for the new
    // lengths and rate.
    gainsDepth = -1.0f;
    zeroRun = 0;
    // After this many samples in a row that wrote zeros, every ring has been overwritten
    // completely, including the longest.
    longestBuffer = 0;
    for (const auto& line : lines)
        longestBuffer = std::max (longestBuffer, (int) line.size());
    for (const auto& chain : allPasses)
        for (const auto& ap : chain)
            longestBuffer = std::max (longestBuffer, (int) ap.size());
}

// Positions and phases stay as they are, since any position is valid in a ring of zeros. Nothing
// is allocated, so this can run between audio blocks.
void SpaceReverb::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& chain : allPasses)
        for (auto& ap : chain)
            std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);
    damping.fill (0.0f);
    zeroRun = 0;
}

// Steps sample by sample exactly as process does. One multiplied step would round differently, and
// the modulation after a skipped silence would no longer match a run without the skip.
void SpaceReverb::advanceModulation (int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        for (int i = 0; i < numLines; ++i)
        {
            auto& phase = phases[(size_t) i];
            phase += phaseSteps[(size_t) i];
            if (phase > twoPiF)
                phase -= twoPiF;
        }
}

float SpaceReverb::diffuse (std::array<AllPass, numAllPasses>& chain, float x, bool& wroteNonZero) noexcept
{
    float u = x;
    for (auto& ap : chain)
    {
        // A Schroeder all-pass with a coefficient of 0.6: it smears the input in time but passes
        // all frequencies at equal strength. The old buffer value must be read before the new one
        // replaces it.
        const float y = -0.6f * u + ap.buffer[(size_t) ap.position];
        const float written = u + 0.6f * y;
        ap.buffer[(size_t) ap.position] = written;
        wroteNonZero |= ! exactlyEqual (written, 0.0f);
        if (++ap.position == (int) ap.size())
            ap.position = 0;
        u = y;
    }
    return u;
}

// The line gains depend only on "depth", so they are recomputed when it moves, not every sample.
void SpaceReverb::updateLineGains (float depth)
{
    if (exactlyEqual (depth, gainsDepth))
        return;
    gainsDepth = depth;
    // Depth 0 decays in 0.5 s, 0.5 in about 2.6 s and 1 in 14 s. Each line's gain is what makes
    // repeated passes lose 60 dB in that time, so longer lines get smaller gains: the first has
    // about 0.57 at depth 0. The cap keeps every gain below 1.
    const double decaySeconds = 0.5 * std::pow (28.0, (double) depth);
    for (int i = 0; i < numLines; ++i)
        lineGains[(size_t) i] = (float) std::min (std::pow (10.0, -3.0 * lengths[(size_t) i] / (sampleRate * decaySeconds)), 0.99985);
}

void SpaceReverb::process (float* left, float* right, int numSamples, float space, float depth)
{
    if (! isPrepared())
        return;
    updateLineGains (depth);

    // Both halves are needed: the rings and damping must hold nothing, and the input must add
    // nothing.
    if (zeroRun >= longestBuffer
        && juce::FloatVectorOperations::findMinAndMax (left, numSamples) == juce::Range<float>()
        && juce::FloatVectorOperations::findMinAndMax (right, numSamples) == juce::Range<float>())
    {
        advanceModulation (numSamples);   // the output would be exactly the silent input
        return;
    }

    const float wet = 1.1f * space;
    const float dry = 1.0f - 0.35f * space;
    const float modDepth = (float) (14.0 * sampleRate / 44100.0);

    // The per-line state in locals for the loop (the stores into the lines cannot touch them).
    float* line[numLines];
    int size[numLines], position[numLines], back[numLines];
    float damp[numLines], gain[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        line[i] = lines[(size_t) i].data();
        size[i] = (int) lines[(size_t) i].size();
        position[i] = writePositions[(size_t) i];
        back[i] = lengths[(size_t) i] - 3;
        damp[i] = damping[(size_t) i];
        gain[i] = lineGains[(size_t) i];
    }

    for (int done = 0; done < numSamples; done += sinesPerPass)
    {
        const int count = std::min (sinesPerPass, numSamples - done);
        // The modulation's sines first, for a run of samples: they depend on nothing the signal
        // does, and the loop below then calls nothing and keeps its state in registers.
        float sines[sinesPerPass][numLines];
        for (int n = 0; n < count; ++n)
            for (int i = 0; i < numLines; ++i)
            {
                auto& phase = phases[(size_t) i];
                phase += phaseSteps[(size_t) i];
                if (phase > twoPiF)
                    phase -= twoPiF;
                sines[n][i] = std::sin (phase);
            }

        for (int n = 0; n < count; ++n)
        {
            float& outLeft = left[done + n];
            float& outRight = right[done + n];
            const float x = 0.5f * (outLeft + outRight);
            bool wroteNonZero = false;
            const float a = diffuse (allPasses[0], x, wroteNonZero);
            const float b = diffuse (allPasses[1], x, wroteNonZero);

            float taps[numLines];
            // All eight taps are read before any line is written, so the order of the lines has no
            // influence on the mix.
            for (int i = 0; i < numLines; ++i)
            {
                // With position 10, back 1765, size 1832 and a sine of 0, r starts at -1755 and
                // wraps to 77. The fraction then blends two neighbouring samples, without which
                // the moving read point would jump from sample to sample.
                float r = (float) (position[i] - back[i]) + modDepth * sines[n][i];
                while (r < 0.0f)
                    r += (float) size[i];
                // r lies in [0, size] here (size itself only by rounding): a subtraction wraps it, not a division.
                int i0 = (int) r;
                const float frac = r - (float) i0;
                if (i0 >= size[i])
                    i0 -= size[i];
                const int i1 = i0 + 1 == size[i] ? 0 : i0 + 1;
                const float s0 = line[i][i0];
                const float s1 = line[i][i1];
                taps[i] = s0 + (s1 - s0) * frac;
            }

            float h[numLines];
            std::copy (taps, taps + numLines, h);
            hadamard8 (h);

            for (int i = 0; i < numLines; ++i)
            {
                auto& d = damp[i];
                // The factor 0.35355338 is 1 / sqrt(8) and makes the mix keep its energy, leaving
                // the decay to the gain and to this one-pole low-pass, which takes more from the
                // highs on every pass.
                d += 0.62f * (0.35355338f * h[i] * gain[i] - d);
                // Even lines take the first chain and odd lines the second, matching the outputs
                // below, where the left is built from even taps and the right from odd ones.
                const float e = ((i & 1) == 0 ? a : b) * inputSigns[i];
                auto& w = position[i];
                // Bounds what can circulate in the loop. A NaN passes through the clamp, so the
                // caller has to check the output and call clear.
                const float written = std::clamp (d + 0.3f * e, -4.0f, 4.0f);
                line[i][w] = written;
                // The damping state is tested as well, because it can cancel against the input and
                // write a zero while sound is still left in it.
                wroteNonZero |= ! exactlyEqual (written, 0.0f) || ! exactlyEqual (d, 0.0f);
                if (++w == size[i])
                    w = 0;
            }

            zeroRun = wroteNonZero ? 0 : zeroRun + 1;
            // outLeft on the right-hand side is still the dry input. At space 1 the mix is 1.1 wet
            // and 0.65 dry, at 0.5 it is 0.55 and 0.825.
            outLeft = 0.5f * (taps[0] - taps[2] + taps[4] - taps[6]) * wet + outLeft * dry;
            outRight = 0.5f * (taps[1] - taps[3] + taps[5] - taps[7]) * wet + outRight * dry;
        }
    }
    // The loop worked on local copies, so without this the next block would start from old
    // positions and damping.
    for (int i = 0; i < numLines; ++i)
    {
        writePositions[(size_t) i] = position[i];
        damping[(size_t) i] = damp[i];
    }
}

} // namespace veldrin
