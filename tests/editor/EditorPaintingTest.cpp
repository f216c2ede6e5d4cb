// Painting: a few pixel probes on snapshots, the world slot's words, and the face text is set in.
#include "EditorFixture.h"
#include "editor/ChildHandOver.h"
#include "family/Fonts.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::brightestIn;
using veldrin::test::EditorFixture;

namespace
{
// Each test gets a fresh processor and editor from the fixture, sets parameters or sends pointer
// events by direct calls, then takes a snapshot and probes it. A snapshot shows the state at the
// moment it is taken, so a test that changes something has to take another one.
struct EditorPainting : ::testing::Test, EditorFixture
{
    /** LIGHT at 0.5 sits straight up on the rim: (380, 245 - 207). */
    static constexpr juce::Point<int> lightDot { 380, 38 };
};

// Reads the red channel alone, which is the grey level only where red, green and blue are equal,
// as in the background 0x0B0B0B. On a tinted pixel it says nothing about the other two channels.
int grey (juce::Colour c) { return (int) c.getRed(); }
} // namespace

TEST_F (EditorPainting, BackgroundAndPlateGradient)
{
    const auto image = snapshot();
    // Both probes lie near an edge of the window, well away from the plate, so the flat background
    // can be compared exactly, without a tolerance.
    EXPECT_EQ (image.getPixelAt (4, 515), juce::Colour (0xFF0B0B0B));
    EXPECT_EQ (image.getPixelAt (755, 300), juce::Colour (0xFF0B0B0B));

    // The plate is 0x1B at its centre (the darkest of a few pixels, in case a grain sits on one).
    int centre = 255;
    // Takes the smallest of 25 pixels. Sand only brightens the plate, so one bare pixel among them
    // is enough to find the plate's own level.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            centre = juce::jmin (centre, grey (image.getPixelAt (380 + dx, 245 + dy)));
    EXPECT_NEAR (centre, 0x1B, 1);
    // ... and darker towards its rim.
    int rim = 255;
    // These five pixels lie 180 to the right of the centre. Only y varies, so their distance from
    // the centre stays nearly the same and the gradient does not blur the reading.
    for (int dy = -2; dy <= 2; ++dy)
        rim = juce::jmin (rim, grey (image.getPixelAt (560, 245 + dy)));
    // Together with the next check this keeps the rim strictly between 14 (0x0E) and the measured
    // centre of about 27, so a flat plate fails, and so does one that fades too far.
    EXPECT_LT (rim, centre);
    EXPECT_GT (rim, 0x0E);
}

TEST_F (EditorPainting, SandIsDrawnOnThePlate)
{
    const auto image = snapshot();
    int lit = 0;
    // The window is 180 by 190 pixels around (380, 245). Its farthest corner is about 131 from the
    // centre, so it holds plate and sand but no rim. A pixel counts as lit above 44 (0x2C), clear
    // of the plate's 27.
    for (int y = 150; y < 340; ++y)
        for (int x = 290; x < 470; ++x)
            lit += grey (image.getPixelAt (x, y)) > 0x2C ? 1 : 0;
    // 12000 resting grains over the disc, each a faint pixel square: a few percent of the pixels lit.
    EXPECT_GT (lit, 180 * 190 / 50);
    // With 34200 pixels in the window, the two limits are 684 and 11400. Too few means that the
    // sand is missing, too many that it covers the plate.
    EXPECT_LT (lit, 180 * 190 / 3);
}

TEST_F (EditorPainting, LockedEqualValuesDrawOneDotApartValuesDrawDotAndRing)
{
    // The arcs are locked before the two values are set, and both values are the same, which is
    // the case where one dot stands for both.
    setNormalised ("lockArcs", 1.0f);
    setNormalised ("cutoff", 0.5f);
    setNormalised ("cutoffW", 0.5f);
    auto image = snapshot();
    EXPECT_GT (grey (image.getPixelAt (lightDot.x, lightDot.y)), 80);       // the single dot, on the rim
    EXPECT_LT (grey (image.getPixelAt (lightDot.x, lightDot.y + 4)), 60);   // nothing at R - 4

    setNormalised ("cutoffW", 1.0f);   // apart: the synth dot moves inwards, the world ring sits outside at the end
    image = snapshot();
    EXPECT_GT (grey (image.getPixelAt (lightDot.x, lightDot.y + 4)), 80);
    // The two pixels are compared with each other, so the test asks only that the dot's weight has
    // moved inwards, not that the rim pixel is fully dark.
    EXPECT_LT (grey (image.getPixelAt (lightDot.x, lightDot.y)), grey (image.getPixelAt (lightDot.x, lightDot.y + 4)));
    // A value of 1 sits at 24 degrees, and the ring's radius is 211, the rim's 207 plus 4. That
    // puts its centre near (465.8, 52.2).
    const auto ringCentre = juce::Point<float> (380.0f + 211.0f * std::sin (juce::degreesToRadians (24.0f)),
                                                245.0f - 211.0f * std::cos (juce::degreesToRadians (24.0f)));
    // The brightest pixel of a 9 by 9 box finds the ring's line wherever it falls in there. The
    // next check needs the middle itself to be dark, which tells a ring from a filled dot.
    EXPECT_GT (brightestIn (image, juce::Rectangle<float> (9.0f, 9.0f).withCentre (ringCentre).toNearestInt()), 80);
    EXPECT_LT (grey (image.getPixelAt (juce::roundToInt (ringCentre.x), juce::roundToInt (ringCentre.y))), 60);   // a ring, hollow
}

