/*
 * Paints the file tree's rows and folder markers in white at differing strengths, leaving the
 * background clear. The constructor sets the colours that the toolkit's own drawing looks up; the
 * two draw overrides paint directly, taking their font from `small` and their corners from
 * `triangle`, which are static and need no instance.
 */
#include "family/BrowserLook.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "family/TextFit.h"

namespace family
{

BrowserLook::BrowserLook()
{
    // An alpha cast to juce::uint8 counts out of 255, so 0x2E is about 18 %; the float overload
    // used for the row text runs from 0 to 1.
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x2E));
    setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::linesColourId, juce::Colours::transparentBlack);
}

juce::Font BrowserLook::small (float size, float kerning)
{
    return family::font (size, kerning);
}

void BrowserLook::drawFileBrowserRow (juce::Graphics& g, int width, int height,
                                      const juce::File&, const juce::String& filename, juce::Image*,
                                      const juce::String&, const juce::String&,
                                      bool isDirectory, bool isItemSelected, int,
                                      juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1F));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) width - 4.0f, (float) height - 2.0f, 5.0f);
    }

    const auto font = small (11.0f, 0.06f);
    g.setFont (font);
    // Selection outranks the kind of row: a selected folder or file is drawn at 1.0, otherwise
    // folders at 0.78 stand out from files at 0.55.
    g.setColour (juce::Colours::white.withAlpha (isItemSelected ? 1.0f : (isDirectory ? 0.78f : 0.55f)));
    // A long name ends in "…" after its last whole letter, never cut through one.
    drawText (g, elided (filename, font, (float) (width - 8)), juce::Rectangle<int> (6, 0, width - 8, height), juce::Justification::centredLeft, false);
}

std::array<juce::Point<float>, 3> BrowserLook::triangle (juce::Point<float> c, bool isOpen)
{
    // Y grows downwards, so the last corner is the tip: a centre of (10, 10) gives a base at y 8
    // and a tip at y 13.
    if (isOpen)
        return { { { c.x - 3.5f, c.y - 2.0f }, { c.x + 3.5f, c.y - 2.0f }, { c.x, c.y + 3.0f } } };

    return { { { c.x - 2.0f, c.y - 3.5f }, { c.x - 2.0f, c.y + 3.5f }, { c.x + 3.0f, c.y } } };
}

void BrowserLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                            juce::Colour, bool isOpen, bool)
{
    const auto corners = triangle (area.getCentre(), isOpen);
    juce::Path p;
    p.addTriangle (corners[0], corners[1], corners[2]);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.fillPath (p);
}

} // namespace family
