#pragma once

#include "ui/Sim.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace veldrin
{

/** Draws the grains as one-pixel squares in four brightness groups, brighter groups on top.
    Each group is filled as one shape (overlapping squares of a group count once), like filling a
    rectangle list, but the squares are accumulated straight into pixels at the device resolution
    and the result is drawn as one image: a fraction of the cost of a 12000-rectangle edge table. */
class SandPainter
{
public:
    /** The group a grain's brightness e = max(min(3 x speed, 1), glow) falls in: 0 the rest,
        1 above 0.08, 2 above 0.3, 3 above 0.6. */
    static int groupOf (const Sim::Grain& grain) noexcept;

    /** The four group colours; `light` is the LIGHT arc's synth value (0…1). */
    static std::array<juce::Colour, 4> colours (float light) noexcept;

    void paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, float light);

private:
    void prepare (int width, int height);
    void splat (float x, float y, float side);
    void compose (juce::Image::BitmapData& pixels, juce::Colour colour);

    juce::Image layer;
    std::vector<juce::uint16> coverage;   // per device pixel of the layer, 0…255 (clamped when composed)
    std::vector<int> touched;             // pixels with coverage in the group being drawn
    std::vector<juce::uint8> groups;
    int width = 0, height = 0;
};

} // namespace veldrin
