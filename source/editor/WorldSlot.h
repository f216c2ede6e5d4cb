#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The slot across the top that names the world's sound and its pitch, with one round button:
    it opens and closes the browser, and once a sound of the user's is loaded, hovering turns it
    into a cross that takes the sound out. The editor writes its state before each repaint. */
class WorldSlot : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    WorldSlot();
    ~WorldSlot() override;

    /** The world is a sound of the user's, not the built-in drone. */
    bool hasSound = false;
    /** A file or browser item is being dragged over the editor. */
    bool dragOver = false;
    /** The words at the left of the button. */
    juce::String text;
    /** Everything its picture is drawn from now. */
    Look look() const { return Look().with (hasSound).with (dragOver).with (isMouseOver()).with (text); }

    /** A click released on the round button. */
    std::function<void()> onButton;
    /** A click released anywhere else on the slot. */
    std::function<void()> onClick;

    /** The 38 × 38 square around the button that takes its clicks, in a slot of w × h. */
    static bool inButton (float w, float h, float x, float y);
    /** Whether a slot of w × h takes the mouse at (x, y): the button and the words up to 200 px
        to its left; the rest falls through to the editor below. */
    static bool takesMouseAt (int w, int h, int x, int y);

    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorldSlot)
};

} // namespace veldrin
