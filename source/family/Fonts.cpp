#include "family/Fonts.h"

#if JUCE_MAJOR_VERSION >= 8 && JUCE_LINUX
 #include "family/BoundedFileReading.h"

 #include <fontconfig/fontconfig.h>
 #include <ft2build.h>
 #include FT_FREETYPE_H

 #include <algorithm>
 #include <cstring>
 #include <optional>
 #include <vector>
#endif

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

#if JUCE_MAJOR_VERSION >= 8 && JUCE_LINUX
namespace
{
/*  The window's text sizes were set with the framework's Linux fonts before JUCE 8. Those took, of
    the files holding a face, the first by path among .ttf, .pfb, .pcf and .otf files, and made a
    font's height span that file's ascender to descender as FreeType reads them. The URW faces
    (Nimbus Sans) come as Type 1 and as OpenType files, and the Type 1 file comes first
    (/usr/share/fonts/X11/Type1). FreeType takes a Type 1 face's ascender and descender from its
    glyph box: 1075 and -299 units of 1000 for Nimbus Sans.

    JUCE 8 shapes text with HarfBuzz, which reads OpenType only, and draws the face's OpenType file,
    whose ascender and descender are its line metrics, 729 and -271: the same height drew glyphs
    1.374 times larger and sat them differently in their boxes. So on JUCE 8 the face is loaded from
    its OpenType file with the ascender and descender of the file the earlier framework measured. */

struct FaceFile
{
    juce::File file;
    bool openType;
};

/** The Regular files of a family that fontconfig knows, in path order. */
std::vector<FaceFile> regularFilesOf (const juce::String& familyName)
{
    std::vector<FaceFile> files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return files;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (familyName.toRawUTF8()));
    FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> ("Regular"));
    FcObjectSet* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, nullptr);
    if (FcFontSet* found = FcFontList (config, pattern, objects))
    {
        for (int i = 0; i < found->nfont; ++i)
        {
            FcChar8* path = nullptr;
            int index = 0;
            if (FcPatternGetString (found->fonts[i], FC_FILE, 0, &path) != FcResultMatch
                || FcPatternGetInteger (found->fonts[i], FC_INDEX, 0, &index) != FcResultMatch || index != 0)
                continue;
            const juce::File file (juce::String::fromUTF8 (reinterpret_cast<const char*> (path)));
            if (file.hasFileExtension ("ttf;pfb;pcf;otf"))
                files.push_back ({ file, file.hasFileExtension ("ttf;otf") });
        }
        FcFontSetDestroy (found);
    }
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);
    FcConfigDestroy (config);
    std::sort (files.begin(), files.end(), [] (const FaceFile& a, const FaceFile& b)
               { return a.file.getFullPathName() < b.file.getFullPathName(); });
    return files;
}

struct VerticalMetrics
{
    int unitsPerEm, ascender, descender;
};

/** A face file's ascender and descender as FreeType reads them. */
std::optional<VerticalMetrics> freeTypeMetrics (const juce::File& file)
{
    FT_Library library {};
    if (FT_Init_FreeType (&library) != 0)
        return std::nullopt;
    std::optional<VerticalMetrics> metrics;
    FT_Face face {};
    if (FT_New_Face (library, file.getFullPathName().toRawUTF8(), 0, &face) == 0)
    {
        if (FT_IS_SCALABLE (face) && face->units_per_EM > 0 && face->ascender > face->descender)
            metrics = VerticalMetrics { face->units_per_EM, face->ascender, face->descender };
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    return metrics;
}

juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
juce::uint16 bigEndian16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

/** Writes the ascender and descender into an OpenType file's horizontal header ('hhea'), where
    FreeType and HarfBuzz read them, scaled to its own units per em; false if the file is not a
    single OpenType face with whole 'head' and 'hhea' tables. */
bool setVerticalMetrics (juce::MemoryBlock& font, VerticalMetrics wanted)
{
    auto* bytes = static_cast<juce::uint8*> (font.getData());
    const size_t size = font.getSize();
    if (size < 12)
        return false;
    const auto version = bigEndian32 (bytes);
    if (version != 0x00010000u && version != 0x4F54544Fu)   // TrueType outlines, 'OTTO'
        return false;
    const size_t tables = bigEndian16 (bytes + 4);
    if (12 + 16 * tables > size)
        return false;
    juce::uint8* head = nullptr;
    juce::uint8* hhea = nullptr;
    for (size_t t = 0; t < tables; ++t)
    {
        const auto* record = bytes + 12 + 16 * t;
        const size_t offset = bigEndian32 (record + 8);
        const size_t length = bigEndian32 (record + 12);
        if (offset > size || length > size - offset)
            return false;
        if (std::memcmp (record, "head", 4) == 0 && length >= 54)
            head = bytes + offset;
        else if (std::memcmp (record, "hhea", 4) == 0 && length >= 36)
            hhea = bytes + offset;
    }
    if (head == nullptr || hhea == nullptr)
        return false;
    const int unitsPerEm = bigEndian16 (head + 18);
    if (unitsPerEm <= 0)
        return false;
    const auto scaled = [&] (int units) { return juce::roundToInt ((double) units * unitsPerEm / wanted.unitsPerEm); };
    const auto ascender = scaled (wanted.ascender), descender = scaled (wanted.descender);
    if (ascender <= descender || ascender > 32767 || descender < -32768)
        return false;
    const auto write16 = [] (juce::uint8* p, int v)
    {
        const auto u = (juce::uint16) (juce::int16) v;
        p[0] = (juce::uint8) (u >> 8);
        p[1] = (juce::uint8) (u & 0xff);
    };
    write16 (hhea + 4, ascender);
    write16 (hhea + 6, descender);
    return true;
}

/** The installed face as the window's text was measured: see above. Null where that cannot be
    had (no OpenType file of the face), and then the framework's own choice of file stands. */
juce::Typeface::Ptr faceWithEarlierMetrics (const juce::String& familyName)
{
    const auto files = regularFilesOf (familyName);
    const auto drawn = std::find_if (files.begin(), files.end(), [] (const FaceFile& f) { return f.openType; });
    if (drawn == files.end())
        return nullptr;
    const auto measured = freeTypeMetrics (files.front().file);
    auto bytes = readBoundedRegularFile (drawn->file, 64 * 1024 * 1024);
    if (! measured || ! bytes || ! setVerticalMetrics (*bytes, *measured))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (
        juce::Span<const std::byte> (static_cast<const std::byte*> (bytes->getData()), bytes->getSize()));
}
} // namespace
#endif

juce::Font font (float height, float extraKerning)
{
#if JUCE_MAJOR_VERSION >= 8
    // The legacy metrics measure a height as the platform's font code does (portable ones use the
    // face's own line metrics everywhere).
    auto options = juce::FontOptions (installedFace(), "Regular", height);
   #if JUCE_LINUX
    static const juce::Typeface::Ptr face = faceWithEarlierMetrics (installedFace());
    if (face != nullptr)
        options = juce::FontOptions (face).withHeight (height);
   #endif
    // Drawn as before JUCE 8: without the face's kerning pairs and ligatures, which the shaper
    // would otherwise apply.
    const juce::Font f { options.withMetricsKind (juce::TypefaceMetricsKind::legacy)
                             .withFeatureDisabled ("kern")
                             .withFeatureDisabled ("liga") };
#else
    const juce::Font f (installedFace(), "Regular", height);
#endif
    return f.withExtraKerningFactor (extraKerning);
}

} // namespace family
