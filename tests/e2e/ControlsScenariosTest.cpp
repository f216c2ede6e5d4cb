// The drawn controls in the real Standalone app under real X input: Tab rings the control the
// keys act on and the arrows show the value they move; help cards never cover what they explain;
// the rim arcs have help cards; a menu click on the wave picker or the keys picture changes
// nothing (neither stands for a parameter a MIDI control can be bound to).
#include "StandaloneApp.h"

#include "SoundFiles.h"
#include "editor/EditorLayout.h"
#include "editor/RimArcGeometry.h"
#include "editor/TooltipLook.h"
#include "plugin/VeldrinAudioProcessor.h"
#include "ui/FocusRing.h"
#include "ui/Glyph.h"
#include "ui/KeysPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "e2e/ScreenProbes.h"

using namespace veldrin;
using veldrin::e2e::StandaloneApp;

namespace
{
using veldrin::e2e::cardShowing;
using veldrin::e2e::level;
using veldrin::e2e::onImage;
using veldrin::e2e::brightestIn;
using veldrin::e2e::differingIn;

constexpr int designWidth = EditorLayout::designWidth, designHeight = EditorLayout::designHeight;
const EditorLayout layout = EditorLayout::forHeight (designHeight);

juce::Point<float> rimPoint (float angleDeg, float beyondPlate)
{
    const float r = layout.plate.getWidth() * 0.5f + beyondPlate;
    const float a = juce::degreesToRadians (angleDeg);
    return layout.plate.getCentre() + juce::Point<float> (r * std::sin (a), -r * std::cos (a));
}

/** The middle of the top edge of the ring drawn around a control. */
juce::Rectangle<float> ringTopEdge (juce::Rectangle<int> control)
{
    const auto ring = FocusRing::ringBounds (control).toFloat();
    return { ring.getCentreX() - 6.0f, ring.getY(), 12.0f, 2.5f };
}

/** Where the help card for this text stands, as the window places it. */
juce::Rectangle<int> expectedCard (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> keepClear, float scale)
{
    // Measured without a display: the framework's window system, asked for a typeface, would
    // otherwise connect to the test's own server (or, with no DISPLAY, to ":0.0", which may be
    // another test's) and, still connected when that server ends, end this process with an X error
    // after the test has passed. A display number no server uses leaves it without one.
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    setenv ("DISPLAY", ":4095", 1);
    veldrin::TooltipLook look;
    look.keepClear = keepClear;
    look.deviceScale = scale;
    const auto card = look.getTooltipBounds (text, pointer, { 0, 0, designWidth, designHeight });
    if (display.isNotEmpty())
        setenv ("DISPLAY", display.toRawUTF8(), 1);
    return card;
}

struct ControlsScenarios : ::testing::Test
{
    e2e::VirtualDisplay display;
    e2e::XSession x;
    test::TempFolder home;
    std::unique_ptr<StandaloneApp> app;
    juce::Image shot;

    void SetUp() override
    {
        ASSERT_TRUE (display.isRunning()) << "Xvfb could not be started";
        ASSERT_TRUE (x.isOpen());
        app = std::make_unique<StandaloneApp> (x, home.folder);
        ASSERT_TRUE (app->waitForWindow()) << app->problem;
    }

    void TearDown() override
    {
        if (HasFailure() && app != nullptr)
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-failures")
                                  .getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            const auto image = app->editorImage();
            if (image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
                std::cout << "what the window showed: " << file.getFullPathName() << "\n";
        }
    }

    bool waitForPicture (const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 10000)
    {
        return e2e::waitFor ([&] { shot = app->editorImage(); return shot.isValid() && condition (shot); }, timeoutMs, 40);
    }

    /** A press of a mouse button other than the first (3 the right one, 4 the wheel up). */
    void button (juce::Point<float> designPoint, int number, const juce::StringArray& keysHeld = {})
    {
        const auto s = app->toScreen (designPoint);
        juce::StringArray args { "xdotool", "mousemove", juce::String (s.x), juce::String (s.y), "sleep", "0.05" };
        for (const auto& key : keysHeld)
            args.addArray ({ "keydown", key });
        args.addArray ({ "click", juce::String (number) });
        for (const auto& key : keysHeld)
            args.addArray ({ "keyup", key });
        e2e::run (args);
    }

    float parameterAfterClosing (const char* id)
    {
        EXPECT_TRUE (app->close()) << "the app did not close cleanly";
        auto processor = std::make_unique<VeldrinAudioProcessor>();
        const auto state = app->savedPluginState();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        return processor->parameters.getParameter (id)->getValue();
    }
};
} // namespace

