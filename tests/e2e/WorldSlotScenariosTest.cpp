// The world slot, its notices, the browser and the window's size in the Standalone app, on
// virtual displays of several sizes, driven with real X input as a musician would.
#include "StandaloneApp.h"

#include "SoundFiles.h"
#include "editor/EditorLayout.h"
#include "editor/NoticeLine.h"
#include "family/FileBrowserPanel.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "e2e/ScreenProbes.h"

using namespace veldrin;
using veldrin::e2e::StandaloneApp;

namespace
{
using veldrin::e2e::level;
using veldrin::e2e::onImage;
using veldrin::e2e::brightestIn;
using veldrin::e2e::differingPixels;

// Every position and size below is in design units, the editor's coordinates at scale 1. The
// helpers that read pictures take the current scale next to an area, so one set of constants
// serves every window size.
constexpr int designWidth = EditorLayout::designWidth, designHeight = EditorLayout::designHeight;
const EditorLayout layout = EditorLayout::forHeight (designHeight);
// This point sits 19 units in from the slot's right edge. What a click there does depends on the
// slot: with the built-in sound it opens the browser, with a loaded sound it takes the sound out.
const juce::Point<float> slotButton { (float) layout.worldSlot.getRight() - 19.0f, (float) layout.worldSlot.getCentreY() };
const juce::Point<float> slotWords { (float) layout.worldSlot.getX() + 300.0f, (float) layout.worldSlot.getCentreY() };
// The last 44 units are cut off so that the button, 19 units from the edge, stays out of the
// compared pictures. A change counted here is therefore a change of the words.
const juce::Rectangle<float> slotText = layout.worldSlot.toFloat().withTrimmedRight (44.0f);
/** The right end of the line under the slot, where a notice's pill always reaches, clear of the plate. */
const juce::Rectangle<float> noticeArea = NoticeLine::boundsUnder (layout.worldSlot).toFloat().withLeft (600.0f).reduced (0.0f, 3.0f);
const juce::Point<float> aside { 40.0f, 480.0f };   // an empty corner of the window

// Loads the saved state into a fresh processor, so a test asks what the plugin would really
// restore instead of reading the stored format itself.
std::unique_ptr<VeldrinAudioProcessor> processorFromState (const juce::MemoryBlock& state)
{
    auto processor = std::make_unique<VeldrinAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    return processor;
}

/** The app's whole window, frame included, from the editor's place on the screen. */
juce::Rectangle<int> windowAround (juce::Rectangle<int> editor)
{
    // The border lies on all four sides but the title bar only on top, so the top edge moves up by
    // both. With a border of 4 and a title bar of 26, for example, an editor at (100, 100) would
    // give a window starting at (96, 70).
    return { editor.getX() - StandaloneApp::frameBorder, editor.getY() - StandaloneApp::frameBorder - StandaloneApp::titleBarHeight,
             editor.getWidth() + 2 * StandaloneApp::frameBorder, editor.getHeight() + 2 * StandaloneApp::frameBorder + StandaloneApp::titleBarHeight };
}

/** Each scenario on a screen of its own size, with its own app and home folder. */
struct WorldSlotScenario : ::testing::Test
{
    // Must run before start(), which hands the session to the app. It is a separate step so that a
    // test can put files or a stored scale into the home folder in between. A failed ASSERT leaves
    // only this function, which is why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    void openScreen (int width, int height)
    {
        screenArea = { 0, 0, width, height };
        display = std::make_unique<e2e::VirtualDisplay> (width, height);
        ASSERT_TRUE (display->isRunning()) << "Xvfb could not be started";
        // The session connects to whatever DISPLAY names, and the virtual display has just set
        // that, so the two cannot be created the other way round.
        x = std::make_unique<e2e::XSession>();
        ASSERT_TRUE (x->isOpen());
    }

    void start()
    {
        app = std::make_unique<StandaloneApp> (*x, home.folder);
        ASSERT_TRUE (app->waitForWindow()) << app->problem;
    }

