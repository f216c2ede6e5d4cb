#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veldrin::rim
{

/** An arc's extent in degrees: 0 straight up, clockwise positive. */
struct Extent
{
    float startDeg, endDeg;
};

/** The five arcs BLOOM, PLUCK, LIGHT, DRIVE, LINGER: 48 degrees each with 12-degree gaps. */
inline constexpr Extent extents[5] = { { -144.0f, -96.0f }, { -84.0f, -36.0f }, { -24.0f, 24.0f }, { 36.0f, 84.0f }, { 96.0f, 144.0f } };

/** The angle of p seen from the centre, in degrees (-180…180), 0 up, clockwise positive. */
float angleOf (juce::Point<float> centre, juce::Point<float> p) noexcept;

/** The index of the arc under p in the rim band just outside a plate of width plateWidth
    (3 to 34 px beyond its edge, 3 degrees of tolerance at the arc ends), or -1. */
int arcIndexAt (juce::Point<float> centre, float plateWidth, juce::Point<float> p) noexcept;

/** Where an arc's pill is drawn for a text of numChars characters: 44 px outside the rim beside
    the synth value, never above y = 5. Text drawn `textScale` times its design size (to stay
    readable at a small window scale) gets a pill as much wider and taller. */
juce::Rectangle<float> pillBounds (Extent arc, float synthValue, int numChars, juce::Point<float> centre, float plateWidth,
                                   float textScale = 1.0f) noexcept;

/** The value along the arc (0…1) for a pointer at this angle; past either end it stays at that
    end, however far round the pointer goes. */
float fractionAt (Extent arc, float angleDeg) noexcept;

/** Which value a press moves: 0 the synth, 1 the world. Locked arcs with one dot always move the
    synth; otherwise the outer half of the band (more than 14 px beyond the plate) is the world's. */
int pressSide (bool locked, float synthValue, float worldValue, float distanceFromCentre, float plateWidth) noexcept;

/** Locked arcs draw one dot while their two values agree this closely. */
bool together (bool locked, float synthValue, float worldValue) noexcept;

/** A locked drag: the grabbed value follows t, the other keeps the distance it had at the press;
    both stop at the ends. */
struct Values
{
    float synth, world;
};
Values lockedDrag (float t, int side, float startSynth, float startWorld) noexcept;

/** The area around an arc's value marks (the synth dot, the world ring, their halo), however
    they are drawn: what an arc's help card leaves visible besides its pill. */
juce::Rectangle<float> valueMarks (Extent arc, float synthValue, float worldValue, juce::Point<float> centre, float plateWidth) noexcept;

/** The help card of arc k (0 BLOOM … 4 LINGER): what it does, what its dot and ring and the
    inner and outer halves of its band do, and the lock. */
juce::String help (int k);
/** The help card of the lock at the top left. */
juce::String lockHelp();

/** The value with its unit, as the pill shows it, for the arc whose synth parameter is synthId
    (v is the real parameter value). */
juce::String describe (const juce::String& synthId, float v);

} // namespace veldrin::rim
