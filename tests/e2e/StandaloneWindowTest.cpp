// The Standalone app on a virtual display, used as a musician uses it: real clicks, drags and
// keys through the X server, and what the window then shows, probed at design coordinates.
#include "StandaloneApp.h"

#include "SoundFiles.h"
#include "editor/EditorLayout.h"
#include "editor/RimArcGeometry.h"
#include "editor/TooltipLook.h"
#include "editor/WorldSlot.h"
#include "family/FileBrowserPanel.h"
#include "plugin/VeldrinAudioProcessor.h"
#include "ui/HarmonyPanel.h"
#include "ui/KeysPanel.h"
#include "ui/PulsePanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include "e2e/ScreenProbes.h"

using namespace veldrin;
using veldrin::e2e::StandaloneApp;

namespace
{
using veldrin::e2e::cardShowing;
using veldrin::e2e::level;
using veldrin::e2e::onImage;
using veldrin::e2e::brightestIn;
using veldrin::e2e::differingPixels;

// Drives the app through an X session and judges it by two things: the pixels of the editor's
// picture and the plugin state it saves on closing. One virtual display is started for the whole
// process, while the fixture gives a test its own session, temporary home and app. A test calls
// `start()`, sends input at design coordinates, polls with `waitForPicture` or `waitForEditorSize`
// until the effect shows, and where the sound or the parameters matter closes the app and loads
// the saved state into a fresh processor. Probes are laid out in design units and multiplied by
// the app's scale, whereas editor sizes are screen pixels.
constexpr int designWidth = EditorLayout::designWidth, designHeight = EditorLayout::designHeight;
const EditorLayout layout = EditorLayout::forHeight (designHeight);
/** The world slot's text, where the name of the world shows. */
const juce::Rectangle<float> worldSlotText = layout.worldSlot.toFloat().withTrimmedRight (44.0f);

/** The display every scenario of this process shares; each scenario has its own app and home. */
struct DisplayEnvironment : ::testing::Environment
{
    // Null until `SetUp` runs, so it may be used from a running test but not while static objects
    // are being built.
    std::unique_ptr<e2e::VirtualDisplay> display;
    void SetUp() override { display = std::make_unique<e2e::VirtualDisplay>(); }
    void TearDown() override { display.reset(); }
};
// GoogleTest takes ownership of the environment and deletes it, so this pointer only gives access
// and must not be deleted. Registering it in a static initialiser puts it in place before the
// tests run.
auto* const displayEnvironment = static_cast<DisplayEnvironment*> (::testing::AddGlobalTestEnvironment (new DisplayEnvironment));

/** The share of pixels in a design area brighter than `threshold`. */
double shareBrighterThan (const juce::Image& image, juce::Rectangle<float> design, float scale, int threshold)
{
    // Clipping to the image keeps the pixel reads in range when the design area reaches past the
    // picture, and the share is then taken of the clipped part only.
    const auto area = onImage (design, scale).getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += level (image.getPixelAt (x, y)) > threshold ? 1 : 0;
    // An area wholly outside the picture counts as 0, which also avoids dividing by zero.
    return area.isEmpty() ? 0.0 : (double) count / (double) (area.getWidth() * area.getHeight());
}

/** The middle of the plate, where the grains lie; hidden under a panel's veil. */
juce::Rectangle<float> plateMiddle() { return layout.plate.reduced (layout.plate.getWidth() * 0.3f); }

/** A point on the rim at this angle (0 up, clockwise), this far outside the plate. */
juce::Point<float> rimPoint (float angleDeg, float beyondPlate)
{
    // The radius is in design units: half the plate's width plus the distance beyond its edge.
    const float r = layout.plate.getWidth() * 0.5f + beyondPlate;
    const float a = juce::degreesToRadians (angleDeg);
    // Screen y grows downwards, hence the minus before the cosine: 0 degrees gives (0, -r),
    // straight above the centre, and 90 degrees gives (r, 0), to its right.
    return layout.plate.getCentre() + juce::Point<float> (r * std::sin (a), -r * std::cos (a));
}

// Reads a saved state the way a host would, by handing it to a new processor. Names and values
// checked on the result have therefore been through both saving and restoring.
std::unique_ptr<VeldrinAudioProcessor> processorFromState (const juce::MemoryBlock& state)
{
    auto processor = std::make_unique<VeldrinAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    return processor;
}

// Declared ahead of its definition because the fixture's browser helper below already calls it.
bool grainsVisible (const juce::Image& image, float scale);

// Members are destroyed in reverse order, so the app goes before the temporary home and the X
// session it was started with. Keep `app` declared after both.
struct StandaloneWindow : ::testing::Test
{
    e2e::XSession x;
    test::TempFolder home;
    std::unique_ptr<StandaloneApp> app;

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so a missing display is
        // reported once instead of as a string of failed clicks. `TearDown` still runs, with `app`
        // null.
        ASSERT_TRUE (displayEnvironment->display->isRunning()) << "Xvfb could not be started";
        ASSERT_TRUE (x.isOpen());
    }

