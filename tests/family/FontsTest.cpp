// The editor's text: which face it is drawn in, and how large a few of the window's labels come out.
// The sizes are those the window was designed with (JUCE 7 on Linux with Nimbus Sans); every
// version of the framework the instrument builds on must draw the same boxes.
#include "family/Fonts.h"

#include <gtest/gtest.h>

namespace
{
struct Boxes
{
    float advance;      // from the first glyph's origin to the last one's advance, kerning included
    float inkWidth;     // the outlines' bounding box
    float inkHeight;
    float ascent;       // where a box's text sits: from the box's top to the baseline
};

Boxes measure (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outlines;
    glyphs.createPath (outlines);
    const auto ink = outlines.getBounds();
    return { glyphs.getBoundingBox (0, -1, true).getWidth(), ink.getWidth(), ink.getHeight(), font.getAscent() };
}
} // namespace

TEST (Fonts, TextIsDrawnInTheInstalledRelativeOfThePreferredFace)
{
    const auto names = juce::Font::findAllTypefaceNames();
    if (! names.contains ("Nimbus Sans"))
        GTEST_SKIP() << "Nimbus Sans (fonts-urw-base35, installed by tools/bootstrap.sh) is missing";
    EXPECT_FALSE (names.contains (family::preferredFace));
    EXPECT_EQ (family::installedFace(), "Nimbus Sans");
    for (const float height : { 9.0f, 13.0f, 18.0f })
        EXPECT_EQ (family::font (height, 0.2f).getTypefacePtr()->getName(), "Nimbus Sans") << height;
}

TEST (Fonts, LabelsKeepTheSizeTheWindowWasDesignedWith)
{
    if (family::installedFace() != "Nimbus Sans")
        GTEST_SKIP() << "the sizes below are Nimbus Sans's";
    struct Case
    {
        const char* text;
        float height, kerning;
        Boxes expected;
    };
    // Measured on JUCE 7.0.5, where a height spans the face's glyph box. Drawn 1.37 times larger
    // (the face's line metrics taken for that box) a label is off by several pixels; kerned by the
    // face's pairs or sitting higher in its box, by a pixel or so.
    const Case cases[] {
        { "veldrin", 13.0f, 0.45f, { 68.81f, 62.22f, 7.11f, 10.17f } },                            // the title
        { "WORLD", 11.0f, 0.18f, { 39.70f, 37.10f, 6.12f, 8.61f } },                               // the slot's word
        { "PULSE", 10.0f, 0.2f, { 33.86f, 30.81f, 5.56f, 7.82f } },                                // a glyph's label
        { "HARMONY  -  click each to switch", 10.0f, 0.22f, { 180.40f, 177.09f, 5.56f, 7.82f } },  // a panel caption
        { "Pent. minor", 13.0f, 0.0f, { 48.38f, 47.40f, 7.11f, 10.17f } },                         // a scale in a list
        { "let the world in", 18.0f, 0.0f, { 84.46f, 82.66f, 9.85f, 14.08f } },                    // the drop hint
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto font = family::font (c.height, c.kerning);
        const auto got = measure (font, c.text);
        EXPECT_NEAR (got.advance, c.expected.advance, 0.1f);
        EXPECT_NEAR (got.inkWidth, c.expected.inkWidth, 0.1f);
        EXPECT_NEAR (got.inkHeight, c.expected.inkHeight, 0.1f);
        EXPECT_NEAR (got.ascent, c.expected.ascent, 0.1f);
        EXPECT_NEAR (font.getHeight(), c.height, 0.01f);
    }
}
