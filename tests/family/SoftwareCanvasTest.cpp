// Where a Graphics lets a painter write straight into its image, and where it must not.
#include "family/SoftwareCanvas.h"

#include <gtest/gtest.h>

using family::SoftwareCanvas;

// Runs find once per row with the same square: a row with an expected area must yield exactly that
// area, and an empty one must yield nothing.
TEST (SoftwareCanvas, IsFoundOnlyWhereWritingIsTheSameAsDrawingAnOpaquePicture)
{
    // It spans x 20 to 60 and y 10 to 40, and the clips and shifts below are chosen against those
    // edges.
    const juce::Rectangle<int> square (20, 10, 40, 30);   // device pixels of the caller
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        // Handed to find as the caller's claim; setUp applies the context's real transform, so the
        // two can disagree, as with 2 against 1.5.
        float scale;
        std::function<void (juce::Graphics&)> setUp;
        std::optional<juce::Rectangle<int>> expected;   // in the image's pixels
    };
    // An origin of (3, 4) under scale 2 shifts the square by (6, 8) pixels. An origin of 80 puts
    // its right edge at 140, beyond the 130 pixel width. The strip excluded from y = 60 lies below
    // the square, so that clip still holds all of it.
    const Case cases[] {
        { "ARGB, scale 1", juce::Image::ARGB, 1.0f, [] (juce::Graphics&) {}, square },
        { "ARGB, scale 2", juce::Image::ARGB, 2.0f, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); }, square },
        { "moved by a whole pixel", juce::Image::ARGB, 2.0f,
          [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); g.setOrigin (3, 4); }, square + juce::Point<int> (6, 8) },
        { "moved by half a pixel", juce::Image::ARGB, 1.0f, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); }, {} },
        { "another scale", juce::Image::ARGB, 2.0f, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, {} },
        { "rotated", juce::Image::ARGB, 1.0f, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.1f)); }, {} },
        { "an RGB image", juce::Image::RGB, 1.0f, [] (juce::Graphics&) {}, {} },
        { "a clip cutting the square", juce::Image::ARGB, 1.0f, [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 50, 100); }, {} },
        { "a hole in the clip", juce::Image::ARGB, 1.0f, [] (juce::Graphics& g) { g.excludeClipRegion ({ 30, 20, 2, 2 }); }, {} },
        { "a clip of two rectangles holding it", juce::Image::ARGB, 1.0f,
          [] (juce::Graphics& g) { g.excludeClipRegion ({ 0, 60, 100, 20 }); }, square },
        { "past the image's edge", juce::Image::ARGB, 1.0f, [] (juce::Graphics& g) { g.setOrigin (80, 0); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new image and context for each case, since setUp leaves its transform or clip behind.
        juce::Image image (c.format, 130, 90, true);
        juce::Graphics g (image);
        c.setUp (g);
        const auto canvas = SoftwareCanvas::find (g, square, c.scale);
        // Stops here on a mismatch, so the expected area is never read when empty.
        ASSERT_EQ (canvas.has_value(), c.expected.has_value());
        if (canvas.has_value())
        {
            EXPECT_EQ (canvas->area, *c.expected);
            // Image equality compares the shared pixel storage, so an identical copy would fail.
            EXPECT_TRUE (canvas->image == image);   // the very pixels the context draws into
        }
    }
}

TEST (SoftwareCanvas, WhatIsWrittenThereIsWhatTheContextShows)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (image);
        // Origin (5, 5) under scale 2 is device pixel (10, 10), where the canvas must start.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setOrigin (5, 5);
        auto canvas = SoftwareCanvas::find (g, { 0, 0, 4, 4 }, 2.0f);
        ASSERT_TRUE (canvas.has_value());
        // Coordinates in this view count from the area's corner, so its (0, 0) is the image's (10,
        // 10).
        juce::Image::BitmapData pixels (canvas->image, canvas->area.getX(), canvas->area.getY(), 4, 4, juce::Image::BitmapData::writeOnly);
        pixels.setPixelColour (0, 0, juce::Colours::red);
    }
    // Read after the block, once the pixel view and the context are gone.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (9, 10).getAlpha(), 0);
}
