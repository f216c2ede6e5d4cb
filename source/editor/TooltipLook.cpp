#include "editor/TooltipLook.h"

#include "family/Fonts.h"

namespace veldrin
{

juce::TextLayout TooltipLook::layoutFor (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.0f);
    s.append (text, family::font (textHeight, 0.04f), juce::Colours::white.withAlpha (0.9f));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, maxTextWidth);
    return layout;
}

juce::Rectangle<int> TooltipLook::getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutFor (text);
    const int w = (int) std::ceil (layout.getWidth() + 2.0f * padding);
    const int h = (int) std::ceil (layout.getHeight() + 2.0f * padding);
    const int x = pointer.x + 14 + w <= parentArea.getRight() ? pointer.x + 14 : pointer.x - 14 - w;
    const int y = pointer.y + 20 + h <= parentArea.getBottom() ? pointer.y + 20 : pointer.y - 12 - h;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void TooltipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto card = juce::Rectangle<float> ((float) width, (float) height);
    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (card.reduced (0.5f), 6.0f, 1.0f);
    layoutFor (text).draw (g, card.reduced (padding));
}

} // namespace veldrin
