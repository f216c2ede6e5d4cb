/*
 * Lays out, paints and handles the pop-over card for the added harmony notes, the purity and the
 * scale. layoutFor() turns the panel size into rectangles, and both pressAt() and paintContent()
 * work from that one layout, so what is drawn and what answers a press stay together. A press
 * either changes a switch or the scale at once, or opens a purity gesture that mouseDrag() feeds
 * and endDrag() closes. Painting reads the current values back from the parameters instead of
 * keeping copies.
 */
#include "ui/HarmonyPanel.h"

#include "ui/PanelPainting.h"

namespace veldrin
{
using namespace panelPainting;

// The position in this table is also the index into synthIds, worldIds and the switch boxes, so
// all of them must keep the same order.
const char* const HarmonyPanel::switchNames[6] = { "2nd", "3rd", "5th", "6th", "7th", "8ve" };
// The row number is the value given to the scale parameter, so reordering these names would
// relabel the stored choices.
const char* const HarmonyPanel::scaleNames[6] = { "Major", "Minor", "Dorian", "Lydian", "Pent. major", "Pent. minor" };

namespace
{
const char* const synthIds[6] = { "sh2", "sh3", "sh5", "sh6", "sh7", "sh8" };
const char* const worldIds[6] = { "wh2", "wh3", "wh5", "wh6", "wh7", "wh8" };

constexpr int rowPitch = 32, rowHeight = 28;

juce::Rectangle<int> scaleRow (const HarmonyPanel::Layout& l, int r)
{
    // The 14 px inset leaves room for the dot that marks the current scale. With a pitch of 32 and
    // a height of 28, the 4 px between rows belong to no row.
    return { l.scaleList.getX() + 14, l.scaleList.getY() + rowPitch * r, 130, rowHeight };
}

juce::Rectangle<int> grownSlider (juce::Rectangle<int> s) { return s.expanded (8, 12); }
} // namespace

//==============================================================================
HarmonyPanel::Layout HarmonyPanel::layoutFor (int width, int height)
{
    // The card stops growing at 680 by 400. In a 900 by 600 panel it starts at (110, 100) and the
    // close box at x = 744, which leaves 16 px to the card's right edge.
    const int cw = juce::jmin (width, 720) - 40;
    const int ch = juce::jmin (height, 440) - 40;
    const int x0 = (width - cw) / 2;
    const int y0 = (height - ch) / 2;

    Layout l;
    l.card = { x0, y0, cw, ch };
    l.closeBox = { x0 + juce::jmin (width, 720) - 86, y0 + 14, 30, 30 };
    l.puritySlider = { x0 + 40, y0 + 276, 380, 22 };
    l.scaleList = { x0 + 480, y0 + 100, 150, 190 };
    return l;
}

juce::Rectangle<int> HarmonyPanel::Layout::synthSwitch (int i) const
{
    return { card.getX() + 40 + 62 * i, card.getY() + 108, 54, 28 };
}

juce::Rectangle<int> HarmonyPanel::Layout::worldSwitch (int i) const
{
    return { card.getX() + 40 + 62 * i, card.getY() + 190, 54, 28 };
}

int HarmonyPanel::scaleRowAt (const Layout& l, juce::Point<int> p)
{
    for (int r = 0; r < 6; ++r)
        if (scaleRow (l, r).contains (p))
            return r;
    return -1;
}

HarmonyPanel::Press HarmonyPanel::pressAt (const Layout& l, juce::Point<int> p)
{
    using Target = Press::Target;
    // Everything outside the card counts as close, so the tests below only see points on the card.
    if (! l.card.contains (p) || l.closeBox.contains (p))
        return { Target::close, -1 };

    // Each switch answers 2 px beyond its edges.
    for (int i = 0; i < 6; ++i)
        if (l.synthSwitch (i).expanded (2).contains (p))
            return { Target::synthSwitch, i };
    for (int i = 0; i < 6; ++i)
        if (l.worldSwitch (i).expanded (2).contains (p))
            return { Target::worldSwitch, i };

    // The 22 px bar answers over a height of 46 px and 8 px past each end, still clear of the
    // world switches above and the scale rows beside it.
    if (grownSlider (l.puritySlider).contains (p))
        return { Target::purity, -1 };

    if (const int r = scaleRowAt (l, p); r >= 0)
        return { Target::scale, r };

    return {};
}

//==============================================================================
HarmonyPanel::HarmonyPanel (juce::AudioProcessorValueTreeState& tree) : PopOverPanel ("HARMONY")
{
    for (int i = 0; i < 6; ++i)
    {
        synthSwitches[i] = std::make_unique<PanelParameter> (tree, synthIds[i], *this);
        worldSwitches[i] = std::make_unique<PanelParameter> (tree, worldIds[i], *this);
    }
    purity = std::make_unique<PanelParameter> (tree, "purity", *this);
    scale = std::make_unique<PanelParameter> (tree, "scale", *this);
    layout = layoutFor (getWidth(), getHeight());
}

HarmonyPanel::~HarmonyPanel()
{
    // Closes a gesture still open if the panel goes away in mid-drag. It has to happen here, while
    // purity still exists and before the base destructor runs, which could no longer reach this
    // class's endDrag().
    endDrag();
}

PopOverPanel::Frame HarmonyPanel::layOut()
{
    layout = layoutFor (getWidth(), getHeight());
    return { layout.card, layout.closeBox };
}

void HarmonyPanel::pointerMoved (juce::Point<int> p)
{
    hoverScale = scaleRowAt (layout, p);
}

void HarmonyPanel::pressed (const juce::MouseEvent& e)
{
    using Target = Press::Target;
    const auto press = pressAt (layout, e.getPosition());
    switch (press.target)
    {
        case Target::synthSwitch: synthSwitches[press.index]->toggle(); break;
        case Target::worldSwitch: worldSwitches[press.index]->toggle(); break;
        case Target::purity:
            dragging = true;
            // The gesture opens before the first value is written, and the slider takes the
            // pressed position at once, without waiting for a drag.
            purity->beginGesture();
            purity->setNormalisedWithinGesture (fractionAlong (layout.puritySlider, e.getPosition().x));
            break;
        case Target::scale: scale->set ((float) press.index); break;
        case Target::close:     // the frame closes the panel before a press gets here
        case Target::nothing: break;
    }
}

void HarmonyPanel::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that began on a switch or a scale row must not move the purity, as no gesture is open
    // then.
    if (dragging)
        purity->setNormalisedWithinGesture (fractionAlong (layout.puritySlider, e.getPosition().x));
}

