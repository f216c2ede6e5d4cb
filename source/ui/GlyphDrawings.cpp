/*
 * Draws each glyph picture as a plain function of a centre point and the values passed in; nothing
 * is kept between calls. Apart from the direction hints, a picture takes its colours from white(),
 * which folds the shared brightness into the alpha, and then fills or strokes shapes made by the
 * small helpers. Shapes drawn later cover earlier ones, and a colour stays in force until the next
 * setColour.
 */
#include "ui/GlyphDrawings.h"
#include "ui/DragArithmetic.h"

#include <array>
#include <cmath>

namespace veldrin::drawings
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

void disc (juce::Graphics& g, float x, float y, float diameter)
{
    g.fillEllipse (x - diameter * 0.5f, y - diameter * 0.5f, diameter, diameter);
}

void ring (juce::Graphics& g, float x, float y, float rx, float ry, float width)
{
    g.drawEllipse (x - rx, y - ry, 2.0f * rx, 2.0f * ry, width);
}

void triangle (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> a, juce::Point<float> b)
{
    juce::Path p;
    p.addTriangle (tip, a, b);
    g.fillPath (p);
}

// Samples pointAt at evenly spaced t from 0 to 1, both ends included, and joins the points with
// straight lines. It needs at least 2 points, since it divides by points - 1.
template <typename Fn>
juce::Path curve (int points, Fn&& pointAt)
{
    juce::Path p;
    for (int j = 0; j < points; ++j)
    {
        const auto pt = pointAt ((float) j / (float) (points - 1));
        if (j == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}
} // namespace

juce::Colour white (float factor, float brightness)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alphaByte (factor * brightness));
}

void world (juce::Graphics& g, float cx, float cy, float v, float s, float b)
{
    g.setColour (white (0.9f, b));
    // As v goes from 0 to 1 the disc shrinks from radius 9 to 4.5 while the ring grows from 5 to
    // 13.
    const float discRadius = 9.0f * (1.0f - 0.5f * v);
    disc (g, cx - 13.0f, cy, 2.0f * discRadius);

    const float rx = cx + 6.0f + s;
    const float r = 5.0f + 8.0f * v;
    g.setColour (white (0.8f, b));
    ring (g, rx, cy, r + 5.0f * s, r, 1.3f);

    const float d = r / 2.0f + 2.5f * s;
    g.setColour (white (0.35f, b));
    for (float x : { rx - d, rx, rx + d })
        disc (g, x, cy, 1.6f);
}

void space (juce::Graphics& g, float cx, float cy, float v, float s, float b)
{
    static constexpr std::array<float, 4> weight { 1.0f, 0.88f, 0.76f, 0.64f };
    const float gap = 3.0f + 5.5f * s;
    for (int k = 0; k < 4; ++k)
    {
        // The rings light up from the inside out, each starting 0.9 later than the one before. At
        // v = 0.5 the four t values are 2.25, 1.35, 0.45 and -0.45: two rings fully lit, the third
        // partly, the fourth at its idle 0.15.
        const float t = 4.2f * v + 0.15f - 0.9f * (float) k;
        const float factor = t < 0.0f ? 0.15f : 0.15f + 0.8f * std::min (1.0f, t) * weight[(size_t) k];
        const float r = 3.0f + gap * (float) k;
        g.setColour (white (factor, b));
        ring (g, cx, cy, r, r, 1.1f);
    }
    g.setColour (white (0.9f, b));
    disc (g, cx, cy, 3.2f);
}

void level (juce::Graphics& g, float cx, float cy, float v, float b)
{
    g.setColour (white (0.35f, b));
    ring (g, cx, cy, 17.0f, 17.0f, 1.0f);
    g.setColour (white (0.55f + 0.4f * v, b));
    // The square root makes the disc's area, not its radius, follow v: 0.25 gives 9.5 px, and 1
    // gives 17 px, which meets the ring. The max keeps a negative v from becoming NaN.
    const float r = 15.0f * std::sqrt (std::max (0.0f, v)) + 2.0f;
    disc (g, cx, cy, 2.0f * r);
}

void pulse (juce::Graphics& g, float cx, float cy, float v, float s, float b,
            float flash, float flashScale, int step)
{
    const int lit = (int) std::lround (7.0f * v);
    float f = flashScale * flash;
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (! (f > 0.01f))
        f = 0.0f;
    // The second modulo brings negative steps into 0 to 6; step -1 flashes dot 6.
    const int flashed = ((step % 7) + 7) % 7;

    for (int i = 0; i < 7; ++i)
    {
        const float on = i < lit ? 1.0f : 0.0f;
        const float fi = i == flashed ? f : 0.0f;
        const float r = 1.6f + 1.6f * on * (0.5f + (float) i / 12.0f) + 2.2f * fi;
        g.setColour (white (std::min (1.0f, 0.2f + 0.75f * on + 0.6f * fi), b));
        disc (g, cx - 18.0f + 6.0f * (float) i, cy, 2.0f * r);
    }

    g.setColour (white (0.22f, b));
    g.drawLine (cx - 18.0f, cy + 12.0f, cx + 18.0f, cy + 12.0f, 0.9f);
    g.setColour (white (0.8f, b));
    disc (g, cx - 18.0f + 36.0f * s, cy + 12.0f, 3.6f);

    // The outline spreads as the flash fades: 48 by 26 px at flash 1, and 52.8 by 28.4 px at flash
    // 0 with a scale of 0.6, while its alpha factor sinks to 0.18.
    const float q = 1.0f - flash;
    const float qs = q * flashScale;
    g.setColour (white (0.18f + 0.5f * flashScale * flash, b));
    g.drawEllipse (cx - 24.0f - 4.0f * qs, cy - 13.0f - 2.0f * qs, 48.0f + 8.0f * qs, 26.0f + 4.0f * qs, 0.9f);
}

