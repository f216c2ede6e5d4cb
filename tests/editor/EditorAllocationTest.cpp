// With the editor open (its parameter attachments connected and its animation running on the
// message thread), the audio thread still allocates nothing, also while MIDI controllers move
// learnt parameters that the editor shows.
#include "AllocationCounter.h"
#include "EditorFixture.h"
#include "TempFiles.h"
#include "family/ScalingEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using veldrin::test::CountAllocations;

TEST (EditorAllocation, AudioThreadAllocatesNothingWithTheEditorOpen)
{
    veldrin::test::EditorFixture f;
    f.editor->startTimer (VeldrinAudioProcessorEditor::tickMilliseconds);

    // Bind controller 20 to "attack" (a rim arc); controller 1 moves "still" by default.
    f.processor->armLearn ("attack");
    f.play ({ juce::MidiMessage::controllerEvent (1, 20, 0) });
    ASSERT_EQ (f.processor->getLearnedController (VeldrinAudioProcessor::learnIndex ("attack")), 20);

    constexpr int blocks = 240;
    std::vector<juce::MidiBuffer> midi ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        auto& m = midi[(size_t) b];
        m.ensureSize (256);
        if (b % 8 == 0)
            m.addEvent (juce::MidiMessage::noteOn (1, 48 + (b / 8) % 24, (juce::uint8) 100), 10);
        if (b % 8 == 6)
            m.addEvent (juce::MidiMessage::noteOff (1, 48 + (b / 8) % 24), 20);
        m.addEvent (juce::MidiMessage::controllerEvent (1, 20, (b * 5) % 128), 100);
        m.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 3) % 128), 200);
    }

    std::atomic<int> audioAllocations { -1 };
    std::atomic<bool> finished { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        CountAllocations count;
        for (int b = 0; b < blocks; ++b)
        {
            f.processor->processBlock (buffer, midi[(size_t) b]);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));   // let the editor tick in between
        }
        audioAllocations = count.count();
        finished = true;
    });
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (audioAllocations.load(), 0);
    // The editor heard the controller: the arc shows the last value sent to "attack".
    const float expected = (float) (((blocks - 1) * 5) % 128) / 127.0f;
    EXPECT_NEAR (f.editor->getArcs()[0].synthValue, f.param ("attack").convertTo0to1 (f.param ("attack").convertFrom0to1 (expected)), 1e-3f);
    EXPECT_FALSE (f.editor->getSim().rings.empty());   // the running editor took the note starts
}

// A host opens and closes the window while the instrument plays: every window shows the notes
// started while it is open, and the audio thread allocates nothing meanwhile. Under
// ThreadSanitizer this also checks the editor's making and unmaking against the audio thread.
TEST (EditorAllocation, WindowsOpenedAndClosedWhileTheAudioThreadPlays)
{
    VeldrinAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> audioAllocations { -1 };
    std::atomic<bool> allFinite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        CountAllocations count;
        for (int b = 0; ! stop; ++b)
        {
            midi.clear();
            if (b % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (b / 8) % 24, (juce::uint8) 100), 10);
            if (b % 8 == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b / 8) % 24), 20);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        allFinite = false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        audioAllocations = count.count();
    });

    const auto settings = veldrin::test::uniqueTempFile ("veldrin-scale", ".settings");
    constexpr int windows = 8;
    int windowsThatSawNotes = 0;
    for (int w = 0; w < windows; ++w)
    {
        // The window the processor makes, the scaling frame around the editor, with its settings
        // in a file of the test's own rather than the user's.
        auto* veldrinEditor = new VeldrinAudioProcessorEditor (processor);
        auto editor = std::make_unique<family::ScalingEditor> (processor, veldrinEditor, settings);
        const auto limit = juce::Time::getMillisecondCounter() + 10000;
        while (veldrinEditor->getSim().rings.empty() && juce::Time::getMillisecondCounter() < limit)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        windowsThatSawNotes += veldrinEditor->getSim().rings.empty() ? 0 : 1;
        editor.reset();
    }
    stop = true;
    audio.join();
    settings.deleteFile();

    EXPECT_EQ (windowsThatSawNotes, windows);
    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_TRUE (allFinite.load());
}
