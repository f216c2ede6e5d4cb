#include "engine/StretchFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using veldrin::StretchFrame;

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// The per-hop tables stand in for an energy ring that every frame adds its squared window into
// (a first frame writes a window at full level over its first half), emptied as it is played.
// They must give the very floats that ring gave, hop after hop, and start again with a voice.
TEST (StretchFrame, HopNormalisationIsTheEnergyRingsOwnGain)
{
    constexpr int size = StretchFrame::size, hop = StretchFrame::hop;
    StretchFrame frame;
    frame.prepare (veldrin::RealTransform::Engine::framework);

    std::vector<float> windowSquared (size), firstSquared (size);
    for (int i = 0; i < size; ++i)
    {
        const float w = (float) std::sin (3.14159265358979323846 * (i + 0.5) / size);
        windowSquared[(size_t) i] = w * w;
        firstSquared[(size_t) i] = i < size / 2 ? 1.0f : w * w;
    }

    StretchFrame::State state;
    state.allocate();
    std::vector<float> energy (size);
    for (int start = 0; start < 2; ++start)
    {
        state.restart (1u, 0.0);
        energy = firstSquared;
        int mismatches = 0;
        for (int h = 0; h < 3 * StretchFrame::framesPerWindow; ++h)
        {
            if (h > 0)
            {
                std::fill (energy.begin() + state.ringPosition, energy.begin() + state.ringPosition + hop, 0.0f);
                state.advanceHop();
                for (int v = 0; v < size; ++v)
                    energy[(size_t) ((state.ringPosition + v) & (size - 1))] += windowSquared[(size_t) v];
            }
            const float* norms = frame.hopNormalisation (state);
            for (int s = 0; s < hop; ++s)
                mismatches += sameBits (norms[s], 1.0f / std::sqrt (energy[(size_t) (state.ringPosition + s)] + 1.0e-9f)) ? 0 : 1;
        }
        EXPECT_EQ (mismatches, 0) << "voice start " << start;
    }

    // Whole overlap: the gain that undoes the sine window's summed energy (four), to rounding.
    state.restart (1u, 0.0);
    for (int h = 0; h < StretchFrame::framesPerWindow; ++h)
        state.advanceHop();
    EXPECT_NEAR (frame.hopNormalisation (state)[hop / 2], 0.5f, 1.0e-6f);
}
