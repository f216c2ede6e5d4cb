#include "family/TextFit.h"

namespace family
{

namespace
{
bool joinsPrevious (juce::juce_wchar c)
{
    return (c >= 0x0300 && c <= 0x036F)      // combining diacritical marks
        || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF)
        || (c >= 0xFE20 && c <= 0xFE2F)      // combining half marks
        || (c >= 0xFE00 && c <= 0xFE0F)      // variation selectors
        || (c >= 0xE0100 && c <= 0xE01EF)
        || (c >= 0x1F3FB && c <= 0x1F3FF)    // skin tone modifiers
        || c == 0x200D;                      // zero-width joiner
}
} // namespace

juce::String ellipsis()
{
    return juce::String::fromUTF8 ("\xe2\x80\xa6");
}

bool startsLetter (const juce::String& text, int index)
{
    if (index <= 0 || index >= text.length())
        return true;
    return ! joinsPrevious (text[index]) && text[index - 1] != 0x200D;
}

juce::String shortenedTo (const juce::String& text, int maxCharacters)
{
    if (text.length() <= maxCharacters)
        return text;
    int cut = juce::jmax (0, maxCharacters);
    while (cut > 0 && ! startsLetter (text, cut))
        --cut;
    return text.substring (0, cut).trimEnd() + ellipsis();
}

juce::String elided (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return text;

    // The longest run of whole letters that fits with the ellipsis.
    int lo = 0, hi = text.length();   // a cut at lo fits (or is zero), at hi it does not
    const auto fits = [&] (int cut) { return font.getStringWidthFloat (text.substring (0, cut).trimEnd() + ellipsis()) <= maxWidth; };
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        (fits (mid) ? lo : hi) = mid;
    }
    while (lo > 0 && ! startsLetter (text, lo))
        --lo;
    return lo > 0 ? text.substring (0, lo).trimEnd() + ellipsis() : ellipsis();
}

} // namespace family
