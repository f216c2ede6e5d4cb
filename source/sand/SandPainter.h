#pragma once

#include "sand/SandBlend.h"
#include "ui/Look.h"
#include "sand/Sim.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace family { struct SoftwareCanvas; }

namespace veldrin
{

/** Draws the plate (as a picture that only changes with the window's size) and the grains on it as
    one-pixel squares in four brightness groups, brighter groups on top. Each group is filled as
    one shape (overlapping squares of a group count once), like filling a rectangle list, but the
    squares are accumulated straight into device pixels over a copy of the plate picture and the
    result is drawn as one opaque image: a fraction of the cost of a radial gradient and a
    12000-rectangle edge table per frame. Where the context draws in software into an ARGB image
    (a window's own, on Linux), the fast path writes the square straight into that image instead,
    sparing the picture and the framework's conversion and copy of it. */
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

    /** What is drawn over the plate picture but still under the sand (the rim around the plate
        where it crosses the square), with the look it is drawn from: drawn again only when that
        look changes, so that a frame of moving sand does not draw it at all. */
    struct Overlay
    {
        Underlay paint;
        Look look;
    };

    /** How the grains are drawn. A group's coverage is a sum and each pixel is blended once per
        group, so the order of the grains within a group does not change a pixel. `reference` takes
        them one by one as the simulation holds them; `fast` sorts each group by pixel row first,
        so that the coverage and the picture are walked through in memory order, and works out
        several pixels at a time (straight into the target: a byte of coverage a pixel, each
        touched row blended eight pixels at a time): several times quicker, the same picture. */
    enum class Path { reference, fast };

    explicit SandPainter (Path path = Path::fast) : drawingPath (path) {}

    /** Draws the square `area` (the plate with a small margin) with the underlay, the overlay and
        the sand. The square covers the device pixels wholly inside `area`, as excluding `area`
        from a clip leaves them. */
    void paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, juce::Rectangle<float> area,
                float light, const Underlay& underlay, const Overlay& overlay = {});

    /** Whether the last paint wrote the square straight into the graphics context's own image
        (the fast path, where the context allows it: see family::SoftwareCanvas) rather than
        drawing a picture of it there. */
    bool drewStraightIntoTarget() const noexcept { return drewStraight; }

private:
    /** Up to this span (a physical scale up to 3) the squares are worked out four at a time. */
    static constexpr int maxVectorSpan = 4;

    static juce::Rectangle<int> pixelsWithin (juce::Rectangle<float> area, float scale) noexcept;
    void prepare (juce::Rectangle<int> deviceBox, float scale, juce::Rectangle<float> area, const Underlay& underlay,
                  const Overlay& overlay);
    void drawInto (juce::Image& picture, juce::Point<int> origin, const Underlay& painter) const;
    static constexpr int backdropMargin = 3;   // device pixels
    void copyUnderSandIntoLayer();
    void makeOpaqueUnderSand();
    /** The fast path where the target allows it: the sand's coverage a byte per pixel, each group
        blended row by row straight into the target, the first one over the picture under the sand. */
    void paintStraightInto (family::SoftwareCanvas& canvas, const std::array<juce::Colour, 4>& groupColours);
    void placeGrains (const Sim& sim, float originX, float originY, float width);
    void sortByGroupAndRow();
    void gatherInOrder();
    void splat (float x, float y, float side);
    void splatAll (size_t from, size_t to, float side);
    /** Blends a group's colour over the pixels its squares touched, by their coverage, and
        clears the coverage for the next group. */
    void compose (juce::Image::BitmapData& pixels, int group, juce::Colour colour);

    /** PixelRGB::blend of one colour at each coverage, worked out once: the same pixels as the
        blend, with two multiplications a pixel instead of four. */
    struct BlendTable
    {
        void fill (juce::Colour newColour) noexcept;
        void blend (juce::PixelRGB& pixel, juce::uint32 amount) const noexcept;
        juce::Colour colour;
        bool filled = false;
        std::array<juce::uint32, 256> redBlue {}, green {}, kept {};
    };
    const BlendTable& tableFor (int group, juce::Colour colour) noexcept;
    /** Hands each pixel the group touched, with its coverage (at most 255), to `blend`. */
    template <class Blend> void blendTouched (juce::Image::BitmapData& pixels, Blend&& blend);

    Path drawingPath;
    std::array<BlendTable, 4> tables;
    juce::Image underlayPicture, backdrop, layer;   // under the sand: the plate; with the overlay; with the sand
    juce::Image underSand;                          // the one of the first two in use
    int underMargin = 0;                            // its pixels around the square
    std::vector<juce::PixelARGB> opaqueUnderSand;   // its square as ARGB, for the straight path; empty when stale
    std::vector<juce::uint8> coverageBytes;
    std::vector<sandblend::RowSpan> rowSpans;
    bool drewStraight = false;
    Look backdropLook;
    bool backdropDrawn = false;
    juce::Rectangle<int> box;
    float pictureScale = 0.0f;
    juce::Rectangle<float> pictureArea;
    std::vector<juce::uint16> coverage;   // per device pixel of the layer
    std::vector<juce::uint32> touched;    // (row << 16) | column of pixels covered in the group being drawn
    size_t numTouched = 0;

    // Per grain, in the simulation's order: where its square starts in the layer's pixels, and
    // its group; then the grains' indices in drawing order, and where each group starts there.
    std::vector<float> squareX, squareY;
    std::vector<juce::uint8> groups;
    std::vector<juce::uint32> sortKeys;   // group x rows + the row a grain's square starts in
    std::vector<juce::uint32> order;
    std::vector<float> orderedX, orderedY;
    std::array<size_t, 5> groupStart {};
    std::vector<juce::uint32> rowCounts;
};

} // namespace veldrin
