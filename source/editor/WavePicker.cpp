/*
 * Draws four waveforms side by side in equal columns and turns a press or an arrow key into a
 * value of the "wave" parameter. A choice is only sent out through the attachment; the selected
 * index changes when the attachment calls back, so clicks, keys and host automation all reach the
 * picture by the same path. The hovered column is local state that affects brightness alone.
 */
#include "editor/WavePicker.h"

#include "ui/ControlAccessibility.h"
#include "ui/GlyphDrawings.h"
#include "ui/PointerHabits.h"

#include <cmath>

namespace veldrin
{

WavePicker::WavePicker (juce::AudioProcessorValueTreeState& parameters)
    : parameter (*parameters.getParameter ("wave")),
      attachment (parameter, [this] (float value)
      {
          selected = (int) value;
          repaint();
      })
{
    // Without this first update the picker would show its initial index until the parameter next
    // changed.
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    makeKeyboardReachable (*this, "Wave");
}

WavePicker::~WavePicker() = default;

int WavePicker::waveAt (int x, int width)
{
    // Integer division: 200 pixels wide, x = 49 gives 0, x = 50 gives 1 and x = 200 gives 4, which
    // choose() limits to 3. The jmax avoids dividing by zero before the picker has a size.
    return (x * 4) / juce::jmax (width, 1);
}

float WavePicker::waveValue (int wave, float t)
{
    const float twice = 2.0f * t;
    // The phase within the current cycle, from 0 up to but not including 1: t = 0.75 gives 1.5, so
    // 0.5.
    const float f = twice - std::floor (twice);
    switch (wave)
    {
        case 0:  return std::sin (juce::MathConstants<float>::twoPi * f);
        case 1:  return std::abs (f - 0.5f) * 4.0f - 1.0f;
        case 2:  return 2.0f * f - 1.0f;
        default: return f < 0.5f ? 1.0f : -1.0f;
    }
}

void WavePicker::mouseMove (const juce::MouseEvent& e)
{
    const int i = waveAt (e.x, getWidth());
    if (i != hover)
    {
        hover = i;
        repaint();
    }
}

void WavePicker::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void WavePicker::choose (int wave)
{
    // Limiting here makes the arrow keys stop at the ends instead of wrapping: right from 3 asks
    // for 4 and gets 3.
    attachment.setValueAsCompleteGesture ((float) juce::jlimit (0, 3, wave));
}

void WavePicker::mouseDown (const juce::MouseEvent& e)
{
    if (isMenuClick (e))
    {
        if (onMenu)
            onMenu();
        return;
    }
    choose (waveAt (e.x, getWidth()));
}

bool WavePicker::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::leftKey))
        choose (selected - 1);
    else if (key.isKeyCode (juce::KeyPress::rightKey))
        choose (selected + 1);
    else
        return false;
    return true;
}

void WavePicker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float c = w / 4.0f;
    const float d = juce::jmax (c - 16.0f, 0.0f);
    const float gh = juce::jmax (h - 8.0f, 0.0f);
    const float amplitude = 0.38f * gh;
    const float mid = gh / 2.0f + 4.0f;

    for (int i = 0; i < 4; ++i)
    {
        const float x0 = (float) i * c + 8.0f;
        const bool isSelected = i == selected;
        const float brightness = isSelected ? 0.95f : i == hover ? 0.6f : 0.3f;
        g.setColour (drawings::white (brightness, glow));

        juce::Path path;
        for (int j = 0; j <= 40; ++j)
        {
            const float t = (float) j / 40.0f;
            // Subtracted because y grows downwards, so positive values rise above the middle.
            const juce::Point<float> p (x0 + t * d, mid - waveValue (i, t) * amplitude);
            if (j == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.strokePath (path, juce::PathStrokeType (isSelected ? 1.6f : 1.2f, juce::PathStrokeType::curved));

        if (isSelected)
            g.fillEllipse (x0 + d / 2.0f - 1.5f, gh + 7.0f, 3.0f, 3.0f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> WavePicker::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::showMenu, [this] { if (onMenu) onMenu(); });
    return controlHandler (*this, juce::AccessibilityRole::slider, std::move (actions),
                           parameterValue (parameter, attachment, [this]
                           {
                               return parameter.getCurrentValueAsText();
                           }));
}

} // namespace veldrin
