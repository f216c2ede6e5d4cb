/*
 * Draws the pulse panel's miniatures from plain dots and lines. The rhythm ring reads its steps
 * from the synth's own tables, so the picture follows the data there, while the rate and style
 * pictures use small tables of their own. Indices are clamped before a table is read, and colours
 * pass through whiteAt(), where the picture's own alpha is multiplied by the caller's.
 */
#include "ui/Pictures.h"

#include "engine/Synth.h"

#include <cmath>
#include <cstring>

namespace veldrin::pictures
{
namespace
{
juce::Colour whiteAt (float alpha, float callerAlpha)
{
    const float a = juce::jlimit (0.0f, 1.0f, alpha * callerAlpha);
    return juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0f));
}

void dot (juce::Graphics& g, float x, float y, float radius, float alpha, float callerAlpha)
{
    g.setColour (whiteAt (alpha, callerAlpha));
    g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
}

struct DotLook { float radius, alpha; };

DotLook grooveDot (char c)
{
    // Larger and brighter for 'X', then 'x', then 'o'; other characters get the faintest dot, so a
    // step without a hit still marks its place on the ring.
    switch (c)
    {
        case 'X': return { 3.0f, 1.0f };
        case 'x': return { 2.2f, 0.85f };
        case 'o': return { 1.6f, 0.55f };
        default:  return { 1.0f, 0.22f };
    }
}
} // namespace

void rhythm (juce::Graphics& g, float cx, float cy, float radius, int index, float phase, float alpha)
{
    index = juce::jlimit (0, 31, index);
    const bool drifting = index < 16;

    const char* track = drifting ? nullptr : Synth::grooves[index - 16].steps[0];
    // A groove's count is capped by the length of its text, so track[j] below stays inside the
    // string.
    const int n = drifting ? Synth::patternTable[index].steps[0]
                           : juce::jmin (Synth::grooves[index - 16].lengths[0], (int) std::strlen (track));
    if (n <= 0)
        return;

    for (int j = 0; j < n; ++j)
    {
        // With sine for x and minus cosine for y, angle 0 is at the top and growing angles run
        // clockwise, as y points down on screen.
        const float theta = juce::MathConstants<float>::twoPi * (float) j / (float) n + (drifting ? phase : 0.0f);
        const float x = cx + radius * std::sin (theta);
        const float y = cy - radius * std::cos (theta);

        DotLook look;
        if (drifting)
        {
            const int hits = Synth::patternTable[index].hits[0];
            // Spreads the hits evenly over the ring. With n = 8 and 3 hits, j * 3 % 8 runs 0, 3,
            // 6, 1, 4, 7, 2, 5, and the values below 3 put hits on steps 0, 3 and 6.
            look = (j * hits) % n < hits ? DotLook { 2.3f, 0.95f } : DotLook { 1.2f, 0.25f };
        }
        else
        {
            look = grooveDot (track[j]);
        }
        dot (g, x, y, look.radius, look.alpha, alpha);
    }
}

void rate (juce::Graphics& g, float cx, float cy, int rate, float alpha)
{
    static constexpr int tickCounts[4] = { 9, 7, 5, 3 };
    const int n = tickCounts[juce::jlimit (0, 3, rate)];

    g.setColour (whiteAt (0.95f, alpha));
    g.drawLine (cx - 16.0f, cy - 9.0f, cx - 16.0f, cy + 9.0f, 1.6f);

    g.setColour (whiteAt (0.55f, alpha));
    // Starts at 1 because the taller bar above is tick 0. Dividing by n - 1 puts the last tick at
    // cx + 16: nine ticks stand 4 px apart, three stand 16 px apart.
    for (int j = 1; j < n; ++j)
    {
        const float x = cx - 16.0f + 32.0f * (float) j / (float) (n - 1);
        g.drawLine (x, cy - 5.0f, x, cy + 9.0f, 1.2f);
    }
}

void style (juce::Graphics& g, float cx, float cy, int style, float alpha)
{
    struct Dot { float dx, dy, alpha; };
    static constexpr Dot dots[4][5] = {
        { { -14, -7, 0.55f }, { -7, 7, 0.85f }, { 0, -7, 0.65f }, { 7, 7, 0.95f }, { 14, -7, 0.75f } },    // Weave
        { { -14, 10, 0.85f }, { -7, 5, 0.85f }, { 0, 0, 0.85f }, { 7, -5, 0.85f }, { 14, -10, 0.85f } },   // Climb
        { { -14, 8, 0.85f }, { -7, 0, 0.85f }, { 0, -8, 0.85f }, { 7, 0, 0.85f }, { 14, 8, 0.85f } },      // Wave
        { { -6, -8, 0.85f }, { -6, 0, 0.85f }, { -6, 8, 0.85f }, { 6, -8, 0.85f }, { 6, 0, 0.85f } },      // Stab
    };
    for (const auto& d : dots[juce::jlimit (0, 3, style)])
        dot (g, cx + d.dx, cy + d.dy, 2.2f, d.alpha, alpha);
}

} // namespace veldrin::pictures
