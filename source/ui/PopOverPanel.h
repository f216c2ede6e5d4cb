#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldrin
{

/** The frame the pop-over panels (pulse, harmony, keys) share: a card over the dimmed window with
    its title and close cross. Escape, the cross and any press outside the card close it; that
    press does nothing else. The one drag a panel may have running is ended when the button comes
    up, when a new press starts, when the panel closes or is hidden in the middle of it (the release
    then never comes here), so a host never sees a gesture left open. A panel fills in its layout,
    its presses, its hover state, its drag's end and its card's content. */
class PopOverPanel : public juce::Component
{
public:
    /** `title`: the card's title ("PULSE"). */
    explicit PopOverPanel (juce::String title);

    /** Called on Escape, on the close cross and on any press outside the card. */
    std::function<void()> onClose;

    void paint (juce::Graphics&) final;
    void resized() final;
    void mouseMove (const juce::MouseEvent&) final;
    void mouseDown (const juce::MouseEvent&) final;
    void mouseUp (const juce::MouseEvent&) final;
    bool keyPressed (const juce::KeyPress&) final;
    void visibilityChanged() final;

    bool isCloseHovered() const noexcept { return hoverClose; }

protected:
    struct Frame
    {
        juce::Rectangle<int> card, closeBox;
    };

    /** Lays the panel out for its present size; returns its card and its cross. */
    virtual Frame layOut() = 0;
    /** A press inside the card, off the cross. */
    virtual void pressed (const juce::MouseEvent&) = 0;
    /** The pointer moved to p (hover state); a repaint follows. */
    virtual void pointerMoved (juce::Point<int> p) = 0;
    /** Ends the running drag, if any, closing its gesture. A panel's destructor calls it too. */
    virtual void endDrag() = 0;
    /** The card's content, drawn over the frame. */
    virtual void paintContent (juce::Graphics&) = 0;

private:
    void close();

    const juce::String titleText;
    Frame frame;
    bool hoverClose = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopOverPanel)
};

} // namespace veldrin
