#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The slot across the top that names the world's sound and its pitch, with one round button.
    Without a sound of the user's the button shows three dots and opens the browser; with one it
    shows a cross, and takes the sound out. For a few seconds after that the words offer the
    sound back ("BRING BACK …"): one stray click never throws a sound away. A click on the words
    otherwise opens and closes the browser. The help text says what a click under the pointer does.
    The editor writes its state before each repaint. */
class WorldSlot : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    WorldSlot();
    ~WorldSlot() override;

    /** The world is a sound of the user's, not the built-in drone. */
    bool hasSound = false;
    /** A sound the user took out can be brought back with a click on the words. */
    bool offersBack = false;
    /** A file or browser item is being dragged over the editor. */
    bool dragOver = false;
    /** The words at the left of the button. */
    juce::String text;
    /** Everything its picture is drawn from now. */
    Look look() const
    {
        return Look().with (hasSound).with (offersBack).with (dragOver).with (isMouseOver()).with (pointerOverButton()).with (text);
    }

    /** A click released on the round button (with a sound: take it out; without: the browser). */
    std::function<void()> onButton;
    /** A click released anywhere else on the slot (the browser). */
    std::function<void()> onClick;
    /** A click on the words while they offer the sound taken out. */
    std::function<void()> onBringBack;

    /** What a click does, by where it lands and what the slot shows. */
    enum class Action { toggleBrowser, takeOut, bringBack };
    static Action actionFor (bool hasSound, bool offersBack, bool onButton);
    /** The help text for the pointer over the button or over the words. */
    static juce::String helpFor (bool hasSound, bool offersBack, bool overButton);

    /** The 38 × 38 square around the button that takes its clicks, in a slot of w × h. */
    static bool inButton (float w, float h, float x, float y);
    /** Whether a slot of w × h takes the mouse at (x, y): the button and the words up to 200 px
        to its left; the rest falls through to the editor below. */
    static bool takesMouseAt (int w, int h, int x, int y);

    /** Whether the pointer is over the button now. */
    bool pointerOverButton() const;
    /** The help for where the pointer is. */
    juce::String getTooltip() override;

    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void perform (Action);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorldSlot)
};

} // namespace veldrin
