#include "editor/HelpCardWindow.h"

namespace veldrin
{

HelpCardWindow::HelpCardWindow (juce::Component& p, TooltipLook& l, int delayMilliseconds)
    : juce::TooltipWindow (&p, delayMilliseconds), parent (p), look (l)
{
    setLookAndFeel (&look);
    setOpaque (false);
    setInterceptsMouseClicks (false, false);   // a help card never takes a click
}

HelpCardWindow::~HelpCardWindow()
{
    setLookAndFeel (nullptr);
}

HelpCardWindow::Help HelpCardWindow::helpFor (juce::Component& c, juce::Point<float> pointerInParent) const
{
    if (&c == &parent)
        return helpAt ? helpAt (pointerInParent) : Help {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
    {
        const auto text = client->getTooltip();
        if (text.isNotEmpty() && parent.isParentOf (&c))
            return { text, parent.getLocalArea (&c, c.getLocalBounds()) };
        return { text, {} };
    }
    return {};
}

juce::String HelpCardWindow::getTipFor (juce::Component& c)
{
    // A control's own tip under the framework's conditions (its process in front, no button
    // held, not behind a modal window); the same for the places the window draws itself.
    const bool onParent = &c == &parent;
    if (onParent ? (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
                 : juce::TooltipWindow::getTipFor (c).isEmpty())
        return {};
    const auto help = helpFor (c, parent.getMouseXYRelative().toFloat());
    // The card about to be shown for this tip is placed clear of this, and sized for the scale.
    look.keepClear = help.keepClear;
    look.deviceScale = juce::Component::getApproximateScaleFactorForComponent (&parent);
    return help.text;
}

} // namespace veldrin
