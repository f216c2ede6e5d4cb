#pragma once

#include <juce_graphics/juce_graphics.h>

namespace family
{

/** The face all editor text asks for. */
inline const juce::String preferredFace { "Helvetica Neue" };

/** The installed face used for text: the preferred face where the system has it, else the
    closest installed relative (Nimbus Sans, TeX Gyre Heros, Liberation Sans; Arial on Windows), else the framework's
    default sans-serif. Looked up once per process. */
const juce::String& installedFace();

/** A regular-weight font of the given height (in the editor's design pixels) with extra kerning
    as a fraction of the height. One place for the difference between JUCE 7 and JUCE 8 fonts: both
    draw the same glyphs at the same size and place them alike in their boxes (on Linux, JUCE 8
    gets the face's OpenType file with the ascender and descender JUCE 7 measured, see Fonts.cpp). */
juce::Font font (float height, float extraKerning = 0.0f);

} // namespace family
