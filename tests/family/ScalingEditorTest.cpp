// The scaling frame: design size, the remembered scale, limits, the browser widening, and the
// content seeing only design coordinates. Settings live in a temporary file, never the user's.
#include "family/ScalingEditor.h"
#include "support/QuietProcessor.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sys/stat.h>

namespace
{
using QuietProcessor = veldrin::test::QuietProcessor;

/** Content of the design size that marks one known square and remembers where it was clicked. */
struct MarkedContent : juce::Component
{
    MarkedContent() { setSize (760, 520); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::red);
        g.fillRect (100, 50, 20, 20);
    }
};

struct ScalingEditorTest : ::testing::Test
{
    juce::File settings = veldrin::test::uniqueTempFile ("veldrin-scaling-test", ".settings");
    QuietProcessor processor;

    std::unique_ptr<family::ScalingEditor> open (juce::Component* content = new MarkedContent())
    {
        return std::make_unique<family::ScalingEditor> (processor, content, settings);
    }

    void storeScale (double scale)
    {
        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        file.setValue ("scale", scale);
        ASSERT_TRUE (file.save());
    }

    void TearDown() override { settings.deleteFile(); }
};
} // namespace

TEST_F (ScalingEditorTest, FirstRunOpensAtTheDesignSize)
{
    auto frame = open();
    EXPECT_EQ (frame->getWidth(), 760);
    EXPECT_EQ (frame->getHeight(), 520);
    EXPECT_EQ (frame->getContent()->getBounds(), juce::Rectangle<int> (0, 0, 760, 520));
    EXPECT_TRUE (frame->isResizable());
}

TEST_F (ScalingEditorTest, ClosedScaleIsStoredAndReopened)
{
    {
        auto frame = open();
        frame->setSize (1140, 780);
    }
    juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("scale"), 1.5);

    auto again = open();
    EXPECT_EQ (again->getWidth(), 1140);
    EXPECT_EQ (again->getHeight(), 780);
    EXPECT_EQ (again->getContent()->getWidth(), 760);   // the content keeps its design size
}

TEST_F (ScalingEditorTest, StoredScaleIsClampedWhenRead)
{
    const struct { double stored; int width, height; } cases[] = { { 3.0, 1900, 1300 }, { 0.5, 532, 364 }, { 1.25, 950, 650 } };
    for (const auto& c : cases)
    {
        storeScale (c.stored);
        auto frame = open();
        EXPECT_EQ (frame->getWidth(), c.width) << c.stored;
        EXPECT_EQ (frame->getHeight(), c.height) << c.stored;
    }
}

TEST_F (ScalingEditorTest, LimitsAndAspectFollowTheDesignSize)
{
    auto frame = open();
    auto* constrainer = frame->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 532);
    EXPECT_EQ (constrainer->getMinimumHeight(), 364);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1900);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1300);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 760.0 / 520.0);

    frame->setContentSize (1010, 520);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1010.0 / 520.0);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2525);
}

TEST_F (ScalingEditorTest, WideningKeepsTheScale)
{
    auto frame = open();
    frame->setSize (1140, 780);
    frame->setContentSize (1010, 520);
    EXPECT_EQ (frame->getWidth(), 1515);
    EXPECT_EQ (frame->getHeight(), 780);
    EXPECT_EQ (frame->getContent()->getBounds(), juce::Rectangle<int> (0, 0, 1010, 520));
    frame->setContentSize (760, 520);
    EXPECT_EQ (frame->getWidth(), 1140);
    EXPECT_EQ (frame->getHeight(), 780);

    // The stored scale does not depend on whether the content was wide when the window closed.
    frame->setContentSize (1010, 520);
    frame.reset();
    juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("scale"), 1.5);
}