float layerRingOut (int layerIndex, float t)
{
    struct Voice { float f, d; };
    static constexpr std::array<Voice, 4> voices { { { 7.0f, 2.4f }, { 10.0f, 1.3f }, { 15.0f, 3.2f }, { 5.0f, 7.0f } } };
    // The clamp keeps the lookup inside the table: 0 or less reads the first voice, 5 or more the
    // last.
    const auto voice = voices[(size_t) std::clamp (layerIndex - 1, 0, 3)];
    const float main = std::exp (-voice.d * t) * std::sin (twoPi * voice.f * t);
    if (layerIndex != 2)
        return main;
    // Layer 2 mixes in a faster sine that dies away sooner. The weights add up to 1, so the height
    // stays within the same -1 to 1 as the others.
    return 0.65f * main + 0.35f * std::exp (-1.6f * voice.d * t) * std::sin (2.76f * twoPi * voice.f * t);
}

void layer (juce::Graphics& g, float cx, float cy, int layerIndex, float s, float b)
{
    const float x0 = cx - 20.0f;
    const float top = cy - 8.0f;
    if (layerIndex <= 0)
    {
        g.setColour (white (0.25f, b));
        for (int k = 0; k < 6; ++k)
            g.fillRect (x0 + 6.667f * (float) k, top, 3.0f, 1.2f);
    }
    else
    {
        const float amplitude = 0.25f + 0.75f * s;
        // 61 points make 60 segments, four per cycle for the fastest single voice (15 cycles), so
        // its samples land on the peaks and zero crossings. Fewer points could miss the peaks. The
        // height is subtracted because y grows downwards.
        const auto ringOut = curve (61, [&] (float t)
        {
            return juce::Point<float> (x0 + 40.0f * t, top - 9.0f * amplitude * layerRingOut (layerIndex, t));
        });
        g.setColour (white (0.45f + 0.5f * s, b));
        g.strokePath (ringOut, juce::PathStrokeType (1.3f));
    }

    const auto wave = curve (41, [&] (float t)
    {
        return juce::Point<float> (x0 + 40.0f * t, cy + 9.0f + 5.0f * std::sin (-3.0f * twoPi * t));
    });
    g.setColour (white (0.55f, b));
    g.strokePath (wave, juce::PathStrokeType (1.2f));
}

void tune (juce::Graphics& g, float cx, float cy, float v, float b)
{
    // The three waves are already flat at v = 0.5, and the upper half of the range changes
    // nothing. At v = 0.25 their amplitude is 1.8 px.
    const float t = std::min (1.0f, 2.0f * v);
    const float a = 3.6f * (1.0f - t);
    g.setColour (white (0.55f + 0.4f * t, b));
    const float bases[] = { cy - 8.0f, cy, cy + 8.0f };
    const float phases[] = { 0.0f, 2.1f, 4.2f };
    for (int w = 0; w < 3; ++w)
    {
        const auto wave = curve (31, [&] (float x)
        {
            return juce::Point<float> (cx - 19.0f + 38.0f * x, bases[w] + a * std::sin (2.0f * twoPi * x + phases[w]));
        });
        g.strokePath (wave, juce::PathStrokeType (1.2f));
    }
}

void harmony (juce::Graphics& g, float cx, float cy, float v, float b)
{
    // The two upper right discs finish fading and shrinking at v of about 0.71, where 1.4 * v
    // reaches 1.
    const float p = std::min (1.0f, 1.4f * v);
    const float q = 1.0f - p;

    g.setColour (white (0.95f, b));
    disc (g, cx - 9.0f, cy + 9.0f, 5.2f);
    disc (g, cx + 9.0f, cy + 9.0f, 5.2f);
    g.setColour (white (0.7f, b));
    disc (g, cx - 9.0f, cy + 1.0f, 5.2f);
    disc (g, cx - 9.0f, cy - 7.0f, 5.2f);

    g.setColour (white (0.7f * q + 0.08f * p, b));
    const float upper = 2.0f * 2.6f * (0.5f * q + 0.5f);
    disc (g, cx + 9.0f, cy + 1.0f, upper);
    disc (g, cx + 9.0f, cy - 7.0f, upper);

    g.setColour (white (0.18f, b));
    g.drawEllipse (cx - 21.0f, cy - 17.0f, 42.0f, 34.0f, 0.9f);
}

void directionHints (juce::Graphics& g, float cx, float cy)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
    triangle (g, { cx - 27.0f, cy }, { cx - 23.8f, cy - 3.2f }, { cx - 23.8f, cy + 3.2f });
    triangle (g, { cx + 27.0f, cy }, { cx + 23.8f, cy - 3.2f }, { cx + 23.8f, cy + 3.2f });
    triangle (g, { cx, cy - 22.0f }, { cx - 3.2f, cy - 18.8f }, { cx + 3.2f, cy - 18.8f });
    triangle (g, { cx, cy + 19.0f }, { cx - 3.2f, cy + 15.8f }, { cx + 3.2f, cy + 15.8f });
}

} // namespace veldrin::drawings