    void TearDown() override
    {
        // The picture has to be taken while the app still runs, as its window goes with it. A test
        // that failed before the app was created has nothing to show and is skipped.
        if (HasFailure() && app != nullptr)
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-failures")
                                  .getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + ".png");
            file.getParentDirectory().createDirectory();
            // A FileOutputStream on an existing file appends to it, so a picture left by an
            // earlier run has to go first.
            file.deleteFile();
            const auto image = x->capture (screenArea);
            juce::FileOutputStream out (file);
            if (image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
                std::cout << "what the screen showed: " << file.getFullPathName() << "\n";
        }
        // The order matters: the app and the session are clients of the server, and Xlib ends the
        // whole process when it finds its connection broken. The server therefore goes last.
        app.reset();
        x.reset();
        display.reset();
    }

    // Takes a new picture every 40 ms until one satisfies the condition. That picture stays in
    // `shot`, so a caller can go on to cut pieces from exactly the one that passed. A condition
    // that is always true simply fetches a fresh valid picture.
    bool waitForPicture (const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 10000)
    {
        return e2e::waitFor ([&] { shot = app->editorImage(); return shot.isValid() && condition (shot); }, timeoutMs, 40);
    }

    // Clicks, keys and drags reach the app as X events and take effect some time later, so the
    // editor's bounds are polled instead of read once.
    bool waitForEditor (std::function<bool (juce::Rectangle<int>)> condition, int timeoutMs = 10000)
    {
        return e2e::waitFor ([&] { return condition (app->editorOnScreen()); }, timeoutMs, 40);
    }

    /** The editor is at this design width (760 or 1010 with the browser) and scale. */
    static bool sized (juce::Rectangle<int> editor, int width, double scale)
    {
        // Only the width is compared, with one pixel of slack for rounding: at scale 2.5 the 760
        // design width should come out at 1900, and 1899 or 1901 also pass.
        return std::abs (editor.getWidth() - juce::roundToInt (width * scale)) <= 1;
    }

    bool browserShown() const
    {
        const auto e = app->editorOnScreen();
        // Compares proportions instead of widths, so the answer holds at any scale, including one
        // reduced to fit the screen. Empty bounds give 0/0, which is not a number and compares
        // false, so a vanished window counts as having no browser.
        return std::abs ((double) e.getWidth() / e.getHeight() - (double) EditorLayout::widthWithBrowser / designHeight) < 0.01;
    }

    // The app runs with `home` as its home folder, whose files the browser lists. Sounds to be
    // dropped are written to `elsewhere` to keep them out of that list.
    test::TempFolder home, elsewhere;
    juce::Rectangle<int> screenArea;
    std::unique_ptr<e2e::VirtualDisplay> display;
    std::unique_ptr<e2e::XSession> x;
    std::unique_ptr<StandaloneApp> app;
    juce::Image shot;
};
} // namespace

//==============================================================================
TEST_F (WorldSlotScenario, ARefusedFileShowsItsReasonUnderTheSlot)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1920, 1200));
    home.file ("notes.wav").replaceWithText ("words, not a sound");
    const auto click = test::writeWith ("wav", elsewhere.file ("click.wav"), test::tone (48000.0, 960, 1), 48000.0);   // 20 ms
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    // The line must be dark first, or the later waits for brightness could pass without a notice.
    // The wide gap between below 40 and above 180 keeps a half-drawn or faded line from counting
    // as either state.
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, noticeArea, s) < 40; }));

    // Double-clicked in the browser: the one file of the home folder.
    app->click (slotButton);
    ASSERT_TRUE (waitForEditor ([this] (auto) { return browserShown(); })) << "the browser did not open";
    // The panel gives its bounds relative to itself. It is placed to the right of the ordinary
    // editor, hence the shift by the design width.
    const auto tree = family::FileBrowserPanel::treeBounds (EditorLayout::browserWidth, designHeight).translated (designWidth, 0).toFloat();
    const auto firstRow = juce::Rectangle<float> (tree.getX(), tree.getY(), tree.getWidth(), 22.0f);
    // The listing may appear later than the panel, and a double-click on a row still empty would
    // choose nothing.
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, firstRow, s) > 60; })) << "the file is not listed";
    app->doubleClick ({ firstRow.getX() + 60.0f, firstRow.getCentreY() });
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, noticeArea, s) > 180; }))
        << "no reason shown for the refused file";

    // A press ends it.
    app->click (aside);
    // This also resets the line for the drop below: without it, the first notice could satisfy the
    // wait for the second.
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, noticeArea, s) < 40; }))
        << "the notice stayed after a press";

    // Dropped on the window.
    ASSERT_TRUE (app->dropFiles (layout.plate.getCentre(), { click })) << "the window did not take the drop";
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, noticeArea, s) > 180; }))
        << "no reason shown for the dropped file";

    // The saved state is read only after the app has closed. It must still hold the built-in
    // sound, since neither refused file may replace it.
    ASSERT_TRUE (app->close());
    EXPECT_TRUE (processorFromState (app->savedPluginState())->isBuiltInSound());
}