TEST_F (ScalingEditorTest, ContentPaintsAndHearsInDesignCoordinates)
{
    auto* content = new MarkedContent();
    auto frame = open (content);
    frame->setSize (1140, 780);

    const auto image = frame->createComponentSnapshot (frame->getLocalBounds(), true, 1.0f);
    // The design square (100, 50, 20, 20) lands at (150, 75, 30, 30) in the window.
    EXPECT_EQ (image.getPixelAt (165, 90), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (140, 90), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (110, 60), juce::Colours::black);

    // Mouse positions reach the content through the same transform.
    frame->setVisible (true);   // as a host shows it
    EXPECT_EQ (content->getLocalPoint (frame.get(), juce::Point<int> (165, 90)), juce::Point<int> (110, 60));
    EXPECT_EQ (frame->getComponentAt (juce::Point<int> (1100, 700)), content);
}

// The settings file is shared with other programs: whatever it holds, the window opens (at the
// design scale when the file is unusable), and closing writes a fresh, small file.
TEST_F (ScalingEditorTest, AnUnusableSettingsFileIsTakenAsNoFile)
{
    auto nested = [] (int levels) {
        juce::String text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scale\" val=\"2.0\"/>");
        for (int i = 0; i < levels; ++i)
            text << "<VALUE name=\"x\">";
        return text;
    };
    auto huge = [] {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scale\" val=\"2.0\"/>";
        for (int i = 0; i < 30000; ++i)
            text << "<VALUE name=\"key" << i << "\" val=\"some value of another plug-in\"/>";
        text << "</PROPERTIES>";
        return text.toString();
    };
    const struct { const char* what; std::function<void (const juce::File&)> make; } cases[] = {
        { "XML nested 30000 deep", [&] (const juce::File& f) { f.replaceWithText (nested (30000)); } },
        { "an entity declaration", [] (const juce::File& f) {
              f.replaceWithText ("<!DOCTYPE p [<!ENTITY a \"1.5\">]><PROPERTIES><VALUE name=\"scale\" val=\"&a;\"/></PROPERTIES>"); } },
        { "a file over a megabyte", [&] (const juce::File& f) { f.replaceWithText (huge()); } },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to /dev/zero", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.deleteRecursively();
        c.make (settings);
        // On a thread of its own only so that a hang fails here instead of holding the suite.
        auto opened = std::async (std::launch::async, [this] {
            auto frame = open();
            const auto size = frame->getBounds();
            frame->setSize (950, 650);
            frame.reset();
            return size;
        });
        ASSERT_EQ (opened.wait_for (std::chrono::seconds (30)), std::future_status::ready);
        EXPECT_EQ (opened.get(), juce::Rectangle<int> (0, 0, 760, 520));
        if (c.what == std::string ("a folder"))
            continue;   // nothing can replace a folder; the scale is simply not kept
        // Written afresh: a regular, small file that holds the new scale.
        EXPECT_TRUE (settings.existsAsFile() && ! settings.isSymbolicLink());
        EXPECT_LT (settings.getSize(), 1000);
        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        EXPECT_DOUBLE_EQ (file.getDoubleValue ("scale"), 1.25);
    }
}

TEST_F (ScalingEditorTest, OtherKeysOfTheSharedFileAreKept)
{
    {
        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        file.setValue ("scale", 1.5);
        file.setValue ("otherPlugin.theme", "dark");
        auto xmlValue = std::make_unique<juce::XmlElement> ("LAYOUT");
        xmlValue->setAttribute ("rows", 3);
        file.setValue ("otherPlugin.layout", xmlValue.get());
        ASSERT_TRUE (file.save());
    }
    {
        auto frame = open();
        EXPECT_EQ (frame->getWidth(), 1140);
        frame->setSize (950, 650);
    }
    juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("scale"), 1.25);
    EXPECT_EQ (file.getValue ("otherPlugin.theme"), "dark");
    const auto layout = file.getXmlValue ("otherPlugin.layout");
    ASSERT_NE (layout, nullptr);
    EXPECT_EQ (layout->getIntAttribute ("rows"), 3);
}

