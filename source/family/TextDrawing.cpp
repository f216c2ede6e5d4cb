#include "family/TextDrawing.h"

#include "family/SoftwareCanvas.h"

#include <cmath>

namespace family
{
namespace
{
/** How much JUCE 7's renderer raised a glyph's coverage for this fill; JUCE 7's renderer does it
    itself when it fills the table. */
float coverageRaise (const juce::FillType& fill)
{
#if JUCE_MAJOR_VERSION >= 8
    if (fill.isColour())
    {
        const float aboveHalf = fill.colour.getBrightness() - 0.5f;
        if (aboveHalf > 0.0f)
            return 1.0f + 1.6f * aboveHalf;
    }
#else
    juce::ignoreUnused (fill);
#endif
    return 1.0f;
}

#if JUCE_MAJOR_VERSION >= 8
void drawGlyphs (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Point<float> origin)
{
    if (! drawAsCachedGlyphs (g, glyphs, origin))
        glyphs.draw (g, juce::AffineTransform::translation (origin));
}
#endif
} // namespace

bool drawAsCachedGlyphs (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Point<float> origin)
{
    const auto target = SoftwareGlyphTarget::find (g);
    if (! target || target->rotated)
        return false;
    const float raise = coverageRaise (target->fill);
    const auto& t = target->transform;
    // The glyph cache makes a glyph's table at the font's height in the image's pixels, at the
    // origin, and moves it to the glyph's place with the baseline on a whole row.
    const auto toPixels = target->onlyTranslated ? juce::AffineTransform() : juce::AffineTransform::scale (t.mat00, t.mat11);
    for (const auto& glyph : glyphs)
    {
        if (glyph.isWhitespace())
            continue;
        juce::Path outline;
        glyph.createPath (outline);
        if (outline.isEmpty())
            continue;
        outline.applyTransform (juce::AffineTransform::translation (-glyph.getLeft(), -glyph.getBaselineY()).followedBy (toPixels));
        const auto area = outline.getBounds().getSmallestIntegerContainer().expanded (1, 0);
        const auto at = juce::Point<float> (origin.x + glyph.getLeft(), origin.y + glyph.getBaselineY()).transformedBy (t);
        const int row = juce::roundToInt (at.y);
        if (raise > 1.0f)
        {
            // Row by row: JUCE 8's EdgeTable::multiplyLevels raises only a table's first row (as
            // often as the table has rows), so each row is a table of its own.
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                juce::EdgeTable line (area.withY (y).withHeight (1), outline, {});
                line.multiplyLevels (raise);
                target->fillEdgeTable (line, at.x, row);
            }
        }
        else
        {
            target->fillEdgeTable (juce::EdgeTable (area, outline, {}), at.x, row);
        }
    }
    return true;
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipsesIfTooBig)
{
#if JUCE_MAJOR_VERSION >= 8
    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), useEllipsesIfTooBig);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, area.getWidth(), area.getHeight(), justification);
    drawGlyphs (g, glyphs, area.getPosition());
#else
    g.drawText (text, area, justification, useEllipsesIfTooBig);
#endif
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
               juce::Justification justification, bool useEllipsesIfTooBig)
{
    drawText (g, text, area.toFloat(), justification, useEllipsesIfTooBig);
}

void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
#if JUCE_MAJOR_VERSION >= 8
    if (text.isEmpty() || area.isEmpty() || ! g.clipRegionIntersects (area))
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (g.getCurrentFont(), text, 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(),
                          justification, maximumLines, minimumHorizontalScale);
    drawGlyphs (g, glyphs, area.getPosition().toFloat());
#else
    g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
#endif
}

} // namespace family
