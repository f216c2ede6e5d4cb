#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace veldrin
{

/** One parameter of a pop-over panel: looked up by ID in the parameter tree, written through its
    own attachment, and repainting the panel whenever the value changes (host automation, MIDI
    learn or another control included). */
class PanelParameter
{
public:
    PanelParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Component& owner);

    juce::RangedAudioParameter& parameter() const { return param; }
    juce::ParameterAttachment& attachment() { return attach; }

    /** The value on the parameter's 0…1 scale. */
    float normalised() const { return param.getValue(); }
    /** A choice, integer or switch value: the normalised value in the parameter's range, rounded. */
    int index() const;
    /** A switch: on when its value is above 0.5. */
    bool isOn() const { return param.getValue() > 0.5f; }

    /** Writes a value in the parameter's own range as one complete gesture. */
    void set (float value) { attach.setValueAsCompleteGesture (value); }
    /** Flips a switch as one complete gesture. */
    void toggle() { set (isOn() ? 0.0f : 1.0f); }

    void beginGesture() { attach.beginGesture(); }
    /** Writes a 0…1 value inside the running gesture. */
    void setNormalisedWithinGesture (float v) { attach.setValueAsPartOfGesture (param.convertFrom0to1 (v)); }
    void endGesture() { attach.endGesture(); }

private:
    static juce::RangedAudioParameter& lookUp (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

    juce::RangedAudioParameter& param;
    juce::ParameterAttachment attach;
};

} // namespace veldrin