TEST_F (WorldSlotScenario, ARemovedSoundCanBeBroughtBack)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1920, 1200));
    // 48000 samples at 48 kHz make one second of sound, against the 20 ms of the click that is
    // refused in the scenario above.
    const auto sound = test::writeWith ("wav", elsewhere.file ("rain.wav"), test::tone (48000.0, 48000, 1, 440.0), 48000.0);
    ASSERT_NO_FATAL_FAILURE (start());
    const float s = app->scale();
    app->moveTo (aside);
    ASSERT_TRUE (waitForPicture ([] (const juce::Image&) { return true; }));
    // A clipped image shares its pixels with the picture it came from, so a copy is made to keep
    // this reference independent of later pictures.
    const auto droneSlot = shot.getClippedImage (onImage (slotText, s)).createCopy();

    ASSERT_TRUE (app->dropFiles (layout.plate.getCentre(), { sound }));
    app->moveTo (aside);   // the words light up under the pointer
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingPixels (image.getClippedImage (onImage (slotText, s)), droneSlot) > 20; }))
        << "the sound was not taken";
    // The wait above ends at the first picture that differs, which may still be changing. The
    // pause lets the slot settle before its look becomes the second reference.
    juce::Thread::sleep (200);
    ASSERT_TRUE (waitForPicture ([] (const juce::Image&) { return true; }));
    const auto soundSlot = shot.getClippedImage (onImage (slotText, s)).createCopy();

    // The cross takes it out: the words now offer it back.
    app->click (slotButton);
    // The slot has to differ from both references: looking like the first would mean it had merely
    // gone back to the built-in sound, looking like the second that nothing was removed.
    ASSERT_TRUE (waitForPicture ([&] (const juce::Image& image)
                                 {
                                     const auto words = image.getClippedImage (onImage (slotText, s));
                                     return differingPixels (words, soundSlot) > 20 && differingPixels (words, droneSlot) > 20;
                                 }))
        << "the slot does not offer the sound back";
    // The same button opens the browser when no sound is loaded, so the click must have acted only
    // as a removal.
    EXPECT_FALSE (browserShown());

    app->click (slotWords);
    app->moveTo (aside);
    // More than 20 differing pixels counts as changed and fewer than 20 as the same, which leaves
    // room for small differences in drawing.
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return differingPixels (image.getClippedImage (onImage (slotText, s)), soundSlot) < 20; }))
        << "the sound did not come back";
    EXPECT_FALSE (browserShown()) << "the click opened the browser instead";

    ASSERT_TRUE (app->close());
    // Matching pictures show only that the words returned. Restoring the saved state proves that
    // the sound itself is back, named after its file without the extension.
    const auto restored = processorFromState (app->savedPluginState());
    EXPECT_FALSE (restored->isBuiltInSound());
    EXPECT_EQ (restored->getSoundName(), "rain");
}

TEST_F (WorldSlotScenario, EscapeClosesTheBrowser)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1920, 1200));
    ASSERT_NO_FATAL_FAILURE (start());
    app->click (slotButton);
    ASSERT_TRUE (waitForEditor ([this] (auto) { return browserShown(); })) << "the browser did not open";
    app->pressKey ("Escape");
    // The width has to return to 760 at scale 1, which also shows that closing the browser did not
    // leave the editor rescaled.
    EXPECT_TRUE (waitForEditor ([this] (auto e) { return sized (e, designWidth, 1.0); })) << "Escape left the browser open";
}

