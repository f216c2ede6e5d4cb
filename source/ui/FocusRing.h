#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veldrin
{

/** A thin ring around the control that holds the keyboard focus, so Tab and the arrow keys show
    where they act. It follows the focus among the controls it is given (siblings of the ring, in
    the same parent), and never takes the mouse or the focus itself. Its parent adds it after the
    controls; a panel brought to the front covers it. */
class FocusRing : public juce::Component,
                  private juce::FocusChangeListener
{
public:
    /** How far the ring lies outside the control's bounds. */
    static constexpr int margin = 3;
    /** White at low alpha, like the pills' outline, and a little thicker. */
    static constexpr juce::uint8 alpha = 0x73;
    static constexpr float thickness = 1.2f, corner = 9.0f;

    FocusRing();
    ~FocusRing() override;

    /** A control the ring shows on when it has the keyboard focus. */
    void addControl (juce::Component&);

    /** Rings this control if it is one of the ring's (or inside one), else hides. */
    void follow (juce::Component* focused);
    /** The control ringed now, or null. */
    juce::Component* getRinged() const noexcept { return ringed.getComponent(); }

    /** The ring's bounds for a control's bounds (both in the parent's coordinates). */
    static juce::Rectangle<int> ringBounds (juce::Rectangle<int> control) { return control.expanded (margin); }

    void paint (juce::Graphics&) override;

private:
    void globalFocusChanged (juce::Component* focused) override { follow (focused); }

    std::vector<juce::Component::SafePointer<juce::Component>> controls;
    juce::Component::SafePointer<juce::Component> ringed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

} // namespace veldrin