TEST_F (EditorPainting, HoveredArcShowsItsPill)
{
    setNormalised ("attack", 0.3f);
    // The inset of 4 and 3 pixels leaves out the pill's border, so that only its inside is
    // measured.
    const auto pill = editor->pillRect (0).toNearestInt().reduced (4, 3);
    EXPECT_LT (brightestIn (snapshot(), pill), 40);
    // The pointer's place is worked out from the same 0.3 the parameter was set to. If the two
    // differ, the pointer may miss the arc's value.
    editor->mouseMove (pointer (rimPoint (arcDegrees (0, 0.3f), 20.0f)));
    EXPECT_GT (brightestIn (snapshot(), pill), 150);   // the label's letters
}

TEST_F (EditorPainting, DropVeilAndSlotText)
{
    editor->fileDragEnter ({ "/tmp/x.wav" }, 5, 5);
    const auto image = snapshot();
    // White laid over 0x0B at 0x1A of 255: 11 + 244 * 26 / 255 gives 35 in whole numbers, and 2
    // levels either way are allowed for rounding.
    EXPECT_NEAR (grey (image.getPixelAt (4, 515)), 0x0B + (255 - 0x0B) * 0x1A / 255, 2);
    EXPECT_GT (brightestIn (image, { 330, 250, 100, 20 }), 200);   // "let the world in"
    // Child 10 is the world slot in the stacking order. The cast gives null for another type, and
    // the assertion then stops the test before the pointer is used.
    auto* slot = dynamic_cast<WorldSlot*> (editor->getChildComponent (10));
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->text, "LET IT IN");
    EXPECT_TRUE (slot->dragOver);

    editor->fileDragExit ({});
    const auto clear = snapshot();
    EXPECT_EQ (clear.getPixelAt (4, 515), juce::Colour (0xFF0B0B0B));
    EXPECT_EQ (slot->text, "WORLD");
    EXPECT_TRUE (slot->getTooltip().startsWith ("Click to open the world browser"));
}

TEST_F (EditorPainting, LearnBanner)
{
    const juce::Rectangle<int> band { 200, 17, 360, 12 };
    EXPECT_LT (brightestIn (snapshot(), band), 40);
    // The band is measured dark before this call, so the bright letters found afterwards can only
    // come from arming. The parameter "cutoff" appears in the banner under its shown name, LIGHT.
    processor->armLearn ("cutoff");
    EXPECT_EQ (editor->learnBanner(), "MOVE A MIDI CONTROL FOR LIGHT  -  CLICK TO CANCEL");
    EXPECT_GT (brightestIn (snapshot(), band), 150);
}