    void TearDown() override
    {
        // `app` is null when the test failed before `start()`, and then there is no window to
        // picture.
        if (HasFailure() && app != nullptr)
            keepPictureOfFailure();
    }

    /** Starts the app and waits for its first frame. */
    void start()
    {
        // Can be called again to restart on the same home. The new app is built before the old one
        // is released by the assignment, so close the running app first.
        app = std::make_unique<StandaloneApp> (x, home.folder);
        // A fatal assertion leaves only this helper, not the test that called it. That is why
        // callers wrap it in `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_TRUE (app->waitForWindow()) << app->problem;
    }

    /** Waits until the editor's picture satisfies `condition`; the last picture is in `shot`. */
    bool waitForPicture (const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 10000)
    {
        // Takes a new picture at every poll, 40 ms apart, and treats an invalid one as not ready
        // yet. Since `shot` is overwritten each time, copy out of it whatever must outlive the
        // next wait.
        return e2e::waitFor ([&] { shot = app->editorImage(); return shot.isValid() && condition (shot); }, timeoutMs, 40);
    }

    // The rectangle passed to the condition is in screen pixels, so callers multiply design sizes
    // by the scale before comparing.
    bool waitForEditorSize (std::function<bool (juce::Rectangle<int>)> condition, int timeoutMs = 10000)
    {
        return e2e::waitFor ([&] { return condition (app->editorOnScreen()); }, timeoutMs, 40);
    }