void HarmonyPanel::endDrag()
{
    // The flag lets this be called again, or with no drag under way, without ending a gesture
    // twice.
    if (dragging)
        purity->endGesture();
    dragging = false;
}

//==============================================================================
void HarmonyPanel::paintContent (juce::Graphics& g)
{
    const auto& card = layout.card;
    const int x0 = card.getX(), y0 = card.getY();

    caption (g, "SYNTH  -  added above every key", { x0 + 40, y0 + 88, 300, 12 }, juce::Justification::centredLeft, 0.5f);
    caption (g, "WORLD  -  added above every key", { x0 + 40, y0 + 170, 300, 12 }, juce::Justification::centredLeft, 0.5f);

    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 6; ++i)
        {
            const bool on = (row == 0 ? synthSwitches : worldSwitches)[i]->isOn();
            const auto box = row == 0 ? layout.synthSwitch (i) : layout.worldSwitch (i);
            g.setColour (whiteByte (on ? 0x33 : 0x0D));
            g.fillRoundedRectangle (box.toFloat(), 10.0f);
            caption (g, switchNames[i], box, juce::Justification::centred, on ? 0.95f : 0.32f);
        }
    }

    const auto s = layout.puritySlider;
    caption (g, "WORLD PURITY  -  take the sound's own harmony out", { s.getX(), s.getY() - 20, 380, 12 },
             juce::Justification::centredLeft, 0.5f);
    slider (g, s, purity->normalised());
    caption (g, "as it is", { s.getX(), s.getBottom() + 4, 100, 12 }, juce::Justification::centredLeft, 0.35f);
    caption (g, "one pitch", { s.getRight() - 100, s.getBottom() + 4, 100, 12 }, juce::Justification::centredRight, 0.35f);

    const auto l = layout.scaleList;
    caption (g, "SCALE", { l.getX(), l.getY() - 20, 120, 12 }, juce::Justification::centredLeft, 0.5f);
    const int current = scale->index();
    for (int r = 0; r < 6; ++r)
    {
        const auto row = scaleRow (layout, r);
        // The current scale outranks the hovered one: 0xFA for the current row, 0xB2 under the
        // pointer, 0x66 otherwise.
        listText (g, scaleNames[r], row, (float) (r == current ? 0xFA : r == hoverScale ? 0xB2 : 0x66) / 255.0f);
        // No colour is set here, so the dot takes whatever the Graphics holds after listText().
        // Its centre lies 8.5 px left of the row and halfway down its 28 px.
        if (r == current)
            g.fillEllipse ((float) row.getX() - 8.5f - 1.5f, (float) row.getY() + 14.0f - 1.5f, 3.0f, 3.0f);
    }

    footNote (g, card, "Each switch adds that note of the scale above every key. The synth and the world each have their own.");
}

} // namespace veldrin
