/*
 * Listens to the desktop's focus changes and moves one transparent component around whichever
 * registered control holds the focus. The destructor takes the listener off again, so the desktop
 * keeps no pointer to a dead ring.
 */
#include "ui/FocusRing.h"

namespace veldrin
{

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::addControl (juce::Component& control)
{
    controls.emplace_back (&control);
}

void FocusRing::follow (juce::Component* focused)
{
    juce::Component* target = nullptr;
    // A safe pointer turns null when its control is deleted, so such entries are passed over.
    for (auto& control : controls)
        if (control != nullptr && focused != nullptr
            && (focused == control.getComponent() || control->isParentOf (focused)))
            target = control.getComponent();

    ringed = target;
    // The bounds are in the parent's coordinates, so they fit only a sibling. `ringed` stays set
    // even when the ring hides here.
    if (target == nullptr || target->getParentComponent() != getParentComponent() || ! target->isVisible())
    {
        setVisible (false);
        return;
    }
    setBounds (ringBounds (target->getBounds()));
    setVisible (true);
    repaint();
}

void FocusRing::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (thickness), corner, thickness);
}

} // namespace veldrin