//==============================================================================
TEST_F (ControlsScenarios, TabRingsTheControlTheKeysActOnAndTheArrowsShowItsValue)
{
    const float s = app->scale();
    // A click on an empty corner gives the window the keys.
    app->click ({ 745.0f, 508.0f });
    const auto ringAtLevel = [&] (const juce::Image& image) { return brightestIn (image, ringTopEdge (layout.levelGlyph), s) > 0x0B + 45; };
    ASSERT_TRUE (waitForPicture ([] (const juce::Image&) { return true; }));
    EXPECT_FALSE (ringAtLevel (shot)) << "a ring before any Tab";

    bool reached = false;
    for (int i = 0; i < 14 && ! reached; ++i)
    {
        app->pressKey ("Tab");
        reached = waitForPicture (ringAtLevel, 800);
    }
    ASSERT_TRUE (reached) << "Tab never ringed LEVEL";
    const auto strip = Glyph::labelStrip (layout.levelGlyph.getWidth(), layout.levelGlyph.getHeight(), false)
                           .translated (layout.levelGlyph.getX(), layout.levelGlyph.getY()).toFloat();
    const auto withLabel = shot;

    const float before = VeldrinAudioProcessor().parameters.getParameter ("level")->getValue();
    for (int i = 0; i < 3; ++i)
        app->pressKey ("Up");
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingIn (image, withLabel, strip, s) > 15; }, 3000))
        << "the value did not show where LEVEL is written";
    EXPECT_TRUE (ringAtLevel (shot)) << "the ring stays while the keys move the value";
    EXPECT_NEAR (parameterAfterClosing ("level"), before + 0.03f, 0.011f);
}

TEST_F (ControlsScenarios, TheHelpCardOnLevelLeavesItsValueReadoutVisible)
{
    const float s = app->scale();
    const auto pointer = layout.levelGlyph.getCentre();
    const auto strip = Glyph::labelStrip (layout.levelGlyph.getWidth(), layout.levelGlyph.getHeight(), false)
                           .translated (layout.levelGlyph.getX(), layout.levelGlyph.getY()).toFloat();
    app->moveTo (pointer.toFloat());
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, strip, s) > 150; }));
    const auto beforeCard = shot;

    const auto card = expectedCard ("Level: drag up for louder. Double-click to reset.", pointer, layout.levelGlyph, s).toFloat();
    // Left of the plate, where nothing else of the window is bright.
    const auto firstLine = juce::Rectangle<float> (card.getX() + 8.0f, card.getY() + 8.0f,
                                                   juce::jmin (card.getWidth() - 16.0f, layout.plate.getX() - card.getX() - 18.0f), 14.0f);
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, firstLine, s) > 150; }, 4000))
        << "no help card where the window places it";
    EXPECT_LT (differingIn (shot, beforeCard, strip, s), 4) << "the card covers LEVEL's label";
    // Right of the label, where a longer readout reaches, the strip is still the window's background.
    const auto rightOfLabel = juce::Rectangle<float> (strip.getRight() - 22.0f, strip.getY() + 3.0f, 20.0f, strip.getHeight() - 6.0f);
    EXPECT_LT (brightestIn (shot, rightOfLabel, s), 0x12) << "the card lies over LEVEL's readout strip";

    // The wheel shows the value there, in view.
    button (pointer.toFloat(), 4);
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingIn (image, beforeCard, strip, s) > 15
                                                                      && brightestIn (image, strip, s) > 150; }, 3000))
        << "the value readout is not to be seen";
}

TEST_F (ControlsScenarios, RestingOnAnArcShowsItsHelpClearOfItsPill)
{
    const float s = app->scale();
    const auto pointer = rimPoint (-12.0f, 20.0f);   // on LIGHT, left of its dot
    app->moveTo (pointer);
    const auto cardText = juce::Rectangle<float> (pointer.x + 20.0f, pointer.y + 26.0f, 120.0f, 16.0f);
    const auto pill = rim::pillBounds (rim::extents[2], 0.5f, 5, layout.plate.getCentre(), layout.plate.getWidth());
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, pill.reduced (4.0f, 5.0f), s) > 150; }))
        << "the pill of LIGHT did not show";
    const auto withPill = shot;

    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, cardText, s) > 150; }, 4000))
        << "no help card for the arc";
    EXPECT_LT (differingIn (shot, withPill, pill, s), 4) << "the card covers the pill";
}

TEST_F (ControlsScenarios, AMenuClickOnTheWavePickerOrTheKeysPictureChangesNothing)
{
    const float s = app->scale();
    const auto square = juce::Point<float> ((float) layout.wavePicker.getX() + layout.wavePicker.getWidth() * 0.875f,
                                            (float) layout.wavePicker.getCentreY());
    const auto keys = layout.keysGlyph.getCentre().toFloat();
    const auto card = KeysPanel::layoutFor (designWidth, designHeight).card;

    ASSERT_TRUE (waitForPicture ([] (const juce::Image&) { return true; }));
    button (square, 3);
    button (square, 1, { "ctrl" });
    button (keys, 3);
    button (keys, 1, { "ctrl" });
    // Time for a panel or a menu to come up, had it been going to.
    EXPECT_FALSE (waitForPicture ([&] (const juce::Image& image) { return cardShowing (image, s, card); }, 1500))
        << "the keys panel opened";
    // Its ordinary click still opens it (the probe above can see the panel).
    app->click (keys);
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return cardShowing (image, s, card); }, 5000));
    app->pressKey ("Escape");
    EXPECT_EQ (parameterAfterClosing ("wave"), VeldrinAudioProcessor().parameters.getParameter ("wave")->getValue())
        << "the wave changed";
}
