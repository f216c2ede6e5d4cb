#pragma once

#include <juce_graphics/juce_graphics.h>

namespace family
{

/** The ellipsis a shortened text ends with ("…", one character). */
juce::String ellipsis();

/** Whether a new letter starts at character `index` of `text`: not inside a letter's combining
    marks, variation selectors or a sequence joined by a zero-width joiner. The end counts. */
bool startsLetter (const juce::String& text, int index);

/** The text cut at a letter boundary to at most `maxCharacters` characters (fewer where a letter
    would be split), trailing white space trimmed, "…" appended; the text itself when it is short
    enough. */
juce::String shortenedTo (const juce::String& text, int maxCharacters);

/** The text as it fits `maxWidth` pixels in this font: whole, or cut after the last letter that
    leaves room for "…" (trailing white space trimmed). Never cuts through a letter. */
juce::String elided (const juce::String& text, const juce::Font& font, float maxWidth);

} // namespace family
