#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The accessible value of a control bound to one parameter: numbers in the parameter's own
    units and range, the control's readout as the text, and every change written as one complete
    gesture through the control's attachment. */
std::unique_ptr<juce::AccessibilityValueInterface>
    parameterValue (juce::RangedAudioParameter& parameter,
                    juce::ParameterAttachment& attachment,
                    std::function<juce::String()> text);

/** A value that can only be read (a picture of several parameters, a label). */
std::unique_ptr<juce::AccessibilityValueInterface> readOnlyValue (std::function<juce::String()> text);

/** A handler for a drawn control: its title is the component's title, its help the tooltip. */
std::unique_ptr<juce::AccessibilityHandler>
    controlHandler (juce::Component& control,
                    juce::AccessibilityRole role,
                    juce::AccessibilityActions actions,
                    std::unique_ptr<juce::AccessibilityValueInterface> value);

/** Makes a drawn control reachable with the keyboard without a mouse click taking the focus. */
void makeKeyboardReachable (juce::Component& control, const juce::String& title);

} // namespace veldrin