TEST_F (ScalingEditorTest, AStoredScaleThatIsNoFiniteNumberOpensAtTheDesignSize)
{
    // Another plug-in of the family may have written anything under "scale".
    const struct { const char* stored; double scale; } cases[] = {
        { "nan", 1.0 }, { "inf", 1.0 }, { "-inf", 1.0 }, { "abc", 1.0 }, { "", 1.0 },
        { "-5", 0.7 }, { "1e30", 2.5 }, { "1.25", 1.25 },
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (family::ScalingEditor::scaleFromSettings (c.stored), c.scale) << c.stored;

        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        file.setValue ("scale", juce::String (c.stored));
        ASSERT_TRUE (file.save());
        auto frame = open();
        EXPECT_EQ (frame->getWidth(), juce::roundToInt (760 * c.scale)) << c.stored;
        EXPECT_EQ (frame->getHeight(), juce::roundToInt (520 * c.scale)) << c.stored;
    }
}

// A large stored scale on a small screen opened a window whose title bar and resize corner were
// off the screen: the opening scale fits the usable area with room for a title bar.
TEST (ScalingEditorFit, TheOpeningScaleFitsTheScreen)
{
    using family::ScalingEditor;
    const struct { double stored; juce::Rectangle<int> usable; double expected; } cases[] = {
        { 2.5, { 0, 0, 1600, 1000 }, (1000.0 - ScalingEditor::framesHeight) / 520.0 },   // the height decides
        { 2.5, { 0, 0, 1200, 1600 }, (1200.0 - ScalingEditor::framesWidth) / 760.0 },    // the width decides
        { 1.25, { 0, 0, 1600, 1000 }, 1.25 },                                             // fits as it is
        { 2.5, { 0, 0, 2560, 1600 }, 2.5 },
        { 1.0, { 0, 0, 400, 300 }, 1.0 },                                                 // no scale fits: left to the limits
        { 1.5, {}, 1.5 },                                                                 // no display known
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ScalingEditor::scaleThatFits (c.stored, 760, 520, c.usable), c.expected, 1.0e-9) << c.stored << " on " << c.usable.toString();
}

// Dragging the corner on a 1600 × 1000 screen grew the window to 1606 × 1127: its corner went off
// the screen and it could not be made smaller again. The drag stops at the screen's usable area.
TEST (ScalingEditorFit, ADragOfTheCornerStopsAtTheScreensEdge)
{
    using family::ScalingEditor;
    using R = juce::Rectangle<int>;
    const R room { 0, 0, 1600, 1000 };
    const struct { const char* what; R requested, previous; bool top, left; R expected; } cases[] = {
        { "fits as asked", { 100, 100, 1140, 780 }, { 100, 100, 760, 520 }, false, false, { 100, 100, 1140, 780 } },
        { "the bottom decides", { 400, 250, 1183, 809 }, { 400, 250, 760, 520 }, false, false, { 400, 250, 1096, 750 } },
        { "the right decides", { 900, 10, 1140, 780 }, { 900, 10, 600, 410 }, false, false, { 900, 10, 700, 478 } },
        { "up and left from the bottom-right", { -300, -200, 1140, 780 }, { 80, 60, 760, 520 }, true, true, { 0, 6, 840, 574 } },
        { "smaller always", { 900, 600, 600, 410 }, { 900, 600, 1140, 780 }, false, false, { 900, 600, 600, 410 } },
        // Already past the edge (moved there): no growing, no shrinking by the drag.
        { "past the edge", { 1000, 500, 1000, 684 }, { 1000, 500, 900, 616 }, false, false, { 1000, 500, 900, 616 } },
        { "no screen known", { 100, 100, 5000, 3420 }, { 100, 100, 760, 520 }, false, false, { 100, 100, 5000, 3420 } },
    };
    for (const auto& c : cases)
    {
        const auto r = ScalingEditor::keepOnScreen (c.requested, c.previous, c.what == std::string ("no screen known") ? R() : room, c.top, c.left);
        EXPECT_EQ (r, c.expected) << c.what << ": " << r.toString();
        if (c.expected != c.requested && c.expected != c.previous)
        {
            EXPECT_TRUE (room.contains (r)) << c.what;
            EXPECT_NEAR ((double) r.getWidth() / r.getHeight(), (double) c.requested.getWidth() / c.requested.getHeight(), 0.005) << c.what;
        }
    }
}