TEST_F (EditorPainting, GlowIsHandedToTheChildren)
{
    editor->mouseMove (pointer ({ 20.0f, 500.0f }));
    // Three ticks outside the plate bring the glow to 1 - 0.88^3, about 0.32.
    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    snapshot();
    const float expected = handOver::controlGlow (editor->getRimGlow());
    // The index is the stacking order. A cast to a reference throws on a child of another type, so
    // a changed order fails the test rather than comparing the wrong control.
    for (int i : { 0, 1, 2, 3, 4, 5, 6 })   // the seven glyphs
        EXPECT_FLOAT_EQ (dynamic_cast<Glyph&> (*editor->getChildComponent (i)).glow, expected) << i;
    EXPECT_FLOAT_EQ (dynamic_cast<WavePicker&> (*editor->getChildComponent (7)).glow, expected);
    EXPECT_FLOAT_EQ (dynamic_cast<TiltGlyph&> (*editor->getChildComponent (9)).glow, expected);
    EXPECT_FLOAT_EQ (dynamic_cast<KeysGlyph&> (*editor->getChildComponent (12)).glow, expected);
    // A glow of zero gives exactly 0.3, so this shows that the children were compared with a value
    // that had really moved.
    EXPECT_GT (expected, 0.3f);
    EXPECT_FLOAT_EQ (handOver::controlGlow (0.0f), 0.3f);
    EXPECT_FLOAT_EQ (handOver::controlGlow (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (handOver::pulseFlashScale (0.1f), 0.3f);
    EXPECT_FLOAT_EQ (handOver::pulseFlashScale (0.5f), 0.75f);
    EXPECT_FLOAT_EQ (handOver::pulseFlashScale (0.9f), 1.0f);
    EXPECT_FLOAT_EQ (handOver::pulseClock (10000.0), 1.2f);
}

//==============================================================================
TEST (WorldSlotText, NameLengthsPitchAndDrag)
{
    // Each variant copies this source and changes one field, so a row that differs in its text
    // does so for one reason.
    TonalSource pitched;
    pitched.fundamental = 260.0;
    pitched.harmonicity = 0.8f;
    // The note is rounded to the nearest one: 59.6 becomes 60, which is C4. On the same scale 57
    // is A3 and 0 is C-1.
    pitched.note = 59.6;
    TonalSource noPitch = pitched;
    noPitch.fundamental = 0.0;
    TonalSource inharmonic = pitched;
    inharmonic.harmonicity = 0.19f;
    TonalSource low = pitched;
    low.note = 0.0;
    TonalSource a3 = pitched;
    a3.note = 57.0;

    // Twenty characters is the longest name shown whole. One more and it is cut to 19 plus the
    // ellipsis, again 20 in all.
    const juce::String twenty = "abcdefghijklmnopqrst";
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const struct { juce::String name; bool builtIn; const TonalSource* source; bool drag; juce::String text; } table[] = {
        { twenty, false, nullptr, false, twenty },
        { twenty + "u", false, nullptr, false, "abcdefghijklmnopqrs" + ellipsis },
        { "abcdefghijklmnopqr stuv", false, nullptr, false, "abcdefghijklmnopqr" + ellipsis },   // trailing space trimmed
        { "rain", false, &pitched, false, "rain   C4" },
        { "rain", false, &a3, false, "rain   A3" },
        { "rain", false, &low, false, "rain   C-1" },
        { "rain", false, &noPitch, false, "rain   no clear pitch" },
        { "rain", false, &inharmonic, false, "rain   no clear pitch" },
        { "rain", false, &pitched, true, "LET IT IN" },
        { "a quiet drone (built in)", true, &pitched, false, "WORLD" },
        { "a quiet drone (built in)", true, &pitched, true, "LET IT IN" },
    };
    for (const auto& row : table)
    {
        // The last argument is left out here, so there is no sound to offer back in these rows.
        const auto s = handOver::worldSlot (row.name, row.builtIn, row.source, row.drag);
        EXPECT_EQ (s.text, row.text) << row.name;
        EXPECT_EQ (s.hasSound, ! row.builtIn);
        EXPECT_EQ (s.dragOver, row.drag);
        EXPECT_FALSE (s.offersBack);
    }
    // A sound just taken out is offered back, until another comes or a file is dragged over.
    const auto back = handOver::worldSlot ("a quiet drone (built in)", true, &pitched, false, "rain on the roof at night, long take");
    EXPECT_TRUE (back.offersBack);
    // The name taken out is cut by the same rule: "rain on the roof at" is 19 characters, followed
    // by the ellipsis.
    EXPECT_EQ (back.text, "BRING BACK  rain on the roof at" + ellipsis);
    EXPECT_FALSE (handOver::worldSlot ("thunder", false, &pitched, false, "rain").offersBack);
    EXPECT_EQ (handOver::worldSlot ("a quiet drone (built in)", true, &pitched, true, "rain").text, "LET IT IN");
}

TEST (EditorFonts, TextIsSetInHelveticaNeueOrItsClosestInstalledRelative)
{
    const auto font = family::font (13.0f, 0.45f);
    const auto face = font.getTypefacePtr()->getName();
    // The name is read from the typeface that was actually resolved, so a silent fallback to some
    // other installed font fails here.
    EXPECT_TRUE (face == "Helvetica Neue" || face == "Nimbus Sans") << face;   // fonts-urw-base35 is a bootstrap package
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.45f);
}

TEST_F (EditorPainting, PlatePictureJoinsTheBackgroundWithoutASeamAtAnyScale)
{
    // At 1.5 and 0.7 the plate's edges can fall inside device pixels, where a seam would show.
    for (float scale : { 1.0f, 1.5f, 2.0f, 0.7f })
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        // Corners of the plate's square lie outside the disc: background inside and outside the square.
        const auto square = (editor->getPlate().expanded (4.0f) * scale).getSmallestIntegerContainer();
        // The points are in device pixels, on the corners, just outside and just inside. A
        // rectangle's bottom right lies one past its last pixel, so taking 1 from both coordinates
        // gives the last one inside.
        for (auto p : { square.getTopLeft(), square.getTopLeft() - juce::Point<int> (1, 1), square.getTopLeft() + juce::Point<int> (2, 2),
                        square.getBottomRight() - juce::Point<int> (1, 1), square.getBottomRight(), square.getTopRight() + juce::Point<int> (-1, 0) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xFF0B0B0B)) << scale << " at " << p.toString();
    }
}
