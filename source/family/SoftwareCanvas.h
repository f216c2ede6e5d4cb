#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace family
{

/** Where a Graphics draws through the framework's software renderer into an ARGB image, the part of
    that image a painter may write straight into, pixel by pixel, as if it had drawn an opaque
    picture of it there: a painter that works out every pixel of a rectangle itself is spared a
    picture of its own, and the renderer's conversion and copy of it.

    Found only where that is exactly the same as drawing such a picture: the context is the
    software renderer's and draws into an ARGB image; its transform is the given scale and a
    whole-pixel translation; and its clip holds all of the rectangle. Anywhere else (another
    renderer, an RGB image, a fractional position, a clip that cuts the rectangle) nothing is
    found and the painter draws as usual. */
struct SoftwareCanvas
{
    /** `deviceArea` is in the caller's device pixels: its user coordinates times `scale`. */
    static std::optional<SoftwareCanvas> find (juce::Graphics& g, juce::Rectangle<int> deviceArea, float scale);

    juce::Image image;            // shares the renderer's pixels
    juce::Rectangle<int> area;    // deviceArea, in the image's pixels
};

/** Where a Graphics draws through the framework's software renderer, its current transform and
    colour, and the renderer's own way of filling a glyph's edge table: the text drawing uses it to
    draw glyphs exactly as the renderer's glyph cache does. Not found on other renderers. */
struct SoftwareGlyphTarget
{
    static std::optional<SoftwareGlyphTarget> find (juce::Graphics& g);

    juce::AffineTransform transform;   // user space to the image's pixels
    bool onlyTranslated = true;        // the transform is a whole-pixel move alone
    bool rotated = false;
    juce::FillType fill;

    /** Fills an edge table made at the origin, moved to (x, y) in the image's pixels. */
    void fillEdgeTable (const juce::EdgeTable& table, float x, int y) const;

    juce::LowLevelGraphicsSoftwareRenderer* renderer = nullptr;
};

} // namespace family
