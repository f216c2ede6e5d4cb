/*
 * Pure geometry and wording for the five arcs around the plate, with no state between calls.
 * Pointer positions become an arc index, an angle and then a fraction along the arc; going the
 * other way, a fraction becomes the place of a pill or a mark. Both directions use the same
 * angles, so a dot is drawn where the pointer would set it.
 */
#include "editor/RimArcGeometry.h"

namespace veldrin::rim
{

// The swapped arguments and the negated y put zero at the top: a point straight to the right gives
// atan2 (1, 0), which is 90 degrees.
float angleOf (juce::Point<float> centre, juce::Point<float> p) noexcept
{
    return juce::radiansToDegrees (std::atan2 (p.x - centre.x, -(p.y - centre.y)));
}

int arcIndexAt (juce::Point<float> centre, float plateWidth, juce::Point<float> p) noexcept
{
    const float d = p.getDistanceFrom (centre);
    // For a plate 400 wide the band runs from 203 to 234 px from the centre.
    if (d < plateWidth * 0.5f + 3.0f || d > plateWidth * 0.5f + 34.0f)
        return -1;
    const float a = angleOf (centre, p);
    // The gaps are 12 degrees, so 3 degrees of tolerance on either side cannot make two arcs
    // overlap.
    for (int k = 0; k < 5; ++k)
        if (extents[k].startDeg - 3.0f <= a && a <= extents[k].endDeg + 3.0f)
            return k;
    return -1;
}

// Five characters at scale 1 give 50.5 by 18; at scale 1.5 they give 66.75 by 23. Scales below 1
// count as 1.
juce::Rectangle<float> pillBounds (Extent arc, float synthValue, int numChars, juce::Point<float> centre, float plateWidth,
                                   float textScale) noexcept
{
    const float grow = juce::jmax (1.0f, textScale);
    const float width = 6.5f * grow * (float) numChars + 18.0f;
    const float height = 18.0f + 10.0f * (grow - 1.0f);
    const float theta = juce::degreesToRadians (arc.startDeg + (arc.endDeg - arc.startDeg) * synthValue);
    const float r = plateWidth * 0.5f + 44.0f;
    // Limits the centre rather than the top edge, hence the half height: a pill 18 high has its
    // centre at 14 or lower on the screen.
    const float x = centre.x + r * std::sin (theta);
    const float y = juce::jmax (centre.y - r * std::cos (theta), 5.0f + 0.5f * height);
    return { x - width * 0.5f, y - 0.5f * height, width, height };
}

float fractionAt (Extent arc, float angleDeg) noexcept
{
    // Measured from the arc's middle and wrapped to -180…180, so a pointer carried on past either
    // end (over the free bottom of the rim too) stays at that end instead of jumping to the other.
    const float middle = 0.5f * (arc.startDeg + arc.endDeg);
    // For the arc from 96 to 144, an angle of -150 is -270 from the middle and wraps to 90, which
    // ends at 1. Without the wrap it would jump to 0.
    const float fromMiddle = std::remainder (angleDeg - middle, 360.0f);
    return juce::jlimit (0.0f, 1.0f, fromMiddle / (arc.endDeg - arc.startDeg) + 0.5f);
}

bool together (bool locked, float synthValue, float worldValue) noexcept
{
    return locked && std::abs (synthValue - worldValue) < 0.004f;
}

// Two locked values that have drifted apart can still be grabbed separately. For a plate 400 wide
// the border is 214 px from the centre.
int pressSide (bool locked, float synthValue, float worldValue, float distanceFromCentre, float plateWidth) noexcept
{
    if (together (locked, synthValue, worldValue))
        return 0;
    return distanceFromCentre > plateWidth * 0.5f + 14.0f ? 1 : 0;
}

Values lockedDrag (float t, int side, float startSynth, float startWorld) noexcept
{
    // Taken from the values at the press, so stopping at an end does not lose the distance. From
    // 0.2 and 0.5, dragging the synth to 0.8 holds the world at 1; back at 0.4 the world is at 0.7
    // again.
    const float delta = startWorld - startSynth;
    const float s = side == 0 ? t : juce::jlimit (0.0f, 1.0f, t - delta);
    return { s, juce::jlimit (0.0f, 1.0f, s + delta) };
}

juce::Rectangle<float> valueMarks (Extent arc, float synthValue, float worldValue, juce::Point<float> centre, float plateWidth) noexcept
{
    // The largest marks: a dragged dot of radius 5 with its ring 3 px out, a dragged world ring
    // of radius 6, on the rim (R) and 4 px inside and outside it.
    constexpr float reach = 9.0f;
    const float rim = plateWidth * 0.5f + 14.0f;
    const auto at = [&] (float value, float r)
    {
        const float theta = juce::degreesToRadians (arc.startDeg + (arc.endDeg - arc.startDeg) * value);
        const juce::Point<float> p (centre.x + r * std::sin (theta), centre.y - r * std::cos (theta));
        return juce::Rectangle<float> (p.x - reach, p.y - reach, 2.0f * reach, 2.0f * reach);
    };
    // Both values at both radii, so the area is right whether the marks are drawn together or
    // apart.
    return at (synthValue, rim - 4.0f).getUnion (at (synthValue, rim + 4.0f))
                                      .getUnion (at (worldValue, rim - 4.0f)).getUnion (at (worldValue, rim + 4.0f));
}

juce::String help (int k)
{
    static const char* const what[] = {
        "Bloom: how slowly a note swells in, from an instant start to a slow fade-in.",
        "Pluck: how fast a held note dies away; at the far left it does not (sustain).",
        "Light: the tone, from dark and soft to bright and open.",
        "Drive: warmth and grit, from clean to saturated.",
        "Linger: how long a note rings on after the key is let go.",
    };
    // The texts follow the order of extents, and the limit keeps any k inside the table.
    return juce::String (what[juce::jlimit (0, 4, k)])
         + " Drag along the arc: the dot is the synth, the ring just outside it the world. With the lock at the top left "
           "closed they move together; open it, and the inner half of the band moves the synth, the outer half the world. "
           "Double-click to reset; right-click to play it from a MIDI control.";
}

juce::String lockHelp()
{
    return "The lock of the five arcs. Closed (a dot in a ring), each arc moves the synth and the world together; open "
           "(a dot beside a ring), the inner half of an arc's band moves the synth and the outer half the world. Click to switch.";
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
