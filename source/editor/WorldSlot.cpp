#include "editor/WorldSlot.h"

#include "family/Fonts.h"
#include "ui/ControlAccessibility.h"
#include "ui/GlyphDrawings.h"

namespace veldrin
{

WorldSlot::WorldSlot()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
    makeKeyboardReachable (*this, "World sound");
}

WorldSlot::~WorldSlot() = default;

bool WorldSlot::inButton (float w, float h, float x, float y)
{
    return x >= w - 33.0f && x < w + 5.0f && y >= h / 2.0f - 19.0f && y < h / 2.0f + 19.0f;
}

bool WorldSlot::takesMouseAt (int w, int h, int x, int y)
{
    if (inButton ((float) w, (float) h, (float) x, (float) y))
        return true;
    const int l = w - 27;
    if (x >= l - 6)
        return false;
    return l - 200 < x && 4 < y && y < h - 4;
}

bool WorldSlot::hitTest (int x, int y)
{
    return takesMouseAt (getWidth(), getHeight(), x, y);
}

void WorldSlot::mouseUp (const juce::MouseEvent& e)
{
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 4)
        return;
    if (inButton ((float) getWidth(), (float) getHeight(), e.position.x, e.position.y))
    {
        if (onButton)
            onButton();
    }
    else if (onClick)
    {
        onClick();
    }
}

bool WorldSlot::keyPressed (const juce::KeyPress& key)
{
    // Only Return: Space is the host's transport key, and no single key takes the sound out
    // (that stays a click on the cross, or the accessible action).
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    if (onClick)
        onClick();
    return true;
}

void WorldSlot::paint (juce::Graphics& g)
{
    const bool over = isMouseOver();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float bx = w - 14.0f, by = h / 2.0f;

    const float button = dragOver ? 1.0f : hasSound ? (over ? 0.95f : 0.55f) : (over ? 0.85f : 0.4f);
    const float words = hasSound ? (over ? 0.8f : 0.58f) : (over || dragOver ? 0.6f : 0.26f);

    g.setFont (hasSound ? family::font (10.0f, 0.05f) : family::font (11.0f, 0.18f));
    g.setColour (drawings::white (words));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) juce::jmax (0, (int) (w - 27.0f) - 14), h).toNearestInt(),
                juce::Justification::centredRight, true);

    g.setColour (drawings::white (button));
    g.drawEllipse (w - 27.0f, h / 2.0f - 13.0f, 26.0f, 26.0f, dragOver ? 1.8f : 1.3f);

    if (hasSound && over)
    {
        g.drawLine (bx - 4.0f, by - 4.0f, bx + 4.0f, by + 4.0f, 1.3f);
        g.drawLine (bx - 4.0f, by + 4.0f, bx + 4.0f, by - 4.0f, 1.3f);
    }
    else
    {
        for (float x : { bx - 5.0f, bx, bx + 5.0f })
            g.fillEllipse (x - 1.2f, by - 1.2f, 2.4f, 2.4f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> WorldSlot::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [this] { if (onClick) onClick(); });
    return controlHandler (*this, juce::AccessibilityRole::button, std::move (actions),
                           readOnlyValue ([this] { return text; }));
}

} // namespace veldrin
