#pragma once

#include "editor/TooltipLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldrin
{

/** The window's help cards: the tooltip of the control the pointer rests on, and the help of the
    places the window draws itself (the rim arcs, the lock), each card placed so that it never
    covers the control it explains or its value readout. A child of the window, so it scales with
    it; it never takes a click. */
class HelpCardWindow : public juce::TooltipWindow
{
public:
    /** A help text and what its card must leave visible, in the parent's coordinates. */
    struct Help
    {
        juce::String text;
        juce::Rectangle<int> keepClear;
    };

    HelpCardWindow (juce::Component& parent, TooltipLook& look, int delayMilliseconds);
    ~HelpCardWindow() override;

    /** The help for a point of the parent (in its coordinates) where no control of its own lies:
        set by the parent for what it draws itself. */
    std::function<Help (juce::Point<float>)> helpAt;

    /** The help for the component under the pointer (at a point in the parent's coordinates):
        a tooltip client's text with its whole bounds kept clear, or the parent's `helpAt` when the
        pointer is on the parent itself. */
    Help helpFor (juce::Component&, juce::Point<float> pointerInParent) const;

    juce::String getTipFor (juce::Component&) override;

private:
    juce::Component& parent;
    TooltipLook& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpCardWindow)
};

} // namespace veldrin
