// When the editor's animation starts: at once when the editor is built directly (tests, tools),
// and only once it is on screen when a plug-in host made the processor. A host builds the window on
// its own thread while the framework's message thread may still run; a tick before the window is
// on screen would run there, repainting the window while the host puts it on screen.
#include "editor/VeldrinAudioProcessorEditor.h"

#include <gtest/gtest.h>

TEST (EditorTicks, StartAtOnceOutsideAPluginHostAndOnlyOnScreenInsideOne)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    for (auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                          juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        VeldrinAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, wrapper);

        VeldrinAudioProcessorEditor editor (processor);
        const bool direct = wrapper == juce::AudioProcessor::wrapperType_Undefined;
        EXPECT_EQ (editor.isTimerRunning(), direct);

        // Inside a frame that is not on screen yet: still still.
        juce::Component frame;
        frame.addAndMakeVisible (editor);
        EXPECT_EQ (editor.getPeer(), nullptr);
        EXPECT_EQ (editor.isTimerRunning(), direct);
        frame.removeChildComponent (&editor);
    }
}