    /** Opens the browser from the world slot, waits for the home folder's one sound, the first
        row of the list, and double-clicks it; succeeds once the slot names another world.
        `slotBefore` is left holding the slot's picture from before. */
    ::testing::AssertionResult loadTheListedSoundThroughTheBrowser (juce::Image& slotBefore)
    {
        // Read once, before the browser opens, and used for all the probes below.
        const float s = app->scale();
        if (! waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }))
            return ::testing::AssertionFailure() << "the plate is not drawn";
        // `getClippedImage` shares pixels with its source, so the copy makes the "before" picture
        // independent of it.
        slotBefore = shot.getClippedImage (onImage (worldSlotText, s)).createCopy();

        // The browser's button lies at the right end of the slot, 19 design units in from its
        // edge. The text area compared before and after leaves out the last 44 units, so the
        // button's own look cannot pass for a new name.
        app->click ({ (float) layout.worldSlot.getRight() - 19.0f, (float) layout.worldSlot.getCentreY() });
        // The panel gives its bounds in its own coordinates. The browser opens to the right of the
        // normal window, so they are shifted by the design width.
        const auto tree = family::FileBrowserPanel::treeBounds (EditorLayout::browserWidth, designHeight)
                              .translated (designWidth, 0).toFloat();
        const auto firstRow = juce::Rectangle<float> (tree.getX(), tree.getY(), tree.getWidth(), 22.0f);
        // The width is tested first, so the row is probed only once the window has widened: at
        // scale 1.25 the picture must be wider than 950 + 10 pixels. A level above 60 in the row
        // then means that its text is drawn.
        if (! waitForPicture ([&] (const juce::Image& image) { return image.getWidth() > juce::roundToInt (designWidth * s) + 10
                                                                       && brightestIn (image, firstRow, s) > 60; }))
            return ::testing::AssertionFailure() << "the sound is not listed";

        app->doubleClick ({ firstRow.getX() + 60.0f, firstRow.getCentreY() });
        // More than 20 changed pixels count as another name. This shows only that the text
        // changed; which sound was loaded is read from the saved state by the tests.
        if (! waitForPicture ([&] (const juce::Image& image) { return differingPixels (image.getClippedImage (onImage (worldSlotText, s)), slotBefore) > 20; }))
            return ::testing::AssertionFailure() << "the slot still names the old world";
        return ::testing::AssertionSuccess();
    }

    void keepPictureOfFailure()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite names of parameterised tests contain a slash, as in
        // "StandaloneWindow/PanelOpensAndCloses", so such a picture lands in a subfolder. The
        // parent directory is therefore created from the finished path.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-failures")
                              .getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + ".png");
        file.getParentDirectory().createDirectory();
        // `FileOutputStream` appends to a file that exists, so a picture from an earlier run has
        // to go first.
        file.deleteFile();
        const auto image = app->editorImage();
        juce::FileOutputStream out (file);
        if (image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
            std::cout << "what the window showed: " << file.getFullPathName() << "\n";
    }

    juce::Image shot;
};

/** The median level of an empty corner of the window. */
int backgroundLevel (const juce::Image& image, float scale)
{
    // A fixed patch in design units, 60 by 40, near the lower left. Anything drawn there later
    // would shift the reference that the brightness checks add their margins to.
    const auto area = onImage ({ 4.0f, 470.0f, 60.0f, 40.0f }, scale).getIntersection (image.getBounds());
    std::vector<int> levels;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            levels.push_back (level (image.getPixelAt (x, y)));
    // The median ignores a few stray bright pixels, which would pull an average up. With no pixels
    // at all the function returns 255, so a check for a dark background fails instead of passing
    // on nothing.
    std::nth_element (levels.begin(), levels.begin() + (long) levels.size() / 2, levels.end());
    return levels.empty() ? 255 : levels[levels.size() / 2];
}

bool grainsVisible (const juce::Image& image, float scale)
{
    // More than 1 % of the middle must be brighter than 50. A panel's veil hides the grains, so
    // the same test serves as "the editor is drawn" and as "no panel is open".
    return shareBrighterThan (image, plateMiddle(), scale, 50) > 0.01;
}

} // namespace

//==============================================================================
TEST_F (StandaloneWindow, OpensAtTheRememberedScaleWithTitlePlateArcsAndGlyphsDrawn)
{
    // Has to come before `start()`, so that the app finds the scale when it opens. At 1.25 a
    // design of 760 by 520 gives the 950 by 650 expected below.
    StandaloneApp::storeScale (home.folder, 1.25);
    ASSERT_NO_FATAL_FAILURE (start());
    const auto editor = app->editorOnScreen();
    EXPECT_NEAR (editor.getWidth(), 950, 1);
    EXPECT_NEAR (editor.getHeight(), 650, 1);

    ASSERT_TRUE (waitForPicture ([] (const juce::Image& image) { return grainsVisible (image, 1.25f); }))
        << "no grains on the plate";
    const float s = app->scale();
    const int background = backgroundLevel (shot, s);
    // Checked on its own because the later limits are relative to it; a bright or unreadable
    // corner would make them meaningless.
    EXPECT_LT (background, 40);
    EXPECT_GT (brightestIn (shot, { 24.0f, 16.0f, 140.0f, 18.0f }, s), background + 25) << "title";

    for (int k = 0; k < 5; ++k)
    {
        const float mid = 0.5f * (rim::extents[k].startDeg + rim::extents[k].endDeg) + 6.0f;   // clear of the value dot
        // The two points are opposite corners of the probe, running outwards across the arc's
        // band. Near the top of the rim they have almost the same x, so the rectangle would have
        // next to no width without the 2 units added on each side.
        const auto a = rimPoint (mid, 2.0f), b = rimPoint (mid, 30.0f);
        EXPECT_GT (brightestIn (shot, juce::Rectangle<float> (a, b).expanded (2.0f), s), background + 15) << "arc " << k;
    }

    const juce::Rectangle<int> drawings[] = { layout.worldGlyph, layout.spaceGlyph, layout.levelGlyph, layout.pulseGlyph,
                                              layout.layerGlyph, layout.tuneGlyph, layout.harmonyGlyph, layout.tiltGlyph,
                                              layout.keysGlyph, layout.wavePicker, layout.worldSlot };
    // The brightest pixel is enough here: the check finds a drawing that is missing altogether,
    // not one that is drawn wrongly.
    for (const auto& r : drawings)
        EXPECT_GT (brightestIn (shot, r.toFloat(), s), background + 40) << "nothing drawn at " << r.toString();
}

