#include "editor/SandPainter.h"

#include <cmath>
#include <cstring>

namespace veldrin
{

int SandPainter::groupOf (const Sim::Grain& grain) noexcept
{
    const float e = juce::jmax (juce::jmin (3.0f * std::sqrt (grain.vx * grain.vx + grain.vy * grain.vy), 1.0f), grain.glow);
    return e > 0.6f ? 3 : e > 0.3f ? 2 : e > 0.08f ? 1 : 0;
}

std::array<juce::Colour, 4> SandPainter::colours (float light) noexcept
{
    const float brightness = 0.72f + 0.28f * light;
    return { juce::Colour (0xFF8F8F8A).withAlpha (juce::jlimit (0.0f, 1.0f, 0.62f * brightness)),
             juce::Colour (0xFFBDBDB6).withAlpha (juce::jlimit (0.0f, 1.0f, 0.8f * brightness)),
             juce::Colour (0xEBE4E4DE), juce::Colours::white };
}

void SandPainter::prepare (int w, int h)
{
    if (w != width || h != height || ! layer.isValid())
    {
        width = w;
        height = h;
        layer = juce::Image (juce::Image::ARGB, w, h, false);
        coverage.assign ((size_t) (w * h), 0);
        touched.reserve ((size_t) Sim::numGrains * 9);
    }
    juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        std::memset (pixels.getLinePointer (y), 0, (size_t) (w * pixels.pixelStride));
}

void SandPainter::splat (float x0, float y0, float side)
{
    // Exact area coverage of the square [x0, x0 + side) x [y0, y0 + side) on each pixel it touches.
    const float x1 = x0 + side, y1 = y0 + side;
    const int ix0 = juce::jmax (0, (int) std::floor (x0)), ix1 = juce::jmin (width - 1, (int) std::ceil (x1) - 1);
    const int iy0 = juce::jmax (0, (int) std::floor (y0)), iy1 = juce::jmin (height - 1, (int) std::ceil (y1) - 1);
    for (int iy = iy0; iy <= iy1; ++iy)
    {
        const float cy = juce::jmin (y1, (float) iy + 1.0f) - juce::jmax (y0, (float) iy);
        for (int ix = ix0; ix <= ix1; ++ix)
        {
            const float cx = juce::jmin (x1, (float) ix + 1.0f) - juce::jmax (x0, (float) ix);
            const int amount = (int) (cx * cy * 255.0f + 0.5f);
            if (amount <= 0)
                continue;
            const int index = iy * width + ix;
            if (coverage[(size_t) index] == 0)
                touched.push_back (index);
            coverage[(size_t) index] = (juce::uint16) juce::jmin (0xffff, coverage[(size_t) index] + amount);
        }
    }
}

void SandPainter::compose (juce::Image::BitmapData& pixels, juce::Colour colour)
{
    const auto source = colour.getPixelARGB();
    for (const int index : touched)
    {
        auto& c = coverage[(size_t) index];
        auto* dest = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (index % width, index / width));
        dest->blend (source, (juce::uint32) juce::jmin (255, (int) c));
        c = 0;
    }
    touched.clear();
}

void SandPainter::paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, float light)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto box = (plate * scale).getSmallestIntegerContainer().expanded (2);
    prepare (box.getWidth(), box.getHeight());

    groups.resize (sim.grains.size());
    for (size_t i = 0; i < sim.grains.size(); ++i)
        groups[i] = (juce::uint8) groupOf (sim.grains[i]);

    const auto groupColours = colours (light);
    const float originX = plate.getX() * scale - (float) box.getX();
    const float originY = plate.getY() * scale - (float) box.getY();
    const float w = plate.getWidth() * scale;
    {
        juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
        for (int group = 0; group < 4; ++group)
        {
            for (size_t i = 0; i < sim.grains.size(); ++i)
                if (groups[i] == group)
                    splat (originX + sim.grains[i].x * w, originY + sim.grains[i].y * w, scale);
            compose (pixels, groupColours[(size_t) group]);
        }
    }
    // The layer maps onto device pixels one to one; nearest-pixel sampling keeps it so where the
    // inverse scale is not exact in floating point.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);   // images are drawn at the current colour's opacity
    g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale).translated ((float) box.getX() / scale, (float) box.getY() / scale));
}

} // namespace veldrin
