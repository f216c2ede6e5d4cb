/*
 * Chooses font sizes, letter spacing and white alphas that keep small labels readable. A font
 * request goes from deviceScale through height, which enlarges text whose capitals would come out
 * too small, to fitted, which tightens the result to its box. Colour takes a separate path, where
 * white raises the asked alpha to the least one derived from the background's luminance.
 */
#include "ui/LegibleText.h"

#include "family/Fonts.h"

#include <cmath>

namespace veldrin::legible
{

namespace
{
double linear (double channel)
{
    // The sRGB curve is straight near black and a power above that; gammaEncoded inverts both
    // pieces.
    return channel <= 0.04045 ? channel / 12.92 : std::pow ((channel + 0.055) / 1.055, 2.4);
}

double gammaEncoded (double value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow (value, 1.0 / 2.4) - 0.055;
}

double luminance (juce::Colour c)
{
    return 0.2126 * linear (c.getFloatRed()) + 0.7152 * linear (c.getFloatGreen()) + 0.0722 * linear (c.getFloatBlue());
}

float widestLine (const juce::Font& f, const juce::String& text)
{
    float widest = 0.0f;
    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, f.getStringWidthFloat (line));
    return widest;
}
} // namespace

float capRatio()
{
    static const float ratio = []
    {
        constexpr float probe = 100.0f;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (family::font (probe), "H", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        const float measured = outline.getBounds().getHeight() / probe;
        // An empty outline measures 0 and falls back to 0.7, so height does not divide by a zero
        // ratio.
        return measured > 0.3f && measured < 1.0f ? measured : 0.7f;
    }();
    return ratio;
}

float deviceScale (const juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return s > 0.0f ? s : 1.0f;
}

float height (float nominal, float scale)
{
    // With a ratio of 0.7 at scale 1 the floor is 5.25 / 0.7 = 7.5, so nominal 6 grows to 7.5 and
    // 10 stays.
    return juce::jmax (nominal, minCapPixels / (capRatio() * juce::jmax (scale, 0.01f)));
}

juce::Font fitted (juce::Font f, const juce::String& text, float width)
{
    if (text.isEmpty() || width <= 0.0f || widestLine (f, text) <= width)
        return f;
    const float kerning = f.getExtraKerningFactor();
    if (kerning > 0.0f && widestLine (f.withExtraKerningFactor (0.0f), text) <= width)
    {
        // The widest spacing that fits.
        float lo = 0.0f, hi = kerning;
        for (int i = 0; i < 12; ++i)
        {
            // lo starts at zero spacing, already found to fit, and moves only to values that fit,
            // so it is the one to return.
            const float mid = 0.5f * (lo + hi);
            (widestLine (f.withExtraKerningFactor (mid), text) <= width ? lo : hi) = mid;
        }
        return f.withExtraKerningFactor (lo);
    }
    f = f.withExtraKerningFactor (juce::jmin (kerning, 0.0f));
    const float natural = widestLine (f, text);
    // Width 80 for a natural 100 asks for 0.799 but stops at 0.88, so that label remains too wide.
    return f.withHorizontalScale (juce::jlimit (minHorizontalScale, 1.0f, width / natural * 0.999f));
}

juce::Font font (float nominal, float kerning, float scale, const juce::String& text, float width)
{
    return fitted (family::font (height (nominal, scale), kerning), text, width);
}

juce::Font font (const juce::Graphics& g, float nominal, float kerning, const juce::String& text, float width)
{
    return font (nominal, kerning, deviceScale (g), text, width);
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

float minAlphaOn (juce::Colour background)
{
    const double target = minContrast * (luminance (background) + 0.05) - 0.05;
    // The grey level whose luminance reaches the target, in the background's own encoding (its
    // channels are alike: a grey), then the alpha of white that blends to it.
    const double level = gammaEncoded (juce::jlimit (0.0, 1.0, target));
    const double base = background.getFloatGreen();
    // On the card the level is about 0.49 and the base 0.078, giving 0.45. The background must be
    // darker than white, since 1 - base divides.
    return (float) juce::jlimit (0.0, 1.0, (level - base) / (1.0 - base) + 0.004);
}

juce::Colour white (float alpha, juce::Colour background)
{
    // The least alpha rounded up to a whole alpha byte, so it is never rounded below itself.
    const int least = (int) std::ceil (minAlphaOn (background) * 255.0f - 0.001f);
    // Asking for 0.35 on the card gives byte 89, which the least value, 116, overrides.
    const int asked = juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f);
    return juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::jmax (least, asked)));
}

} // namespace veldrin::legible