//==============================================================================
struct PanelCase
{
    // Also becomes part of the generated test name, so it must be unique within the list and made
    // of letters, digits or underscores.
    const char* name;
    juce::Rectangle<int> glyph;
    juce::Rectangle<int> card;
};

// GoogleTest finds this by the argument's namespace and uses it in failure messages; without it a
// case would be printed as raw bytes.
void PrintTo (const PanelCase& panel, std::ostream* out) { *out << panel.name; }

// Takes `WithParamInterface` and not `TestWithParam`, because `StandaloneWindow` already derives
// from `Test` and a second such base would be ambiguous.
struct PanelOpensAndCloses : StandaloneWindow, ::testing::WithParamInterface<PanelCase> {};

TEST_P (PanelOpensAndCloses, ClickingItsPictureOpensItAndEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    // Seeing the grains first gives their return after Escape its meaning: they were visible, the
    // panel hid them, and closing it brought them back.
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }));

    app->click (GetParam().glyph.toFloat().getCentre());
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return cardShowing (image, s, GetParam().card); }))
        << "the panel's card did not appear";
    // The probe is a strip 200 by 14 units, 30 in and 22 down from the card's corner, where the
    // title is drawn.
    EXPECT_GT (brightestIn (shot, { (float) GetParam().card.getX() + 30.0f, (float) GetParam().card.getY() + 22.0f, 200.0f, 14.0f }, s), 60)
        << "no title on the card";

    app->pressKey ("Escape");
    EXPECT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }))
        << "Escape left the panel open";
}

INSTANTIATE_TEST_SUITE_P (StandaloneWindow, PanelOpensAndCloses,
                          ::testing::Values (PanelCase { "Pulse", layout.pulseGlyph, PulsePanel::layoutFor (designWidth, designHeight).card },
                                             PanelCase { "Harmony", layout.harmonyGlyph, HarmonyPanel::layoutFor (designWidth, designHeight).card },
                                             PanelCase { "Keys", layout.keysGlyph, KeysPanel::layoutFor (designWidth, designHeight).card }),
                          [] (const auto& panel) { return std::string (panel.param.name); });

