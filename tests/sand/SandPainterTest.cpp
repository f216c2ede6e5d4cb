// The sand's fast drawing (sorted by row, four squares at a time; straight into an ARGB target, or
// as a picture of its own elsewhere) gives the reference drawing's picture at any scale, fractional
// ones included, where a square spans a varying number of pixels.
#include "sand/SandPainter.h"

#include <gtest/gtest.h>

using namespace veldrin;

namespace
{
/** A plate shaken by a chord with rings going out, so that all four brightness groups are drawn. */
Sim busyPlate()
{
    Sim sim;
    std::mt19937 rng (7);
    sim.scatter (rng);
    const std::vector<Vibration> chord { { 48, 0.9f }, { 55, 0.6f }, { 64, 0.5f } };
    for (int t = 0; t < 30; ++t)
    {
        if (t % 3 == 0)
            sim.addRing ((50 + t) | (110 << 8));
        sim.tick (chord, rng);
    }
    return sim;
}

juce::Image paintWith (SandPainter& painter, const Sim& sim, float scale, float light = 0.6f,
                       juce::Image::PixelFormat format = juce::Image::ARGB)
{
    const juce::Rectangle<float> plate (187.0f, 52.0f, 386.0f, 386.0f);
    juce::Image image (format, juce::roundToInt (760 * scale), juce::roundToInt (520 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    painter.paint (g, sim, plate, plate.expanded (4.0f).getSmallestIntegerContainer().toFloat(), light,
                   [] (juce::Graphics& under) { under.fillAll (juce::Colour (0xFF0B0B0B)); });
    return image;
}

juce::Image paintWith (SandPainter::Path path, const Sim& sim, float scale, float light = 0.6f,
                       juce::Image::PixelFormat format = juce::Image::ARGB)
{
    SandPainter painter (path);
    return paintWith (painter, sim, scale, light, format);
}

int differingPixels (const juce::Image& one, const juce::Image& other)
{
    const juce::Image::BitmapData a (one, juce::Image::BitmapData::readOnly), b (other, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < one.getHeight(); ++y)
        for (int x = 0; x < one.getWidth(); ++x)
            differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
    return differing;
}
} // namespace

TEST (SandPainter, TheFastPathDrawsTheReferencePathsPictureAtEveryScale)
{
    const auto sim = busyPlate();
    int groupsSeen[4] {};
    for (const auto& grain : sim.grains)
        ++groupsSeen[SandPainter::groupOf (grain)];
    for (int count : groupsSeen)
        ASSERT_GT (count, 50);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (float scale : { 0.7f, 1.0f, 1.25f, 2.0f, 2.5f })
        {
            SCOPED_TRACE (juce::String (scale) + (format == juce::Image::ARGB ? " ARGB" : " RGB"));
            const auto reference = paintWith (SandPainter::Path::reference, sim, scale, 0.6f, format);
            SandPainter fast (SandPainter::Path::fast);
            const auto sorted = paintWith (fast, sim, scale, 0.6f, format);
            // Straight into an ARGB image; into an RGB one through a picture of its own.
            EXPECT_EQ (fast.drewStraightIntoTarget(), format == juce::Image::ARGB);
            const juce::Image::BitmapData a (reference, juce::Image::BitmapData::readOnly);
            int lit = 0;
            for (int y = 0; y < reference.getHeight(); ++y)
                for (int x = 0; x < reference.getWidth(); ++x)
                    lit += a.getPixelColour (x, y).getBrightness() > 0.3f ? 1 : 0;
            EXPECT_EQ (differingPixels (reference, sorted), 0);
            EXPECT_GT (lit, 1000);   // the sand is there to compare
        }
}

TEST (SandPainter, APainterKeptFromFrameToFrameFollowsTheLightAndTheGrains)
{
    // The fast path keeps its blends, coverage and pictures from frame to frame, and may change
    // between drawing straight into the target and drawing a picture; each frame must still show
    // the grains where they are now, in the LIGHT of now.
    auto sim = busyPlate();
    std::mt19937 rng (3);
    SandPainter kept (SandPainter::Path::fast);
    paintWith (kept, sim, 1.0f, 0.9f);
    const auto dimmed = paintWith (kept, sim, 1.0f, 0.1f);
    EXPECT_EQ (differingPixels (dimmed, paintWith (SandPainter::Path::reference, sim, 1.0f, 0.1f)), 0);
    EXPECT_GT (differingPixels (dimmed, paintWith (SandPainter::Path::reference, sim, 1.0f, 0.9f)), 1000);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::ARGB, juce::Image::ARGB })
    {
        sim.tick ({ { 52, 0.7f } }, rng);
        const auto frame = paintWith (kept, sim, 2.0f, 0.5f, format);
        EXPECT_EQ (differingPixels (frame, paintWith (SandPainter::Path::reference, sim, 2.0f, 0.5f, format)), 0);
    }
}
