#pragma once

// Probes of screen captures of the editor: areas in design coordinates, read at the capture's scale.
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace veldrin::e2e
{
/** A pixel's brightness: its brightest channel. */
inline int level (juce::Colour c) { return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() }); }

/** A design-coordinate area of the editor in the pixels of a capture at this scale. */
inline juce::Rectangle<int> onImage (juce::Rectangle<float> design, float scale)
{
    return (design * scale).getSmallestIntegerContainer();
}

/** The brightest pixel of a design area. */
inline int brightestIn (const juce::Image& image, juce::Rectangle<float> design, float scale)
{
    const auto area = onImage (design, scale).getIntersection (image.getBounds());
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, level (image.getPixelAt (x, y)));
    return best;
}

/** How many pixels of an area of two pictures differ clearly in level. */
inline int differingIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += std::abs (level (a.getPixelAt (x, y)) - level (b.getPixelAt (x, y))) > 40 ? 1 : 0;
    return count;
}

/** The same for a design area of two pictures of the editor. */
inline int differingIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> design, float scale)
{
    return differingIn (a, b, onImage (design, scale));
}

/** How many pixels of two same-sized pictures differ clearly in level. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    return differingIn (a, b, juce::Rectangle<int> (0, 0, std::min (a.getWidth(), b.getWidth()), std::min (a.getHeight(), b.getHeight())));
}

/** The pop-over's card is up: just inside its left edge the card's grey, just outside the veil. */
inline bool cardShowing (const juce::Image& image, float scale, juce::Rectangle<int> card)
{
    const auto levelAt = [&] (float x, float y)
    {
        const auto p = onImage ({ x, y, 1.0f, 1.0f }, scale);
        return level (image.getPixelAt (p.getX(), p.getY()));
    };
    for (float t : { 0.35f, 0.5f, 0.65f })
    {
        const float y = (float) card.getY() + t * (float) card.getHeight();
        if (std::abs (levelAt ((float) card.getX() + 5.0f, y) - 0x14) > 3 || levelAt ((float) card.getX() - 6.0f, y) > 0x0C)
            return false;
    }
    return true;
}

} // namespace veldrin::e2e