//==============================================================================
/** Every parameter's normalised value in a saved state, or the defaults of a fresh instrument. */
std::map<juce::String, float> parameterValues (const VeldrinAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    // Parameters that are not ranged are left out. Keying by ID makes two maps comparable whatever
    // order the processor lists its parameters in.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// One panel and one point to click while it is open. `where` is joined to the panel's name to form
// the test name, so it follows the same naming rule.
struct OutsideClick
{
    PanelCase panel;
    const char* where;
    juce::Point<float> at;
};

void PrintTo (const OutsideClick& c, std::ostream* out) { *out << c.panel.name << " panel, click on " << c.where; }

struct AClickOutsideAPanel : StandaloneWindow, ::testing::WithParamInterface<OutsideClick> {};

TEST_P (AClickOutsideAPanel, OnlyClosesThePanel)
{
    const auto& c = GetParam();
    // Guards the table of cases: if a card grows over the point, the test stops here and does not
    // blame the app for keeping the panel open.
    ASSERT_FALSE (c.panel.card.toFloat().contains (c.at)) << "the point must lie outside the card";
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }));

    app->click (c.panel.glyph.toFloat().getCentre());
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return cardShowing (image, s, c.panel.card); }))
        << "the panel did not open";
    app->click (c.at);
    EXPECT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }))
        << "the click left the panel open";

    // The state is read after closing, since it is the one saved on the way out. It shows a
    // control that moved even where the picture would not.
    ASSERT_TRUE (app->close());
    const auto state = app->savedPluginState();
    ASSERT_GT (state.getSize(), 0u);
    // The maps are compared exactly, against a processor that was never touched, so one nudged
    // parameter is enough to fail. This relies on defaults coming through saving and restoring
    // unchanged.
    EXPECT_EQ (parameterValues (*processorFromState (state)), parameterValues (VeldrinAudioProcessor()))
        << "the click reached a control beneath the panel";
}

// These constants read `layout`, and the arc point below reads it through `rimPoint`. Objects at
// namespace scope are initialised in the order they are written, so they must stay below it.
const PanelCase pulseCase { "Pulse", layout.pulseGlyph, PulsePanel::layoutFor (designWidth, designHeight).card };
const PanelCase harmonyCase { "Harmony", layout.harmonyGlyph, HarmonyPanel::layoutFor (designWidth, designHeight).card };
const PanelCase keysCase { "Keys", layout.keysGlyph, KeysPanel::layoutFor (designWidth, designHeight).card };
// The LIGHT arc left of its value dot (cutoff's default sits near its middle), in the outer half of
// its band, above every card.
const auto lightArcAboveTheCard = rimPoint (-14.0f, 25.0f);
// Written out in design units and not taken from `layout`, so it does not follow if the layout
// changes.
const juce::Point<float> theLock { 36.0f, 62.0f };

INSTANTIATE_TEST_SUITE_P (StandaloneWindow, AClickOutsideAPanel,
                          ::testing::Values (OutsideClick { pulseCase, "LightArc", lightArcAboveTheCard }, OutsideClick { pulseCase, "Lock", theLock },
                                             OutsideClick { harmonyCase, "LightArc", lightArcAboveTheCard }, OutsideClick { harmonyCase, "Lock", theLock },
                                             OutsideClick { keysCase, "LightArc", lightArcAboveTheCard }, OutsideClick { keysCase, "Lock", theLock }),
                          [] (const auto& test) { return std::string (test.param.panel.name) + test.param.where; });

//==============================================================================
TEST_F (StandaloneWindow, SpaceBackspaceAndDeleteAfterTheBrowserGoToTheHostAndKeepTheSound)
{
    // Written before the app starts and the only sound in the home folder, which is what makes it
    // the first row of the browser's list. It is one second long: 48000 samples at 48 kHz.
    test::writeWith ("wav", home.file ("tone440.wav"), test::tone (48000.0, 48000, 1, 440.0), 48000.0);
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();

    // Load the sound through the browser, then close the browser with its cross.
    juce::Image slotBefore;
    ASSERT_TRUE (loadTheListedSoundThroughTheBrowser (slotBefore));

    // The cross is given in the panel's own coordinates, so it too is shifted right by the design
    // width.
    const auto cross = family::FileBrowserPanel::closeBox (EditorLayout::browserWidth).getCentre() + juce::Point<float> ((float) designWidth, 0.0f);
    app->click (cross);
    ASSERT_TRUE (waitForEditorSize ([s] (auto r) { return std::abs (r.getWidth() - juce::roundToInt (designWidth * s)) <= 1; }))
        << "the browser did not close";

    // Sent with the browser already closed. The wait after the loop is expected to time out, so a
    // passing run spends the full 1.5 seconds there.
    for (const auto* key : { "space", "BackSpace", "Delete" })
        app->pressKey (key);
    // Give the keys the time to do harm: a browser opening or the sound going would show within it.
    EXPECT_FALSE (waitForEditorSize ([s] (auto r) { return r.getWidth() > juce::roundToInt (designWidth * s) + 1; }, 1500))
        << "a key opened the browser";
    // Compared with the picture from before loading, so here a difference is the good result: the
    // slot has not gone back to its first text.
    EXPECT_GT (differingPixels (app->editorImage().getClippedImage (onImage (worldSlotText, s)), slotBefore), 20)
        << "the slot names the drone again";

    ASSERT_TRUE (app->close());
    EXPECT_EQ (processorFromState (app->savedPluginState())->getSoundName(), "tone440") << "a key threw the sound away";
}

