#pragma once

#include <algorithm>
#include <cmath>

namespace veldrin
{

/** Pixel distances of a drag after the axis lock: the smaller of the two normalised components is
    faded out below 0.3 of the larger and kept whole from 0.8 of it. */
struct DragDistances
{
    float up = 0.0f;
    float side = 0.0f;
};

/** Vertical travel over which a glyph's main value covers its whole range. */
inline constexpr float glyphUpSpan = 90.0f;
/** Sideways travel over which a glyph's second value covers its whole range. */
inline constexpr float glyphSideSpan = 170.0f;

inline DragDistances lockAxes (float up, float side)
{
    const float u = std::abs (up) / glyphUpSpan;
    const float l = std::abs (side) / glyphSideSpan;
    const float m = std::max (u, l);
    const float e = m < 0.0001f ? 1.0f : std::clamp ((std::min (u, l) / m - 0.3f) * 2.0f, 0.0f, 1.0f);

    DragDistances d { up, side };
    if (u < l)
        d.up *= e;
    else if (u > l)
        d.side *= e;
    return d;
}

/** One step of the exponential approach the drags use, so a still pointer converges. */
inline float approach (float current, float target, float rate)
{
    return current + (target - current) * rate;
}

/** Alpha byte of a float brightness, rounded and clamped. */
inline int alphaByte (float alpha)
{
    return std::clamp ((int) std::lround (alpha * 255.0f), 0, 255);
}

} // namespace veldrin
