// Small text stays readable at every scale of the window: capitals at least the minimum number of
// device pixels high, white text at least the minimum contrast against what it lies on, and no
// label cut short. Checked on the arithmetic, on every piece of text the window and its panels
// draw at 0.7, 1 and 2.5 (through a renderer that notes each glyph), and on rendered pictures.
#include "editor/EditorFixture.h"
#include "editor/TooltipLook.h"
#include "ui/ControlTestSupport.h"
#include "ui/LegibleText.h"

#include <gtest/gtest.h>

using namespace veldrin;
using namespace veldrin::test;

namespace
{
const float scales[] = { 0.7f, 1.0f, 2.5f };

/** A software renderer that notes every run of glyphs it draws: the tallest glyph in device
    pixels, the colour, and whether the run ends in the three dots of a cut label. */
class TextRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    struct Run
    {
        juce::String glyphs;   // the characters drawn, as far as the font maps them back
        float tallestPixels = 0.0f;
        juce::Colour colour;
        int dotsInARow = 0, mostDotsInARow = 0;
    };
    std::vector<Run> runs;

    // JUCE 8's renderers draw whole glyph runs through another interface; the recording is written
    // for JUCE 7's, and the whole-window check below runs there only.
#if JUCE_MAJOR_VERSION < 8
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        const auto colour = stack->fillType.colour;
        const float y = t.getTranslationY();
        if (runs.empty() || font != lastFont || colour != runs.back().colour || std::abs (y - lastY) > 0.5f)
            runs.push_back ({ {}, 0.0f, colour });
        lastFont = font;
        lastY = y;
        auto& run = runs.back();

        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        const float scale = getPhysicalPixelScaleFactor();
        const float pixels = outline.getBounds().getHeight() * font.getHeight() * scale;
        const auto c = characterOf (font, glyphNumber);
        run.glyphs << juce::String::charToString (c);
        // Letters and digits only: punctuation is short by design.
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            run.tallestPixels = juce::jmax (run.tallestPixels, pixels);
        run.dotsInARow = c == '.' ? run.dotsInARow + 1 : 0;
        run.mostDotsInARow = juce::jmax (run.mostDotsInARow, run.dotsInARow);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    static juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        static const juce::String candidates ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;-+%/#()'\xe2\x80\x94 ");
        for (auto c : juce::String::fromUTF8 (candidates.toRawUTF8()))
        {
            juce::Array<int> glyphs;
            juce::Array<float> xs;
            font.getGlyphPositions (juce::String::charToString (c), glyphs, xs);
            if (! glyphs.isEmpty() && glyphs[0] == glyph)
                return c;
        }
        return '?';
    }

    juce::Font lastFont;
    float lastY = 0.0f;
#endif
};

#if JUCE_MAJOR_VERSION < 8
/** Every run of text a component draws at a scale. */
std::vector<TextRecorder::Run> textOf (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale), true);
    TextRecorder recorder (image);
    juce::Graphics g (recorder);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return recorder.runs;
}

::testing::AssertionResult readable (const std::vector<TextRecorder::Run>& runs, juce::Colour background, float scale)
{
    if (runs.empty())
        return ::testing::AssertionFailure() << "no text drawn";
    for (const auto& run : runs)
    {
        const auto seen = background.overlaidWith (run.colour);
        const double contrast = legible::contrast (seen, background);
        if (run.tallestPixels > 0.0f && run.tallestPixels < legible::minCapPixels - 0.05f)
            return ::testing::AssertionFailure() << "\"" << run.glyphs << "\" is " << run.tallestPixels << " device px high at " << scale;
        if (contrast < legible::minContrast - 0.02)
            return ::testing::AssertionFailure() << "\"" << run.glyphs << "\" has contrast " << contrast << " at " << scale;
        if (run.mostDotsInARow >= 3)
            return ::testing::AssertionFailure() << "\"" << run.glyphs << "\" is cut at " << scale;
    }
    return ::testing::AssertionSuccess();
}
#endif

struct LegibleWindow : ::testing::Test, EditorFixture
{

    template <typename Child>
    Child& only()
    {
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<Child*> (c))
                return *typed;
        throw std::runtime_error ("no such child");
    }
};
} // namespace

//==============================================================================
TEST (LegibleText, CapitalsReachTheMinimumAtEveryScaleAndTheDesignSizeIsKeptWhereTheyDo)
{
    const float nominals[] = { 9.0f, 10.0f, 11.0f, 13.0f };
    for (float s : scales)
        for (float nominal : nominals)
        {
            const float h = legible::height (nominal, s);
            EXPECT_GE (h * legible::capRatio() * s, legible::minCapPixels - 0.001f) << nominal << " at " << s;
            EXPECT_GE (h, nominal);
            if (nominal * legible::capRatio() * s >= legible::minCapPixels)
            {
                EXPECT_EQ (h, nominal) << "already readable: unchanged";
            }
        }
    EXPECT_EQ (legible::height (10.0f, 1.0f), 10.0f) << "the window's own text size at its own scale";
}

TEST (LegibleText, TheLeastAlphaReachesTheContrastAndNoLessDoes)
{
    for (auto background : { legible::window, legible::card, juce::Colour (0xFF1A1A1Au) })
    {
        const float least = legible::minAlphaOn (background);
        EXPECT_GE (legible::contrast (background.overlaidWith (juce::Colours::white.withAlpha (least)), background), legible::minContrast);
        EXPECT_LT (legible::contrast (background.overlaidWith (juce::Colours::white.withAlpha (least - 0.02f)), background), legible::minContrast);
        EXPECT_EQ (legible::white (0.95f, background).getFloatAlpha(), juce::Colours::white.withAlpha (0.95f).getFloatAlpha());
        EXPECT_GE (legible::white (0.1f, background).getFloatAlpha(), least);
    }
    EXPECT_NEAR (legible::contrast (juce::Colours::white, juce::Colours::black), 21.0, 0.01);
}

