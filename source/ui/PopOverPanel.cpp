/*
 * Runs the shared life of a pop-over panel and hands the rest to the derived panel's hooks.
 * layOut() supplies the card and cross, which are kept in the frame and used for both painting and
 * hit tests. Presses either close the panel or go on to pressed().
 */
#include "ui/PopOverPanel.h"

#include "ui/PanelPainting.h"

namespace veldrin
{

PopOverPanel::PopOverPanel (juce::String title) : titleText (std::move (title))
{
    setWantsKeyboardFocus (true);
}

void PopOverPanel::resized()
{
    frame = layOut();
}

void PopOverPanel::paint (juce::Graphics& g)
{
    frame = layOut();
    panelPainting::backdrop (g, getLocalBounds(), frame.card);
    panelPainting::title (g, frame.card, titleText);
    panelPainting::closeCross (g, frame.closeBox, hoverClose);
    paintContent (g);
}

void PopOverPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    hoverClose = frame.closeBox.contains (p);
    pointerMoved (p);
    repaint();
}

void PopOverPanel::mouseDown (const juce::MouseEvent& e)
{
    // Comes first so that a second button pressed during a drag cannot start another gesture on
    // top of the running one.
    endDrag();
    const auto p = e.getPosition();
    if (! frame.card.contains (p) || frame.closeBox.contains (p))
        close();
    else
        pressed (e);
}

void PopOverPanel::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    repaint();
}

bool PopOverPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape alone: with a modifier it is some other command's.
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey
        || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    close();
    return true;
}

void PopOverPanel::visibilityChanged()
{
    if (! isVisible())
        endDrag();
}

void PopOverPanel::close()
{
    // The gesture is closed before the owner's callback runs. An unset callback is skipped, since
    // calling an empty std::function throws.
    endDrag();
    if (onClose)
        onClose();
}

} // namespace veldrin
