#include "family/Fonts.h"

namespace family
{

const juce::String& installedFace()
{
    static const juce::String face = []
    {
        const auto names = juce::Font::findAllTypefaceNames();
        for (const auto* candidate : { "Helvetica Neue", "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans", "Arial" })
            if (names.contains (candidate))
                return juce::String (candidate);
        return juce::Font::getDefaultSansSerifFontName();
    }();
    return face;
}

juce::Font font (float height, float extraKerning)
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 measures a font made from options with its "portable" metrics, which draw the same
    // height 1.2-1.3 times larger than JUCE 7 did; the legacy metrics keep the window's text sizes.
    const juce::Font f { juce::FontOptions (installedFace(), "Regular", height)
                             .withMetricsKind (juce::TypefaceMetricsKind::legacy) };
#else
    const juce::Font f (installedFace(), "Regular", height);
#endif
    return f.withExtraKerningFactor (extraKerning);
}

} // namespace family