// At a large scale the window widened by the browser ran off the screen, its close cross with it.
TEST (ScalingEditorFit, AWiderContentIsPlacedOnTheScreen)
{
    using family::ScalingEditor;
    const juce::BorderSize<int> frame { 30, 4, 4, 4 };   // the app's title bar and borders
    const juce::Rectangle<int> screen { 0, 0, 1920, 1400 };
    const struct { const char* what; double scale; juce::Rectangle<int> editor; bool canMove; double expectedScale; juce::Point<int> moveBy; } cases[] = {
        { "fits where it is", 1.0, { 300, 200, 760, 520 }, true, 1.0, {} },
        { "moves left to fit", 1.5, { 600, 200, 1140, 780 }, true, 1.5, { 1916 - 1515 - 600, 0 } },
        { "scale 2.5 on a small screen: smaller and moved", 2.5, { 10, 34, 1900, 1300 }, true, 1912.0 / 1010.0, { -6, 0 } },
        { "a host's window scales down from where it is", 2.5, { 10, 34, 1900, 1300 }, false, 1906.0 / 1010.0, {} },
        { "never below the smallest scale", 1.0, { 1800, 34, 760, 520 }, false, ScalingEditor::minScale, {} },
    };
    for (const auto& c : cases)
    {
        const auto p = ScalingEditor::placeOnScreen (c.scale, 1010, 520, c.editor, frame, screen, c.canMove);
        EXPECT_NEAR (p.scale, c.expectedScale, 1.0e-9) << c.what;
        EXPECT_EQ (p.moveBy, c.moveBy) << c.what;
        if (c.canMove)
        {
            const auto window = frame.addedTo (juce::Rectangle<int> (c.editor.getX() + p.moveBy.x, c.editor.getY() + p.moveBy.y,
                                                                     juce::roundToInt (1010 * p.scale), juce::roundToInt (520 * p.scale)));
            EXPECT_TRUE (screen.contains (window)) << c.what << ": " << window.toString();
        }
    }
    EXPECT_NEAR (ScalingEditor::placeOnScreen (2.0, 1010, 520, {}, frame, {}, true).scale, 2.0, 0.0) << "no screen known";
}

// With 2.0 stored, opening once on a 1366 × 768 screen fitted the window to 1.38 and wrote 1.38
// back for good. The fit is for this opening only; a resize by the user is written back.
TEST_F (ScalingEditorTest, FittingToASmallScreenIsForThisOpeningOnly)
{
    const auto smallScreen = [] (juce::Point<int>) { return juce::Rectangle<int> (0, 0, 1366, 768); };
    const auto stored = [this]
    {
        juce::PropertiesFile file (settings, family::ScalingEditor::settingsOptions());
        return file.getDoubleValue ("scale", -1.0);
    };
    storeScale (2.0);
    {
        family::ScalingEditor frame (processor, new MarkedContent(), settings, smallScreen);
        EXPECT_NEAR (frame.getScale(), (768.0 - family::ScalingEditor::framesHeight) / 520.0, 0.002);
        EXPECT_FALSE (frame.wasResizedByUser());
        frame.setContentSize (1010, 520);   // the browser opening and closing is not the user's resize
        frame.setContentSize (760, 520);
        frame.setSize (frame.getWidth() + 1, frame.getHeight());   // a host settling the size by a pixel
        EXPECT_FALSE (frame.wasResizedByUser());
    }
    EXPECT_DOUBLE_EQ (stored(), 2.0);

    // On the large screen again it opens at 2.0.
    {
        family::ScalingEditor frame (processor, new MarkedContent(), settings, [] (juce::Point<int>) { return juce::Rectangle<int> (0, 0, 2560, 1600); });
        EXPECT_EQ (frame.getWidth(), 1520);
    }
    EXPECT_DOUBLE_EQ (stored(), 2.0);

    // The user resizing on the small screen is the user's choice.
    {
        family::ScalingEditor frame (processor, new MarkedContent(), settings, smallScreen);
        frame.setSize (950, 650);
        EXPECT_TRUE (frame.wasResizedByUser());
        EXPECT_DOUBLE_EQ (frame.getChosenScale(), 1.25);
    }
    EXPECT_DOUBLE_EQ (stored(), 1.25);
}