//==============================================================================
TEST_F (StandaloneWindow, RestingOnAControlShowsItsHelpBesideThePointerAfterAMoment)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }));

    // The LEVEL drawing; its help appears right of the pointer, just below the drawing (clear of
    // its value readout), left of the plate.
    const auto pointer = layout.levelGlyph.toFloat().getCentre();
    const float cardTop = (float) (layout.levelGlyph.getBottom() + TooltipLook::clearance);
    // The strip starts 22 units right of the pointer and ends 8 units short of the plate, so that
    // neither the pointer nor the plate's drawing is read as help text.
    const auto firstLine = juce::Rectangle<float> (pointer.x + 22.0f, cardTop + 8.0f, layout.plate.getX() - pointer.x - 30.0f, 14.0f);
    const auto cardEdge = juce::Rectangle<float> (pointer.x + 17.0f, cardTop + 8.0f, 3.0f, 14.0f);   // inside the card, left of the text
    const auto cardIsUp = [&] (const juce::Image& image)
    {
        // The strip of card beside the text must lie between 0x12 and 0x30, dark but not black.
        // Together with the bright text this tells a card from some other bright drawing at the
        // same spot.
        const int edge = brightestIn (image, cardEdge, s);
        return brightestIn (image, firstLine, s) > 150 && edge >= 0x12 && edge <= 0x30;
    };

    const auto movedAt = juce::Time::getMillisecondCounterHiRes();
    app->moveTo (pointer);
    const auto early = app->editorImage();
    // The clock starts before the move and is read after the picture is taken, so the time is an
    // upper bound on how long the pointer had rested. On a slow machine the picture may be late
    // enough to show the help rightly, and the check is then skipped.
    if (juce::Time::getMillisecondCounterHiRes() - movedAt < 400.0)
    {
        EXPECT_FALSE (cardIsUp (early)) << "the help showed at once";
    }

    EXPECT_TRUE (waitForPicture (cardIsUp, 3000)) << "no help card beside the pointer";
}
//==============================================================================
TEST_F (StandaloneWindow, DraggingTheLightArcToTheRightRaisesTheSynthCutoff)
{
    const auto light = rim::extents[2];
    // The expected value comes from the angle where the drag ends, not from the distance covered,
    // so the arc has to follow the pointer's position.
    const float target = rim::fractionAt (light, 18.0f);
    const float before = VeldrinAudioProcessor().parameters.getParameter ("cutoff")->getValue();
    // The final check allows 0.03. With the default more than 0.1 below the target, a drag that
    // did nothing cannot pass.
    ASSERT_GT (target - before, 0.1f) << "the drag would not show";

    ASSERT_NO_FATAL_FAILURE (start());
    app->drag (rimPoint (-12.0f, 8.0f), rimPoint (18.0f, 8.0f));
    ASSERT_TRUE (app->close()) << "the app did not close cleanly";

    const auto state = app->savedPluginState();
    ASSERT_GT (state.getSize(), 0u) << "the app saved no state";
    const auto restored = processorFromState (state);
    EXPECT_NEAR (restored->parameters.getParameter ("cutoff")->getValue(), target, 0.03f);
}