TEST (LegibleText, ALabelThatGrewIsFittedByItsSpacingBeforeItIsNarrowed)
{
    struct Case { const char* text; float nominal, kerning, width; };
    const Case cases[] = {
        { "ALL", 10.0f, 0.22f, 29.0f }, { "Weave", 10.0f, 0.22f, 42.0f }, { "2nd", 10.0f, 0.22f, 31.0f },
        { "HARMONY", 10.0f, 0.2f, 96.0f }, { "MIX 100%\nSTRETCH 100%", 10.0f, 0.2f, 136.0f },
    };
    for (const auto& c : cases)
        for (float s : scales)
        {
            const auto f = legible::font (c.nominal, c.kerning, s, c.text, c.width);
            float widest = 0.0f;
            for (const auto& line : juce::StringArray::fromLines (c.text))
                widest = juce::jmax (widest, f.getStringWidthFloat (line));
            EXPECT_LE (widest, c.width) << c.text << " at " << s;
            EXPECT_GE (f.getHorizontalScale(), legible::minHorizontalScale);
            EXPECT_EQ (f.getHeight(), legible::height (c.nominal, s)) << "the height is never given up to fit";
        }
}

//==============================================================================
#if JUCE_MAJOR_VERSION < 8
TEST_F (LegibleWindow, EveryTextOfTheWindowIsReadableAndWholeAtEveryScale)
{
    // The pointer near the lock (its caption), an arc's pill, a learn banner, a glyph's readout.
    editor->mouseMove (pointer ({ 36.0f, 62.0f }));
    editor->showValueBriefly ("cutoff");
    editor->showValueBriefly ("world");
    processor->armLearn ("driveW");
    for (float s : scales)
        EXPECT_TRUE (readable (textOf (*editor, s), legible::window, s));
}

TEST_F (LegibleWindow, EveryTextOfEachPanelIsReadableAndWholeAtEveryScale)
{
    std::vector<juce::Component*> panels { &only<PulsePanel>(), &only<HarmonyPanel>(), &only<KeysPanel>() };
    for (auto* panel : panels)
        for (float s : scales)
            EXPECT_TRUE (readable (textOf (*panel, s), legible::card, s)) << typeid (*panel).name();
    // By-note mode: the zone row and its labels.
    setNormalised ("byNote", 1.0f);
    for (float s : scales)
        EXPECT_TRUE (readable (textOf (only<PulsePanel>(), s), legible::card, s));
}

TEST (LegibleHelpCards, TheCardsTextIsReadableAtEveryScale)
{
    for (float s : scales)
    {
        TooltipLook look;
        look.deviceScale = s;
        const auto text = juce::String ("Level: drag up for louder. Double-click to reset.");
        const auto card = look.getTooltipBounds (text, { 100, 100 }, { 0, 0, 760, 520 });
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) card.getWidth() * s), juce::roundToInt ((float) card.getHeight() * s), true);
        TextRecorder recorder (image);
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (s));
        look.drawTooltip (g, text, card.getWidth(), card.getHeight());
        EXPECT_TRUE (readable (recorder.runs, juce::Colour (TooltipLook::cardColour).withAlpha (1.0f), s));
    }
}
#endif

//==============================================================================
namespace
{
/** Rows of a rendered area holding text: rows where some pixel is more than half-way from the
    background to the brightest pixel of the area. Their span is the text's height in device
    pixels; the brightest pixel gives its contrast. */
struct Measured
{
    int rows = 0;
    int brightest = 0;
};

Measured measure (const juce::Image& image, juce::Rectangle<int> area, int background)
{
    Measured m;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            m.brightest = juce::jmax (m.brightest, (int) image.getPixelAt (x, y).getGreen());
    const int half = (background + m.brightest) / 2;
    int first = -1, last = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getGreen() > half)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    m.rows = first < 0 ? 0 : last - first + 1;
    return m;
}
} // namespace

TEST_F (LegibleWindow, MeasuredInThePictureThePulsePanelsSmallTextIsHighAndBrightEnough)
{
    auto& panel = only<PulsePanel>();
    panel.setVisible (true);
    const auto layout = PulsePanel::layoutFor (panel.getWidth(), panel.getHeight());
    const auto switches = layout.harmonySlider;
    struct Probe { const char* what; juce::Rectangle<int> area; };
    const Probe probes[] = {
        { "RATE heading", { layout.rateRow.getX(), layout.rateRow.getY() - 24, 60, 20 } },
        { "the 2nd switch, off", { switches.getX(), switches.getBottom() + 14, 31, 20 } },
        { "a rate's name", { layout.rateRow.getX() + 42, layout.rateRow.getY() + 40, 42, 16 } },
    };
    setNormalised ("hm2", 0.0f);
    for (float s : scales)
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, s);
        for (const auto& probe : probes)
        {
            const auto m = measure (image, (probe.area.toFloat() * s).getSmallestIntegerContainer(), 0x14);
            std::cout << probe.what << " at " << s << ": " << m.rows << " px high, brightest " << m.brightest << "\n";
            EXPECT_GE (m.rows, (int) legible::minCapPixels) << probe.what << " at " << s;
            const auto seen = juce::Colour::greyLevel ((float) m.brightest / 255.0f);
            EXPECT_GE (legible::contrast (seen, legible::card), 3.0) << probe.what << " at " << s << " (its brightest pixel)";
        }
    }
}
