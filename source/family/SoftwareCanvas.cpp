/*
 * Looks inside a Graphics context for the software renderer's current state and hands out what
 * direct drawing needs. Both find functions first cast the context and return nothing for another
 * renderer. The canvas version then checks image format, transform, bounds and clip in turn, while
 * the glyph version copies the state without such conditions.
 */
#include "family/SoftwareCanvas.h"

#include <cmath>

namespace family
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

/** The renderer keeps its current state (target image, transform, clip) in a protected member;
    a pointer to that member, formed through a derived class, reads it. */
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // The member pointer has the base class's type, so it applies to the renderer as it is,
        // with no cast to RendererState.
        return *(renderer.*(&RendererState::stack));
    }
};

bool isZero (float value) { return std::abs (value) < 1.0e-9f; }
bool isWhole (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; }
// The tolerance is relative: for an expected 2.0 the value may be off by 0.00002.
bool isClose (float value, float expected) { return std::abs (value - expected) <= 1.0e-5f * expected; }
} // namespace

std::optional<SoftwareCanvas> SoftwareCanvas::find (juce::Graphics& g, juce::Rectangle<int> deviceArea, float scale)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr || deviceArea.isEmpty())
        return {};
    const auto& state = RendererState::of (*renderer);
    if (! state.image.isValid() || state.image.getFormat() != juce::Image::ARGB)
        return {};

    const auto t = state.transform.getTransform();
    if (! isZero (t.mat01) || ! isZero (t.mat10)
        || ! isClose (t.mat00, scale) || ! isClose (t.mat11, scale) || ! isWhole (t.mat02) || ! isWhole (t.mat12))
        return {};

    // Moves the rectangle into image pixels: one at (10, 20) under a translation of (5.0003, 7)
    // lands at (15, 27).
    const auto area = deviceArea + juce::Point<int> ((int) std::round (t.mat02), (int) std::round (t.mat12));
    if (! state.image.getBounds().contains (area))
        return {};
    // A clip held in another form, such as an edge table, fails this cast, and so does an empty
    // clip pointer.
    const auto* rectangles = dynamic_cast<const SavedState::RectangleListRegionType*> (state.clip.get());
    if (rectangles == nullptr || ! rectangles->clip.containsRectangle (area))
        return {};
    return SoftwareCanvas { state.image, area };
}

std::optional<SoftwareGlyphTarget> SoftwareGlyphTarget::find (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    const auto& state = RendererState::of (*renderer);
    SoftwareGlyphTarget target;
    target.transform = state.transform.getTransform();
    target.onlyTranslated = state.transform.isOnlyTranslated;
    target.rotated = state.transform.isRotated;
    target.fill = state.fillType;
    target.renderer = renderer;
    return target;
}

// Draws with the renderer's state at the time of this call, not with the transform and fill copied
// by find. The renderer pointer is not owned, so the target must not outlive the graphics context.
void SoftwareGlyphTarget::fillEdgeTable (const juce::EdgeTable& table, float x, int y) const
{
    RendererState::of (*renderer).fillEdgeTable (table, x, y);
}

} // namespace family
