// Long names are cut after a whole letter and end in "…".
#include "family/Fonts.h"
#include "family/TextFit.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (TextFit, ShortenedNamesEndInAnEllipsisAfterAWholeLetter)
{
    const auto e = family::ellipsis();
    const struct { juce::String text; int max; juce::String expected; } cases[] = {
        { "short", 19, "short" },
        { "abcdefghijklmnopqrstuvwxyz", 19, "abcdefghijklmnopqrs" + e },
        { "abcdefghijklmnopqr stuv", 19, "abcdefghijklmnopqr" + e },   // trailing space trimmed
        // "e" and a combining acute at 18/19: the accent stays with its letter.
        { utf8 ("abcdefghijklmnopqre\xcc\x81xyz"), 19, "abcdefghijklmnopqr" + e },
        // A family emoji joined by zero-width joiners is one letter.
        { utf8 ("abcdefghijklmnopq\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7xyz"), 19, "abcdefghijklmnopq" + e },
    };
    for (const auto& c : cases)
        EXPECT_EQ (family::shortenedTo (c.text, c.max), c.expected) << c.text;
}

TEST (TextFit, ElidedTextFitsItsWidthAndKeepsWholeLetters)
{
    const auto font = family::font (11.0f, 0.06f);
    const auto name = utf8 ("Field recording at the harbour, early morning, gulls and a foghorn (take 3).wav");
    for (float width : { 40.0f, 120.0f, 236.0f, 2000.0f })
    {
        const auto shown = family::elided (name, font, width);
        EXPECT_LE (font.getStringWidthFloat (shown), width + 0.01f) << width;
        if (width < font.getStringWidthFloat (name))
        {
            EXPECT_TRUE (shown.endsWith (family::ellipsis())) << shown;
            EXPECT_TRUE (name.startsWith (shown.dropLastCharacters (1).trimEnd())) << shown;
            // As much as fits: one more letter would not.
            const int kept = shown.length() - 1;
            EXPECT_GT (font.getStringWidthFloat (name.substring (0, kept + 2) + family::ellipsis()), width - 0.01f) << shown;
        }
        else
        {
            EXPECT_EQ (shown, name);
        }
    }
    const auto accented = utf8 ("cafe\xcc\x81 cafe\xcc\x81 cafe\xcc\x81 cafe\xcc\x81 cafe\xcc\x81");
    for (float width = 10.0f; width < 140.0f; width += 3.0f)
    {
        const auto whole = family::elided (accented, font, width);
        if (whole == accented)
            continue;
        const auto shown = whole.dropLastCharacters (1);
        EXPECT_TRUE (shown.isEmpty() || family::startsLetter (accented, shown.length())) << width;
    }
}
