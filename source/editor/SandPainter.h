#pragma once

#include "ui/Sim.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace veldrin
{

/** Draws the plate (as a picture that only changes with the window's size) and the grains on it as
    one-pixel squares in four brightness groups, brighter groups on top. Each group is filled as
    one shape (overlapping squares of a group count once), like filling a rectangle list, but the
    squares are accumulated straight into device pixels over a copy of the plate picture and the
    result is drawn as one opaque image: a fraction of the cost of a radial gradient and a
    12000-rectangle edge table per frame. */
class SandPainter
{
public:
    /** The group a grain's brightness e = max(min(3 x speed, 1), glow) falls in: 0 the rest,
        1 above 0.08, 2 above 0.3, 3 above 0.6. */
    static int groupOf (const Sim::Grain& grain) noexcept;

    /** The four group colours; `light` is the LIGHT arc's synth value (0…1). */
    static std::array<juce::Colour, 4> colours (float light) noexcept;

    /** Paints whatever lies under the sand inside `area` (design coordinates); called only when
        the plate picture has to be redrawn (first frame, new size or scale). */
    using Underlay = std::function<void (juce::Graphics&)>;

    /** Draws the square `area` (the plate with a small margin) with the underlay and the sand. */
    void paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, juce::Rectangle<float> area,
                float light, const Underlay& underlay);

private:
    void prepare (juce::Rectangle<int> deviceBox, float scale, juce::Rectangle<float> area, const Underlay& underlay);
    void splat (float x, float y, float side);
    void compose (juce::Image::BitmapData& pixels, juce::Colour colour);

    juce::Image underlayPicture, layer;
    juce::Rectangle<int> box;
    float pictureScale = 0.0f;
    juce::Rectangle<float> pictureArea;
    std::vector<juce::uint16> coverage;   // per device pixel of the layer
    std::vector<juce::uint32> touched;    // (row << 16) | column of pixels covered in the group being drawn
    std::vector<juce::uint8> groups;
};

} // namespace veldrin
