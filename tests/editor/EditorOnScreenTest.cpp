// The animation runs only while the window can be seen: hidden (the window or the editor in it),
// it stops ticking and painting; shown again, it goes on from where it was, without replaying what
// the instrument played meanwhile. Needs a display: run by its own test entry under Xvfb.
#include "editor/VeldrinAudioProcessorEditor.h"
#include "ui/FocusRing.h"

#include <gtest/gtest.h>

namespace
{
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

struct EditorOnScreen : ::testing::Test
{
    EditorOnScreen()
    {
        if (! hasDisplay())
            return;
        processor.setPlayConfigDetails (0, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        window.setSize (760, 520);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~EditorOnScreen() override { window.removeFromDesktop(); }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }

    void playNote (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> buffer (2, 512);
        processor.processBlock (buffer, midi);
    }

    VeldrinAudioProcessor processor;
    VeldrinAudioProcessorEditor editor { processor };
    juce::Component window;
};
} // namespace

TEST_F (EditorOnScreen, HidingTheWindowOrTheEditorStopsTheTicksAndShowingResumesThem)
{
    ASSERT_NE (editor.getPeer(), nullptr);
    ASSERT_TRUE (editor.isShowing());
    EXPECT_TRUE (editor.isTimerRunning());

    window.setVisible (false);
    EXPECT_FALSE (editor.isTimerRunning());
    window.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());

    editor.setVisible (false);
    EXPECT_FALSE (editor.isTimerRunning());
    editor.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());
}

TEST_F (EditorOnScreen, WhatWasPlayedWhileHiddenIsNotReplayedWhenShown)
{
    window.setVisible (false);
    const auto grainBefore = editor.getSim().grains[0];
    playNote (60);
    playNote (64);
    window.setVisible (true);
    editor.timerCallback();
    EXPECT_TRUE (editor.getSim().rings.empty());

    // ... but what is played from then on is.
    playNote (67);
    editor.timerCallback();
    EXPECT_EQ (editor.getSim().rings.size(), 1u);
    // The sand stayed where it was while hidden (one tick's tremble away at most).
    EXPECT_NEAR (editor.getSim().grains[0].x, grainBefore.x, 0.01f);
}

//==============================================================================
namespace
{
/** Lets the framework deliver what it posts (the focus change the ring follows). */
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

int brightestOn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
        for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
    return best;
}
} // namespace

TEST_F (EditorOnScreen, TabRingsEachControlInTurnAndTheArrowsShowTheValueTheyMove)
{
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (false));
    pump();
    EXPECT_FALSE (editor.getFocusRing().isVisible()) << "no ring while the window itself holds the focus";

    constexpr float scale = 2.0f;
    auto* peer = editor.getPeer();
    veldrin::Glyph* level = nullptr;
    int rung = 0;
    for (int i = 0; i < 14 && level == nullptr; ++i)
    {
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        pump();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        if (focused == &editor)
            continue;
        const auto& ring = editor.getFocusRing();
        ASSERT_TRUE (ring.isVisible()) << focused->getTitle();
        EXPECT_EQ (ring.getRinged(), focused);
        EXPECT_EQ (ring.getBounds(), veldrin::FocusRing::ringBounds (focused->getBounds()));
        ++rung;

        // The ring is drawn: the middle of its top edge is bright on the dark window.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        const auto edge = juce::Rectangle<int> (ring.getBounds().getCentreX() - 4, ring.getY(), 8, 3);
        EXPECT_GT (brightestOn (image, (edge.toFloat() * scale).getSmallestIntegerContainer()), 0x0B + 50) << focused->getTitle();

        if (auto* glyph = dynamic_cast<veldrin::Glyph*> (focused); glyph != nullptr && glyph->getKind() == veldrin::Glyph::Kind::Level)
            level = glyph;
    }
    ASSERT_NE (level, nullptr) << "Tab never reached LEVEL";
    EXPECT_GE (rung, 3);

    const auto strip = veldrin::Glyph::labelStrip (level->getWidth(), level->getHeight(), false).translated (level->getX(), level->getY());
    const auto before = editor.createComponentSnapshot (strip, true, scale);
    const float value = level->getMainParameter().getValue();
    ASSERT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (level->getMainParameter().getValue(), value);
    EXPECT_TRUE (level->shownText().endsWith (" dB")) << level->shownText();
    const auto after = editor.createComponentSnapshot (strip, true, scale);
    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += std::abs ((int) before.getPixelAt (x, y).getGreen() - (int) after.getPixelAt (x, y).getGreen()) > 60 ? 1 : 0;
    EXPECT_GT (differing, 20) << "the label strip shows the value instead of LEVEL";

    // Focus back on the window itself: the ring goes.
    editor.grabKeyboardFocus();
    pump();
    EXPECT_FALSE (editor.getFocusRing().isVisible());
}
