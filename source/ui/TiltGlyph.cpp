/*
 * Shows the tilt parameter as a small seesaw and turns drags, the wheel, double-clicks and arrow
 * keys into changes of it. The parameter holds the value, and painting and captions read it back
 * from there. A drag is one host gesture, opened in mouseDown and closed in mouseUp or the
 * destructor, with the dragging flag recording that it is open; wheel and key steps are complete
 * gestures of their own. The caption appears during a drag, under the pointer, or briefly after a
 * change.
 */
#include "ui/TiltGlyph.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "ui/ControlAccessibility.h"
#include "ui/DragArithmetic.h"
#include "ui/GlyphDrawings.h"
#include "ui/LegibleText.h"
#include "ui/PointerHabits.h"

#include <cmath>

namespace veldrin
{

TiltGlyph::TiltGlyph (juce::AudioProcessorValueTreeState& parameters)
    : param (parameters.getParameter ("tilt"))
{
    jassert (param != nullptr);
    // The callback ignores the value it is given, because paint reads the parameter itself.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    attachment->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setRepaintsOnMouseActivity (true);
    makeKeyboardReachable (*this, "Tilt");
}

TiltGlyph::~TiltGlyph()
{
    // Closed mid-drag (the host closed the window): the host must not be left inside a gesture.
    if (dragging)
        attachment->endGesture();
}

// One unit of t stands for 9 dB, and the sign picks the side. At t = -0.5 the 4.5 rounds away from
// zero, giving "SYNTH +5 dB"; below about 0.056 either way it rounds to 0 and the plain name
// shows.
juce::String TiltGlyph::captionFor (float t)
{
    const auto n = std::lround (std::abs (t) * 9.0f);
    if (n == 0)
        return "TILT";
    return juce::String (t < 0.0f ? "SYNTH +" : "WORLD +") + juce::String ((int) n) + " dB";
}

float TiltGlyph::tilt() const
{
    return param->convertFrom0to1 (param->getValue());
}

// Takes a position from 0 to 1 and clamps it, so wheel and key steps may overshoot the ends. The
// attachment expects the parameter's own units, hence the conversion.
void TiltGlyph::setNormalised (float value)
{
    attachment->setValueAsCompleteGesture (param->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));
}

void TiltGlyph::mouseDown (const juce::MouseEvent& e)
{
    // Returns before dragging is set, so the drag and release that follow a menu click do nothing
    // and no gesture is left open.
    if (isMenuClick (e) && onMenu)
    {
        onMenu();
        return;
    }
    dragging = true;
    brief.hide();
    startValue = smoothValue = param->getValue();
    fineDrag.start (0.0f, startValue, e.mods.isShiftDown());
    attachment->beginGesture();
}

void TiltGlyph::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto offset = e.position - e.mouseDownPosition;
    const float travel = travelOf ((float) juce::roundToInt (offset.x), (float) juce::roundToInt (offset.y));
    const float target = fineDrag.target (travel, smoothValue, travelSpan, e.mods.isShiftDown());
    smoothValue = approach (smoothValue, target, 0.5f);
    attachment->setValueAsPartOfGesture (param->convertFrom0to1 (smoothValue));
    repaint();
}

void TiltGlyph::mouseUp (const juce::MouseEvent&)
{
    // Ends only a gesture that mouseDown began, which keeps begin and end calls in pairs.
    if (dragging)
        attachment->endGesture();
    dragging = false;
    repaint();
}

void TiltGlyph::mouseDoubleClick (const juce::MouseEvent&)
{
    const float level = param->convertFrom0to1 (param->getDefaultValue());
    // The second press of the double-click holds a gesture open: the reset belongs to it.
    if (dragging)
        attachment->setValueAsPartOfGesture (level);
    else
        attachment->setValueAsCompleteGesture (level);
    startValue = smoothValue = param->getValue();
    showValueBriefly();
}

void TiltGlyph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Both wheel axes count, so sideways scrolling works too. With a rate of 1, a combined delta
    // of 0.4 moves the tilt by a tenth of its range.
    setNormalised (param->getValue() + (wheel.deltaX + wheel.deltaY) * 0.25f * wheelRate (e.mods));
    showValueBriefly();
}

void TiltGlyph::showValueBriefly()
{
    brief.show();
    repaint();
}

bool TiltGlyph::showsCaption() const
{
    return dragging || isMouseOver() || brief.isShowing();
}

bool TiltGlyph::keyPressed (const juce::KeyPress& key)
{
    // Shift makes the step ten times larger here: a tenth of the range instead of a hundredth.
    const float amount = key.getModifiers().isShiftDown() ? 0.1f : 0.01f;
    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey))
        setNormalised (param->getValue() + amount);
    else if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
        setNormalised (param->getValue() - amount);
    else
        return false;
    // The caption says where the keys moved it.
    showValueBriefly();
    // True marks the key as used; the false above lets other keys travel on to the parent
    // component.
    return true;
}

// Gathers the values paint draws from, apart from the size. A new input to paint belongs here as
// well.
Look TiltGlyph::look() const
{
    return Look().with (glow).with (dragging || isMouseOver()).with (tilt()).with (showsCaption());
}

void TiltGlyph::paint (juce::Graphics& g)
{
    const bool lit = dragging || isMouseOver();
    const float b = lit ? std::max (0.85f, glow) : glow;
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f - 3.0f;
    const float t = tilt();
    // At t = 1 the beam turns 0.26 radians, about 15 degrees, which lifts the right end by nearly
    // 10 pixels and lowers the left by as much.
    const float theta = 0.26f * t;
    const float ex = 38.0f * std::cos (theta), ey = 38.0f * std::sin (theta);

    g.setColour (drawings::white (0.55f, b));
    g.drawLine (cx - ex, cy + ey, cx + ex, cy - ey, 1.4f);

    juce::Path fulcrum;
    fulcrum.addTriangle (cx, cy + 3.0f, cx - 5.0f, cy + 11.0f, cx + 5.0f, cy + 11.0f);
    g.setColour (drawings::white (0.35f, b));
    g.fillPath (fulcrum);

    g.setColour (drawings::white (0.9f, b));
    // The filled disc rides on the left end and the open ring on the right, using the same end
    // points as the beam so they stay attached as it turns.
    g.fillEllipse (cx - ex - 5.5f, cy + ey - 5.5f, 11.0f, 11.0f);
    g.drawEllipse (cx + ex - 6.0f, cy - ey - 6.0f, 12.0f, 12.0f, 1.3f);

    if (showsCaption())
    {
        const auto caption = captionFor (t);
        const auto font = legible::font (g, 10.0f, 0.2f, caption, (float) getWidth());
        // The strip grows with the font, 13 pixels for a height of 10, but never beyond the
        // component.
        const int strip = juce::jmin (getHeight(), juce::roundToInt (13.0f * font.getHeight() / 10.0f));
        g.setFont (font);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
        family::drawText (g, caption, juce::Rectangle<int> (0, getHeight() - strip, getWidth(), strip), juce::Justification::centred, true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> TiltGlyph::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // onMenu is tested when the action runs, so it can be set or cleared after the handler is
    // made.
    actions.addAction (juce::AccessibilityActionType::showMenu, [this] { if (onMenu) onMenu(); });
    return controlHandler (*this, juce::AccessibilityRole::slider, std::move (actions),
                           parameterValue (*param, *attachment, [this] { return captionFor (tilt()); }));
}

} // namespace veldrin
