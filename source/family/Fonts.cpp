#include "family/Fonts.h"

namespace family
{

const juce::String& installedFace()
{
    static const juce::String face = []
    {
        const auto names = juce::Font::findAllTypefaceNames();
        for (const auto* candidate : { "Helvetica Neue", "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans" })
            if (names.contains (candidate))
                return juce::String (candidate);
        return juce::Font::getDefaultSansSerifFontName();
    }();
    return face;
}

juce::Font font (float height, float extraKerning)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::Font f { juce::FontOptions (installedFace(), "Regular", height) };
#else
    juce::Font f (installedFace(), "Regular", height);
#endif
    return extraKerning != 0.0f ? f.withExtraKerningFactor (extraKerning) : f;
}

} // namespace family