// On a 1600 × 1000 screen the corner grew the window to 1606 × 1127.
TEST_F (WorldSlotScenario, DraggingTheCornerStopsAtTheScreensEdge)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1600, 1000));
    ASSERT_NO_FATAL_FAILURE (start());
    const auto before = app->editorOnScreen();
    // The drag starts 4 pixels inside the corner and ends on (1599, 999), the last pixel of a 1600
    // × 1000 screen, so it asks for as much growth as the pointer can.
    app->dragOnScreen (before.getBottomRight() - juce::Point<int> (4, 4), { 1599, 999 }, 16);
    // Without proof of growth, a window that ignored the drag would pass the checks below.
    ASSERT_TRUE (waitForEditor ([&] (auto e) { return e.getWidth() > before.getWidth() + 100; })) << "the window did not grow";
    juce::Thread::sleep (300);   // settled
    const auto grown = app->editorOnScreen();
    EXPECT_TRUE (screenArea.contains (windowAround (grown))) << windowAround (grown).toString() << " is not within " << screenArea.toString();
    // The proportions must survive the limit as well: cutting only the height at the screen's edge
    // would distort the editor.
    EXPECT_NEAR ((double) grown.getWidth() / grown.getHeight(), (double) designWidth / designHeight, 0.005);

    // The corner is on the screen, so the window can be made smaller again.
    app->dragOnScreen (grown.getBottomRight() - juce::Point<int> (4, 4), grown.getBottomRight() - juce::Point<int> (304, 204), 16);
    // The pointer moves in by 300 and 200 pixels, but the fixed proportions decide the resulting
    // width, so only a clear shrink of more than 150 is asked for.
    EXPECT_TRUE (waitForEditor ([&] (auto e) { return e.getWidth() < grown.getWidth() - 150; })) << "the window could not be made smaller";
}

TEST_F (WorldSlotScenario, TheBrowserOpensOnScreenAtScale2point5OnASmallScreen)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1920, 1400));
    // The scale has to be stored before the app starts, as it is the size the window is meant to
    // open with.
    StandaloneApp::storeScale (home.folder, 2.5);
    ASSERT_NO_FATAL_FAILURE (start());
    const auto opened = app->editorOnScreen();
    // 760 × 2.5 is 1900, which just fits a width of 1920. With the browser it would be 1010 × 2.5
    // = 2525, so opening it forces the editor to a smaller scale.
    ASSERT_TRUE (sized (opened, designWidth, 2.5)) << opened.toString();

    app->click (slotButton);
    ASSERT_TRUE (waitForEditor ([this] (auto) { return browserShown(); })) << "the browser did not open";
    juce::Thread::sleep (300);
    const auto wide = app->editorOnScreen();
    EXPECT_TRUE (screenArea.contains (windowAround (wide))) << windowAround (wide).toString() << " is not within " << screenArea.toString();

    // Its close cross is on the screen and closes it; the chosen scale and place come back.
    const float s = app->scale();
    const auto cross = family::FileBrowserPanel::closeBox (EditorLayout::browserWidth).translated ((float) designWidth, 0.0f);
    EXPECT_TRUE (waitForPicture ([&] (const juce::Image& image) { return brightestIn (image, cross, s) > 60; })) << "no close cross";
    app->click (cross.getCentre());
    // Size and position are checked together, since fitting the wider window may have moved it as
    // well as shrunk it.
    EXPECT_TRUE (waitForEditor ([&] (auto e) { return sized (e, designWidth, 2.5) && e.getPosition() == opened.getPosition(); }))
        << app->editorOnScreen().toString() << ", opened at " << opened.toString();

    ASSERT_TRUE (app->close());
    // The reduced scale was only a temporary fit, so it must not have replaced the stored one.
    EXPECT_DOUBLE_EQ (app->storedScale(), 2.5);
}

// With 2.0 stored, opening once on a 1366 × 768 screen wrote the fitted 1.38 back for good.
TEST_F (WorldSlotScenario, TheStoredScaleSurvivesOpeningOnceOnASmallScreen)
{
    ASSERT_NO_FATAL_FAILURE (openScreen (1366, 768));
    StandaloneApp::storeScale (home.folder, 2.0);
    ASSERT_NO_FATAL_FAILURE (start());
    // At scale 2 the editor alone would be 1520 pixels wide on a screen of 1366. This check makes
    // sure that fitting took place, without which the last one would prove nothing.
    EXPECT_LT (app->scale(), 1.5f) << "the window was not fitted to the screen";
    EXPECT_TRUE (screenArea.contains (windowAround (app->editorOnScreen())));
    ASSERT_TRUE (app->close());
    EXPECT_DOUBLE_EQ (app->storedScale(), 2.0);
}
