/*
 * Draws the grains as antialiased squares over a cached picture of the plate, working directly on
 * device pixels. paint has prepare refresh the layer from that picture, then takes the groups in
 * turn: splat adds up coverage in a shared per-pixel buffer, and compose blends one colour through
 * it. One buffer serves all the groups only because compose leaves it zeroed, with the list of
 * touched pixels empty, before the next group starts.
 */
#include "editor/SandPainter.h"
#include "engine/ExactlyEqual.h"

#include <cmath>
#include <cstring>

namespace veldrin
{

int SandPainter::groupOf (const Sim::Grain& grain) noexcept
{
    // Speed saturates at 1 but glow is taken as it is, so a resting grain can still be bright.
    // Speed 0.15 with glow 0.1 gives e = 0.45, group 2.
    const float e = juce::jmax (juce::jmin (3.0f * std::sqrt (grain.vx * grain.vx + grain.vy * grain.vy), 1.0f), grain.glow);
    return e > 0.6f ? 3 : e > 0.3f ? 2 : e > 0.08f ? 1 : 0;
}

std::array<juce::Colour, 4> SandPainter::colours (float light) noexcept
{
    // Only the two dimmer groups follow the light: group 0's alpha runs from about 0.45 at light 0
    // to 0.62 at light 1.
    const float brightness = 0.72f + 0.28f * light;
    return { juce::Colour (0xFF8F8F8A).withAlpha (juce::jlimit (0.0f, 1.0f, 0.62f * brightness)),
             juce::Colour (0xFFBDBDB6).withAlpha (juce::jlimit (0.0f, 1.0f, 0.8f * brightness)),
             juce::Colour (0xEBE4E4DE), juce::Colours::white };
}

void SandPainter::prepare (juce::Rectangle<int> deviceBox, float scale, juce::Rectangle<float> area, const Underlay& underlay)
{
    if (deviceBox != box || ! exactlyEqual (scale, pictureScale) || area != pictureArea || ! underlayPicture.isValid())
    {
        box = deviceBox;
        pictureScale = scale;
        pictureArea = area;
        underlayPicture = juce::Image (juce::Image::RGB, box.getWidth(), box.getHeight(), true);
        {
            juce::Graphics g (underlayPicture);
            g.addTransform (juce::AffineTransform::scale (scale).translated ((float) -box.getX(), (float) -box.getY()));
            underlay (g);
        }
        // Left uncleared, because the row copy below overwrites it on every call.
        layer = juce::Image (juce::Image::RGB, box.getWidth(), box.getHeight(), false);
        coverage.assign ((size_t) (box.getWidth() * box.getHeight()), 0);
        // A square up to 2 pixels wide touches at most 3 x 3 pixels wherever it lies, hence 9 per
        // grain.
        touched.reserve ((size_t) Sim::numGrains * 9);
    }

    const juce::Image::BitmapData from (underlayPicture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (layer, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < box.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (box.getWidth() * to.pixelStride));
}

void SandPainter::splat (float x0, float y0, float side)
{
    // Exact area coverage of the square [x0, x0 + side) x [y0, y0 + side) on each pixel it touches.
    const int width = box.getWidth(), height = box.getHeight();
    const float x1 = x0 + side, y1 = y0 + side;
    // The end is exclusive: a square ending at exactly 5.0 stops at pixel 4. A square outside the
    // layer gives an empty range.
    const int ix0 = juce::jmax (0, (int) std::floor (x0)), ix1 = juce::jmin (width - 1, (int) std::ceil (x1) - 1);
    const int iy0 = juce::jmax (0, (int) std::floor (y0)), iy1 = juce::jmin (height - 1, (int) std::ceil (y1) - 1);
    for (int iy = iy0; iy <= iy1; ++iy)
    {
        const float cy = juce::jmin (y1, (float) iy + 1.0f) - juce::jmax (y0, (float) iy);
        for (int ix = ix0; ix <= ix1; ++ix)
        {
            const float cx = juce::jmin (x1, (float) ix + 1.0f) - juce::jmax (x0, (float) ix);
            // With x0 = 2.25, side 1 and a full row, pixel 2 gets 191 and pixel 3 gets 64, 255 in
            // total.
            const int amount = (int) (cx * cy * 255.0f + 0.5f);
            if (amount <= 0)
                continue;
            auto& c = coverage[(size_t) (iy * width + ix)];
            // Zero doubles as "not listed yet", so each pixel enters the list once per group.
            if (c == 0)
                touched.push_back (((juce::uint32) iy << 16) | (juce::uint32) ix);
            // Saturates, since wrapping round to 0 would lose the pixel's coverage and list it
            // twice.
            c = (juce::uint16) juce::jmin (0xffff, c + amount);
        }
    }
}

void SandPainter::compose (juce::Image::BitmapData& pixels, juce::Colour colour)
{
    const auto source = colour.getPixelARGB();
    const int width = box.getWidth();
    for (const auto at : touched)
    {
        const int x = (int) (at & 0xffff), y = (int) (at >> 16);
        auto& c = coverage[(size_t) (y * width + x)];
        // Capping at 255 is what makes overlapping squares count once. The cast relies on the
        // layer being an RGB image.
        reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->blend (source, (juce::uint32) juce::jmin (255, (int) c));
        c = 0;
    }
    touched.clear();
}

void SandPainter::paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, juce::Rectangle<float> area,
                         float light, const Underlay& underlay)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    prepare ((area * scale).getSmallestIntegerContainer(), scale, area, underlay);

    groups.resize (sim.grains.size());
    for (size_t i = 0; i < sim.grains.size(); ++i)
        groups[i] = (juce::uint8) groupOf (sim.grains[i]);

    const auto groupColours = colours (light);
    const float originX = plate.getX() * scale - (float) box.getX();
    const float originY = plate.getY() * scale - (float) box.getY();
    // Used for both axes below, so grain positions are fractions of a square plate.
    const float w = plate.getWidth() * scale;
    {
        // Scoped so that pixel access ends before the layer is drawn.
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
