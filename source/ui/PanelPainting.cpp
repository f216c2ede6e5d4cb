/*
 * Draws the common furniture of the pop-over panels and turns a pointer position into a slider
 * fraction. The functions keep no state: they set the colour or font on the Graphics they are
 * given and leave it set afterwards. The title and a foot note that fits on one line go through
 * caption(), which asks the legible helpers for a font suited to the area's width and a white
 * suited to the card. Rectangles are in the panel's own pixels and come from the caller's layout.
 */
#include "ui/PanelPainting.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "ui/LegibleText.h"

namespace veldrin::panelPainting
{

juce::Font captionFont() { return family::font (10.0f, 0.22f); }
juce::Font listFont() { return family::font (13.0f); }

juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }
// The clamp comes before the cast: a byte holds 0 to 255, so 256 would otherwise wrap to 0 and
// turn full white invisible.
juce::Colour whiteByte (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)); }

void backdrop (juce::Graphics& g, juce::Rectangle<int> panel, juce::Rectangle<int> card)
{
    g.setColour (juce::Colour (0xF00A0A0Au));
    g.fillRect (panel);
    g.setColour (juce::Colour (0xFF141414u));
    g.fillRoundedRectangle (card.toFloat(), 16.0f);
    g.setColour (whiteByte (0x14));
    g.drawRoundedRectangle (card.toFloat(), 16.0f, 1.0f);
}

void title (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& text)
{
    caption (g, text, { card.getX() + 30, card.getY() + 22, 200, 14 }, juce::Justification::centredLeft, 0.8f);
}

void closeCross (juce::Graphics& g, juce::Rectangle<int> box, bool hovered)
{
    const auto r = box.reduced (9).toFloat();
    g.setColour (whiteByte (hovered ? 0xE6 : 0x80));
    g.drawLine (r.getX(), r.getY(), r.getRight(), r.getBottom(), 1.3f);
    g.drawLine (r.getRight(), r.getY(), r.getX(), r.getBottom(), 1.3f);
}

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
              juce::Justification justification, float alpha)
{
    g.setFont (legible::font (g, 10.0f, 0.22f, text, (float) area.getWidth()));
    g.setColour (legible::white (alpha, legible::card));
    family::drawText (g, text, area, justification, true);
}

void listText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float alpha)
{
    g.setFont (legible::font (g, 13.0f, 0.0f, text, (float) area.getWidth()));
    g.setColour (legible::white (alpha, legible::card));
    family::drawText (g, text, area, juce::Justification::centredLeft, true);
}

void footNote (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& text)
{
    const juce::Rectangle<int> line { card.getX() + 30, card.getBottom() - 34, card.getWidth() - 60, 14 };
    const auto oneLine = legible::font (g, 10.0f, 0.22f, text, (float) line.getWidth());
    // Measured with the very font caption() will pick for this width, so the test agrees with what
    // is then drawn.
    if (oneLine.getStringWidthFloat (text) <= (float) line.getWidth())
    {
        caption (g, text, line, juce::Justification::centredLeft, 0.32f);
        return;
    }
    // Grown to stay readable, a long note takes two lines of the card's bottom margin.
    const auto font = legible::font (g, 10.0f, 0.0f);
    g.setFont (font);
    g.setColour (legible::white (0.32f, legible::card));
    // A font 12 high gives 2 * 12 + 2 = 26, so the box runs from 32 to 6 px above the card's
    // bottom. The cap of 30 keeps its top within 36 px of that edge.
    const int height = juce::jmin (30, juce::roundToInt (2.0f * font.getHeight()) + 2);
    family::drawFittedText (g, text, line.withHeight (height).withY (card.getBottom() - 6 - height), juce::Justification::centredLeft, 2, 1.0f);
}

void slider (juce::Graphics& g, juce::Rectangle<int> s, float value)
{
    const float v = juce::jlimit (0.0f, 1.0f, value);
    const int cy = s.getY() + s.getHeight() / 2;
    const float x = (float) s.getX();
    const float w = (float) s.getWidth();
    g.setColour (whiteByte (0x29));
    g.fillRoundedRectangle (x, (float) cy - 1.0f, w, 2.0f, 1.0f);
    g.setColour (whiteByte (0xA6));
    g.fillRoundedRectangle (x, (float) cy - 1.0f, v * w, 2.0f, 1.0f);
    // The knob is centred on the end of the filled part, so at 0 and 1 it reaches 5 px past the
    // track.
    g.fillEllipse (x + v * w - 5.0f, (float) cy - 5.0f, 10.0f, 10.0f);
}

float fractionAlong (juce::Rectangle<int> track, int x)
{
    // The track's width must be above zero. For a track at 40 that is 206 wide, x = 143 gives 103
    // / 206 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (float) (x - track.getX()) / (float) track.getWidth());
}

} // namespace veldrin::panelPainting