TEST_F (StandaloneWindow, ClickingTheWorldSlotOpensTheBrowserBesideTheWindowAndAgainClosesIt)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    const auto button = juce::Point<float> ((float) layout.worldSlot.getRight() - 19.0f, (float) layout.worldSlot.getCentreY());
    // Confirms that the point really hits the slot's button, in coordinates relative to the slot.
    // If the button moves, the test fails here and not with a window that never widens.
    ASSERT_TRUE (WorldSlot::inButton ((float) layout.worldSlot.getWidth(), (float) layout.worldSlot.getHeight(),
                                      button.x - (float) layout.worldSlot.getX(), button.y - (float) layout.worldSlot.getY()));

    app->click (button);
    EXPECT_TRUE (waitForEditorSize ([s] (auto r) { return std::abs (r.getWidth() - juce::roundToInt (EditorLayout::widthWithBrowser * s)) <= 1; }))
        << "the window did not widen";
    // Only the width may change when the browser opens; the height stays at the design height
    // times the scale.
    EXPECT_NEAR (app->editorOnScreen().getHeight(), juce::roundToInt (designHeight * s), 1);
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image)
                                 { return brightestIn (image, { 770.0f, 8.0f, 230.0f, 40.0f }, s) > 60; }))
        << "nothing drawn in the browser's column";

    // The same point still works because the browser's column is added on the right, leaving the
    // slot where it was.
    app->click (button);
    EXPECT_TRUE (waitForEditorSize ([s] (auto r) { return std::abs (r.getWidth() - juce::roundToInt (designWidth * s)) <= 1; }))
        << "the browser did not close";
}

TEST_F (StandaloneWindow, DoubleClickingASoundInTheBrowserMakesItTheWorld)
{
    test::writeWith ("wav", home.file ("tone440.wav"), test::tone (48000.0, 48000, 1, 440.0), 48000.0);
    ASSERT_NO_FATAL_FAILURE (start());
    juce::Image slotBefore;
    // A plain expectation, so that after a failure the app is still closed and the saved state
    // still checked.
    EXPECT_TRUE (loadTheListedSoundThroughTheBrowser (slotBefore));

    ASSERT_TRUE (app->close());
    EXPECT_EQ (processorFromState (app->savedPluginState())->getSoundName(), "tone440");
}

TEST_F (StandaloneWindow, DroppingASoundFileOnTheWindowMakesItTheWorld)
{
    // The name contains a space, so the drop and the restored name are both tried with one.
    const auto sound = test::writeWith ("wav", home.file ("dropped tone.wav"), test::tone (48000.0, 48000, 1, 440.0), 48000.0);
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }));
    // Must be taken before the drop, as it is the reference that the new name is compared with.
    const auto slotBefore = shot.getClippedImage (onImage (worldSlotText, s)).createCopy();

    ASSERT_TRUE (app->dropFiles (layout.plate.getCentre(), { sound })) << "the window did not take the drop";
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingPixels (image.getClippedImage (onImage (worldSlotText, s)), slotBefore) > 20; }))
        << "the slot still names the old world";

    ASSERT_TRUE (app->close());
    EXPECT_EQ (processorFromState (app->savedPluginState())->getSoundName(), "dropped tone");
}

TEST_F (StandaloneWindow, AShortSoundSurvivesARestart)
{
    // 3000 samples (62 ms at 48 kHz): a click or a short hit, which the window takes.
    const auto sound = test::writeWith ("wav", home.file ("short hit.wav"), test::tone (48000.0, 3000, 1, 440.0), 48000.0);
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return grainsVisible (image, s); }));
    const auto slotBefore = shot.getClippedImage (onImage (worldSlotText, s)).createCopy();
    ASSERT_TRUE (app->dropFiles (layout.plate.getCentre(), { sound })) << "the window did not take the drop";
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingPixels (image.getClippedImage (onImage (worldSlotText, s)), slotBefore) > 20; }))
        << "the slot still names the old world";
    ASSERT_TRUE (app->close());
    // Fatal, because the restart below proves nothing unless the first session saved the sound.
    ASSERT_EQ (processorFromState (app->savedPluginState())->getSoundName(), "short hit");

    // The next start restores the session; closed again, it saves what it restored.
    ASSERT_NO_FATAL_FAILURE (start());
    // Nothing is touched in the second session, so whatever it saves can only have come from the
    // state it restored.
    ASSERT_TRUE (app->close());
    const auto restored = processorFromState (app->savedPluginState());
    EXPECT_EQ (restored->getSoundName(), "short hit") << "the short sound was lost on the restart";
    // The exact length shows that the sound came back whole, neither padded nor cut.
    EXPECT_EQ (restored->getSoundCopy().first.size(), 3000u);
}

