// The window's text drawn as JUCE 7's software renderer drew it, on every version of the framework
// the instrument builds on: light text with its coverage raised (bolder than the bare outline),
// each glyph from an edge table made at its device height, its baseline on a whole pixel row.
#include "family/Fonts.h"
#include "family/TextDrawing.h"

#include <gtest/gtest.h>

namespace
{
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

juce::int64 totalCoverage (const juce::Image& image)
{
    juce::int64 total = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            total += image.getPixelAt (x, y).getAlpha();
    return total;
}

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs ((int) a.getPixelAt (x, y).getAlpha() - (int) b.getPixelAt (x, y).getAlpha()) > tolerance)
                ++differing;
    return differing;
}

juce::Image drawn (const juce::String& text, juce::Colour colour, float scale)
{
    auto image = blank (juce::roundToInt (120 * scale), juce::roundToInt (20 * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (colour);
    g.setFont (family::font (10.0f, 0.2f));
    family::drawText (g, text, juce::Rectangle<float> (4.0f, 3.0f, 110.0f, 14.0f), juce::Justification::centredLeft, false);
    return image;
}
} // namespace

TEST (TextDrawing, LightTextIsDrawnBolderThanItsOutlineAsTheWindowWasDesigned)
{
    // White raises the coverage of a glyph's partly covered rows by 1.8 (held at full), a darker
    // grey raises nothing: opaque white text covers a few hundredths to some tenths more than the
    // same text in grey
    // (rows a glyph covers wholly stay as they are). JUCE 8's renderer alone covers the same in both.
    for (const float scale : { 1.0f, 2.0f })
        for (const char* text : { "PULSE", "HARMONY", "veldrin" })
        {
            const auto white = (double) totalCoverage (drawn (text, juce::Colours::white, scale));
            const auto grey = (double) totalCoverage (drawn (text, juce::Colour::greyLevel (0.4f), scale));
            ASSERT_GT (grey, 0.0);
            EXPECT_GT (white / grey, 1.02) << text << " at " << scale;
            EXPECT_LT (white / grey, 1.8) << text << " at " << scale;
        }
}

TEST (TextDrawing, OnJuce7TheGlyphsAreFilledAsTheFrameworkFillsThem)
{
#if JUCE_MAJOR_VERSION >= 8
    GTEST_SKIP() << "JUCE 7's renderer is the reference; tools/check-juce8.sh compares the two versions' windows";
#else
    // The glyph filling done by hand against the framework's own drawText, for the window's kinds of
    // label in two colours, at whole and fractional scales and positions: the same pixels but for a
    // handful where an outline point scaled in another order rounds to the next 1/256 of a pixel (a
    // missing raise or a glyph a row off differs in hundreds).
    struct Case
    {
        const char* text;
        float height, kerning, scale;
        juce::Rectangle<float> box;
    };
    const Case cases[] {
        { "PULSE", 10.0f, 0.2f, 1.0f, { 4.0f, 3.0f, 80.0f, 14.0f } },
        { "veldrin", 13.0f, 0.45f, 1.0f, { 2.5f, 1.25f, 90.0f, 18.0f } },
        { "HARMONY  -  click each to switch", 10.0f, 0.22f, 2.0f, { 3.0f, 4.0f, 200.0f, 14.0f } },
        { "Pent. minor", 13.0f, 0.0f, 1.5f, { 0.0f, 0.0f, 80.0f, 20.0f } },
        { "let the world in", 18.0f, 0.0f, 1.0f, { 1.0f, 2.0f, 120.0f, 24.0f } },
        { "WORLD", 11.0f, 0.18f, 0.7f, { 6.0f, 5.0f, 60.0f, 16.0f } },
    };
    for (const auto colour : { juce::Colours::white, juce::Colour::greyLevel (0.45f) })
        for (const auto& c : cases)
        {
            const auto font = family::font (c.height, c.kerning);
            const int w = juce::roundToInt ((c.box.getRight() + 4.0f) * c.scale);
            const int h = juce::roundToInt ((c.box.getBottom() + 4.0f) * c.scale);
            auto framework = blank (w, h), byHand = blank (w, h);
            {
                juce::Graphics g (framework);
                g.addTransform (juce::AffineTransform::scale (c.scale));
                g.setColour (colour);
                g.setFont (font);
                g.drawText (c.text, c.box, juce::Justification::centredLeft, false);
            }
            {
                juce::Graphics g (byHand);
                g.addTransform (juce::AffineTransform::scale (c.scale));
                g.setColour (colour);
                juce::GlyphArrangement glyphs;
                glyphs.addCurtailedLineOfText (font, c.text, 0.0f, 0.0f, c.box.getWidth(), false);
                glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, c.box.getWidth(), c.box.getHeight(),
                                      juce::Justification::centredLeft);
                ASSERT_TRUE (family::drawAsCachedGlyphs (g, glyphs, c.box.getPosition()));
            }
            EXPECT_GT (totalCoverage (framework), 0);
            EXPECT_LE (differingPixels (framework, byHand, 2), 8) << c.text << " at " << c.scale;
        }
#endif
}

TEST (TextDrawing, ARotatedContextIsLeftToTheFramework)
{
    auto image = blank (60, 60);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::rotation (0.3f));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (family::font (10.0f), "PULSE", 0.0f, 0.0f);
    EXPECT_FALSE (family::drawAsCachedGlyphs (g, glyphs, { 10.0f, 20.0f }));
    EXPECT_EQ (totalCoverage (image), 0);
}
