#include "editor/RimArcGeometry.h"

namespace veldrin::rim
{

float angleOf (juce::Point<float> centre, juce::Point<float> p) noexcept
{
    return juce::radiansToDegrees (std::atan2 (p.x - centre.x, -(p.y - centre.y)));
}

int arcIndexAt (juce::Point<float> centre, float plateWidth, juce::Point<float> p) noexcept
{
    const float d = p.getDistanceFrom (centre);
    if (d < plateWidth * 0.5f + 3.0f || d > plateWidth * 0.5f + 34.0f)
        return -1;
    const float a = angleOf (centre, p);
    for (int k = 0; k < 5; ++k)
        if (extents[k].startDeg - 3.0f <= a && a <= extents[k].endDeg + 3.0f)
            return k;
    return -1;
}

juce::Rectangle<float> pillBounds (Extent arc, float synthValue, int numChars, juce::Point<float> centre, float plateWidth) noexcept
{
    const float width = 6.5f * (float) numChars + 18.0f;
    const float theta = juce::degreesToRadians (arc.startDeg + (arc.endDeg - arc.startDeg) * synthValue);
    const float r = plateWidth * 0.5f + 44.0f;
    const float x = centre.x + r * std::sin (theta);
    const float y = juce::jmax (centre.y - r * std::cos (theta), 14.0f);
    return { x - width * 0.5f, y - 9.0f, width, 18.0f };
}

float fractionAt (Extent arc, float angleDeg) noexcept
{
    // Measured from the arc's middle and wrapped to -180…180, so a pointer carried on past either
    // end (over the free bottom of the rim too) stays at that end instead of jumping to the other.
    const float middle = 0.5f * (arc.startDeg + arc.endDeg);
    const float fromMiddle = std::remainder (angleDeg - middle, 360.0f);
    return juce::jlimit (0.0f, 1.0f, fromMiddle / (arc.endDeg - arc.startDeg) + 0.5f);
}

bool together (bool locked, float synthValue, float worldValue) noexcept
{
    return locked && std::abs (synthValue - worldValue) < 0.004f;
}

int pressSide (bool locked, float synthValue, float worldValue, float distanceFromCentre, float plateWidth) noexcept
{
    if (together (locked, synthValue, worldValue))
        return 0;
    return distanceFromCentre > plateWidth * 0.5f + 14.0f ? 1 : 0;
}

Values lockedDrag (float t, int side, float startSynth, float startWorld) noexcept
{
    const float delta = startWorld - startSynth;
    const float s = side == 0 ? t : juce::jlimit (0.0f, 1.0f, t - delta);
    return { s, juce::jlimit (0.0f, 1.0f, s + delta) };
}

juce::String describe (const juce::String& synthId, float v)
{
    if (synthId == "cutoff")
        return v >= 1000.0f ? juce::String (v / 1000.0f, 1) + " kHz" : juce::String (juce::roundToInt (v)) + " Hz";
    if (synthId == "pluck")
        return v < 0.02f ? juce::String ("sustain") : juce::String (juce::roundToInt (100.0f * v)) + "%";
    if (synthId == "drive")
        return juce::String (juce::roundToInt (100.0f * v)) + "%";
    return v >= 1.0f ? juce::String (v, 1) + " s" : juce::String (juce::roundToInt (1000.0f * v)) + " ms";
}

} // namespace veldrin::rim
