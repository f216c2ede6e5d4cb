/*
 * Measures, places and paints the help cards. getTooltipBounds sizes a card from layoutFor plus
 * padding and has placeCard position it; drawTooltip later lays the same text out again inside
 * that size. deviceScale has to be the same in both calls, or the text no longer matches the card
 * measured for it.
 */
#include "editor/TooltipLook.h"

#include "family/Fonts.h"
#include "ui/LegibleText.h"

namespace veldrin
{

juce::TextLayout TooltipLook::layoutFor (const juce::String& text, float scale)
{
    const float grow = legible::height (textHeight, scale) / textHeight;
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.0f);
    s.append (text, family::font (textHeight * grow, 0.04f), juce::Colours::white.withAlpha (0.9f));
    juce::TextLayout layout;
    // The wrapping width grows by the same factor as the text, so lines hold about as many words
    // at any scale.
    layout.createLayoutWithBalancedLineLengths (s, maxTextWidth * grow);
    return layout;
}

juce::Rectangle<int> TooltipLook::placeCard (juce::Point<int> size, juce::Point<int> pointer,
                                             juce::Rectangle<int> keepClear, juce::Rectangle<int> area)
{
    const int w = size.x, h = size.y;
    // With the pointer at 100 and a width of 80 the card spans 114 to 194; if the area ends before
    // 194 it flips to start at 6.
    const int x = pointer.x + 14 + w <= area.getRight() ? pointer.x + 14 : pointer.x - 14 - w;
    const int y = pointer.y + 20 + h <= area.getBottom() ? pointer.y + 20 : pointer.y - 12 - h;
    const auto besidePointer = juce::Rectangle<int> (x, y, w, h).constrainedWithin (area);
    if (keepClear.isEmpty() || ! besidePointer.intersects (keepClear))
        return besidePointer;

    // Listed in order of preference. Each moves the card along one axis only.
    const juce::Rectangle<int> candidates[] = {
        besidePointer.withY (keepClear.getBottom() + clearance),
        besidePointer.withY (keepClear.getY() - clearance - h),
        besidePointer.withX (keepClear.getRight() + clearance),
        besidePointer.withX (keepClear.getX() - clearance - w),
    };
    auto best = besidePointer;
    auto leastCovered = (long long) besidePointer.getIntersection (keepClear).getWidth() * besidePointer.getIntersection (keepClear).getHeight();
    for (const auto& candidate : candidates)
    {
        // Pushing a candidate back into the area can slide it over keepClear again, so the overlap
        // is measured afterwards.
        const auto placed = candidate.constrainedWithin (area);
        const auto covered = placed.getIntersection (keepClear);
        if (covered.isEmpty() && area.contains (placed))
            return placed;
        const auto coveredArea = (long long) covered.getWidth() * covered.getHeight();
        // Strictly less, so a tie keeps the earlier place.
        if (coveredArea < leastCovered)
        {
            best = placed;
            leastCovered = coveredArea;
        }
    }
    return best;
}

juce::Rectangle<int> TooltipLook::getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutFor (text, deviceScale);
    // Rounded up so that a fractional width is not cut off: 100.2 + 18 becomes 119.
    const int w = (int) std::ceil (layout.getWidth() + 2.0f * padding);
    const int h = (int) std::ceil (layout.getHeight() + 2.0f * padding);
    return placeCard ({ w, h }, pointer, keepClear, parentArea);
}

void TooltipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto card = juce::Rectangle<float> ((float) width, (float) height);
    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (card.reduced (0.5f), 6.0f, 1.0f);
    layoutFor (text, deviceScale).draw (g, card.reduced (padding));
}

} // namespace veldrin
