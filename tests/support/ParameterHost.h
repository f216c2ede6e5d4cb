#pragma once

#include "plugin/VeldrinAudioProcessor.h"
#include "support/QuietProcessor.h"

namespace veldrin::test
{

/** The instrument's real parameter layout on a processor that does nothing else. */
struct ParameterHost : QuietProcessor
{
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "STATE", VeldrinAudioProcessor::createLayout() };

    juce::RangedAudioParameter& param (const juce::String& id) const { return *tree.getParameter (id); }
    float normalised (const juce::String& id) const { return param (id).getValue(); }
    /** A parameter's value in its own range (index of a choice, 0/1 of a switch). */
    float value (const juce::String& id) const { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }
    void setNormalised (const juce::String& id, float v) { param (id).setValueNotifyingHost (v); }
    /** Sets a parameter in its own range, as the host would, outside any control. */
    void set (const juce::String& id, float real) { auto& p = param (id); p.setValueNotifyingHost (p.convertTo0to1 (real)); }
};

} // namespace veldrin::test
