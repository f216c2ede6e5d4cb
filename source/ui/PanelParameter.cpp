/*
 * Ties a panel to one parameter, so that value changes repaint the panel.
 */
#include "ui/PanelParameter.h"

namespace veldrin
{

juce::RangedAudioParameter& PanelParameter::lookUp (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* found = tree.getParameter (id);
    jassert (found != nullptr); // every ID a panel uses exists in the layout
    return *found;
}

PanelParameter::PanelParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Component& owner)
    : param (lookUp (tree, id)),
      attach (param, [&owner] (float) { owner.repaint(); })
{
}

int PanelParameter::index() const
{
    // Rounded rather than truncated, so a float that lands just under a whole step, such as
    // 2.9999, still gives 3.
    return juce::roundToInt (param.convertFrom0to1 (param.getValue()));
}

} // namespace veldrin
