/*
 * Shows a line of text beside a round button and turns clicks, Return and the accessibility press
 * into callbacks. What happens depends on whether there is a sound and whether a removed one is on
 * offer; this code only reads that state, and actionFor() maps it to an action for perform() to
 * carry out. Hit testing, help text, highlighting and clicks share inButton(), so they agree on
 * where the button is.
 */
#include "editor/WorldSlot.h"
#include "ui/LegibleText.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "family/TextFit.h"
#include "ui/ControlAccessibility.h"
#include "ui/GlyphDrawings.h"

namespace veldrin
{

WorldSlot::WorldSlot()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Covers the pointer entering and leaving; movement within the slot needs the repaint in
    // mouseMove().
    setRepaintsOnMouseActivity (true);
    makeKeyboardReachable (*this, "World sound");
}

WorldSlot::~WorldSlot() = default;

WorldSlot::Action WorldSlot::actionFor (bool hasSound, bool offersBack, bool onButton)
{
    if (onButton)
        return hasSound ? Action::takeOut : Action::toggleBrowser;
    // A present sound outranks the offer: once another sound is in, a click on the words opens or
    // closes the browser even if offersBack is still set.
    return offersBack && ! hasSound ? Action::bringBack : Action::toggleBrowser;
}

juce::String WorldSlot::helpFor (bool hasSound, bool offersBack, bool overButton)
{
    if (overButton && hasSound)
        return "Take this sound out of the world (back to the quiet drone). For a few seconds the slot offers it back.";
    if (! overButton && hasSound)
        return "Click the name to open and close the world browser, or drop another sound here (or anywhere on the window). "
               "The cross takes this sound out.";
    if (! overButton && offersBack)
        return "Click to bring the sound you took out back into the world.";
    return "Click to open the world browser, or drop a sound, recording or ambience here (or anywhere on the window). "
           "Click the words to open and close the browser.";
}

bool WorldSlot::inButton (float w, float h, float x, float y)
{
    // Reaches 6 pixels beyond the drawn ring on every side. In a slot 240 wide and 40 high the
    // ring spans x 213 to 239, while the button takes x from 207 up to 245 and y from 1 up to 39.
    return x >= w - 33.0f && x < w + 5.0f && y >= h / 2.0f - 19.0f && y < h / 2.0f + 19.0f;
}

bool WorldSlot::takesMouseAt (int w, int h, int x, int y)
{
    if (inButton ((float) w, (float) h, (float) x, (float) y))
        return true;
    const int l = w - 27;
    // The button has already been tested, so this refuses the strips above and below it. What
    // remains is the words' area: with w = 240, x from 14 to 206, leaving out the top and bottom 4
    // pixels.
    if (x >= l - 6)
        return false;
    return l - 200 < x && 4 < y && y < h - 4;
}

bool WorldSlot::pointerOverButton() const
{
    // The relative pointer position is reported even when the pointer is elsewhere, so being over
    // the slot has to be checked first.
    if (! isMouseOver())
        return false;
    const auto p = getMouseXYRelative();
    return inButton ((float) getWidth(), (float) getHeight(), (float) p.x, (float) p.y);
}

juce::String WorldSlot::getTooltip()
{
    return helpFor (hasSound, offersBack, pointerOverButton());
}

bool WorldSlot::hitTest (int x, int y)
{
    // A refused point goes to whatever lies beneath the slot.
    return takesMouseAt (getWidth(), getHeight(), x, y);
}

void WorldSlot::mouseMove (const juce::MouseEvent&)
{
    // The cross lights up over the button only.
    repaint();
}

void WorldSlot::perform (Action action)
{
    const auto& callback = action == Action::bringBack ? onBringBack : action == Action::takeOut ? onButton : onClick;
    if (callback)
        callback();
}

void WorldSlot::mouseUp (const juce::MouseEvent& e)
{
    // A release more than 4 pixels from the press, after rounding, counts as a drag and does
    // nothing.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 4)
        return;
    if (inButton ((float) getWidth(), (float) getHeight(), e.position.x, e.position.y))
    {
        if (onButton)
            onButton();
        return;
    }
    perform (actionFor (hasSound, offersBack, false));
}

bool WorldSlot::keyPressed (const juce::KeyPress& key)
{
    // Only Return: Space is the host's transport key, and no single key takes the sound out
    // (that stays a click on the cross). Return brings a sound just taken out back.
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    perform (actionFor (hasSound, offersBack, false));
    return true;
}

void WorldSlot::paint (juce::Graphics& g)
{
    const bool over = isMouseOver();
    const bool overButton = pointerOverButton();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float bx = w - 14.0f, by = h / 2.0f;
    const bool named = hasSound || offersBack;

    const float button = dragOver ? 1.0f : hasSound ? (overButton ? 0.95f : 0.55f) : (over ? 0.85f : 0.4f);
    const float words = named ? (over && ! overButton ? 0.8f : 0.58f) : (over || dragOver ? 0.6f : 0.26f);

    // The name stays legible at every scale: never smaller on screen than at 100 %, never dimmer
    // than readable, closed up to fit before it is cut.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) juce::jmax (0, (int) (w - 27.0f) - 14), h).toNearestInt();
    // The text's area ends 14 pixels left of the ring: 240 wide gives 199 pixels of text and a
    // ring starting at 213. The same font measures, shortens and draws the text, so the cut
    // matches what is shown.
    const auto font = legible::font (g, named ? 10.0f : 11.0f, named ? 0.05f : 0.18f, text, (float) area.getWidth());
    g.setFont (font);
    g.setColour (legible::white (words));
    family::drawText (g, family::elided (text, font, (float) area.getWidth()), area, juce::Justification::centredRight, false);

    g.setColour (drawings::white (button));
    g.drawEllipse (w - 27.0f, h / 2.0f - 13.0f, 26.0f, 26.0f, dragOver ? 1.8f : 1.3f);

    // Taking the sound out has its own mark, shown whenever there is a sound to take out.
    if (hasSound && ! dragOver)
    {
        g.drawLine (bx - 4.0f, by - 4.0f, bx + 4.0f, by + 4.0f, 1.3f);
        g.drawLine (bx - 4.0f, by + 4.0f, bx + 4.0f, by - 4.0f, 1.3f);
    }
    else
    {
        // Three dots stand for the browser, and also replace the cross while something is dragged
        // over the slot.
        for (float x : { bx - 5.0f, bx, bx + 5.0f })
            g.fillEllipse (x - 1.2f, by - 1.2f, 2.4f, 2.4f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> WorldSlot::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // Passing false for the button means this press, like Return, can never take the sound out.
    actions.addAction (juce::AccessibilityActionType::press, [this] { perform (actionFor (hasSound, offersBack, false)); });
    return controlHandler (*this, juce::AccessibilityRole::button, std::move (actions),
                           readOnlyValue ([this] { return text; }));
}

} // namespace veldrin
