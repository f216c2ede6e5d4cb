// The animation runs only while the window can be seen: hidden (the window or the editor in it),
// it stops ticking and painting; shown again, it goes on from where it was, without replaying what
// the instrument played meanwhile. Needs a display: run by its own test entry under Xvfb.
#include "editor/VeldrinAudioProcessorEditor.h"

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