TEST_F (StandaloneWindow, DraggingTheCornerKeepsTheAspectAndScalesTheContent)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const auto editor = app->editorOnScreen();
    // The corner is grabbed 4 pixels inside the window, so the pointer travels 190 by 130.
    // Starting from 760 by 520 at scale 1, that gives 950 by 650, the scale of 1.25 expected
    // below.
    app->dragOnScreen (editor.getBottomRight() - juce::Point<int> (4, 4), editor.getBottomRight() + juce::Point<int> (186, 126));
    ASSERT_TRUE (waitForEditorSize ([&] (auto r) { return r.getWidth() > editor.getWidth() + 100; }))
        << "the window did not grow";

    const auto grown = app->editorOnScreen();
    // The tolerance leaves room for rounding to whole pixels: 950 / 650 is 1.4615 and 950 / 651 is
    // 1.4593, still within 0.005, but 950 / 653 is not.
    EXPECT_NEAR ((double) grown.getWidth() / grown.getHeight(), (double) designWidth / designHeight, 0.005);
    EXPECT_NEAR (app->scale(), 1.25f, 0.04f);

    // Everything is drawn where the scale puts it, also beyond the window's old size.
    const float s = app->scale();
    // The height limit rejects a picture still at the old size, 520 pixels high at scale 1, so the
    // probes read the enlarged one.
    ASSERT_TRUE (waitForPicture ([s] (const juce::Image& image) { return image.getHeight() > 600 && grainsVisible (image, s); }));
    const int background = backgroundLevel (shot, s);
    for (const auto& r : { layout.pulseGlyph, layout.harmonyGlyph, layout.keysGlyph, layout.worldSlot })
        EXPECT_GT (brightestIn (shot, r.toFloat(), s), background + 40) << "nothing drawn at " << r.toString() << " × " << s;
    // Makes sure that at least one of the probed drawings reaches below the old window's bottom
    // edge, so the newly gained area is really tested.
    EXPECT_GT (onImage (layout.keysGlyph.toFloat(), s).getBottom(), editor.getHeight());
}

TEST_F (StandaloneWindow, ClosingStoresTheScaleAndTheNextStartOpensAtIt)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const auto editor = app->editorOnScreen();
    // The pointer travels 304 by 204, to a scale near 1.4. The exact result does not matter, since
    // the checks below use the size the window really took.
    app->dragOnScreen (editor.getBottomRight() - juce::Point<int> (4, 4), editor.getBottomRight() + juce::Point<int> (300, 200));
    ASSERT_TRUE (waitForEditorSize ([&] (auto r) { return r.getWidth() > editor.getWidth() + 200; }));
    const auto grown = app->editorOnScreen();
    ASSERT_TRUE (app->close());
    // One pixel of width is 1 / 760, about 0.0013 of scale, so the tolerance allows for a rounding
    // of one pixel but not two.
    EXPECT_NEAR (app->storedScale(), (double) grown.getWidth() / designWidth, 0.002);

    ASSERT_NO_FATAL_FAILURE (start());
    EXPECT_NEAR (app->editorOnScreen().getWidth(), grown.getWidth(), 1);
    EXPECT_NEAR (app->editorOnScreen().getHeight(), grown.getHeight(), 1);
}
