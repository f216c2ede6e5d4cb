#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace veldrin
{

/** The window's help texts in its own style: a dark card with white text in the family font,
    wrapped to a readable width beside the pointer. The tooltip window is a child of the editor,
    so it scales with the window like everything else. */
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    /** How long the pointer rests on a control before its help shows. */
    static constexpr int delayMilliseconds = 700;
    static constexpr float textHeight = 11.0f, maxTextWidth = 280.0f, padding = 9.0f;
    /** Card and outline. */
    static constexpr juce::uint32 cardColour = 0xF21A1A1A, outlineColour = 0x33FFFFFF;

    /** Space left between a card and what it keeps clear of. */
    static constexpr int clearance = 4;

    /** What the card about to be shown must not cover, in the parent's coordinates: the control
        the pointer rests on with its value readout (empty: nothing). Set by the help card window
        just before it asks for the card's bounds. */
    juce::Rectangle<int> keepClear;
    /** Device pixels per design pixel of the window the card shows in: its text grows to stay
        readable at a small scale. Set by the help card window. */
    float deviceScale = 1.0f;

    /** The card for a text, placed by `placeCard` with `keepClear`. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea) override;

    /** Where a card of this size goes: below and to the right of the pointer (to its left and
        above it where the area's edge is near), kept inside the area; where that would cover
        `keepClear`, below it, above it, right or left of it instead, whichever first fits inside
        the area clear of it (else the place that covers it least). */
    static juce::Rectangle<int> placeCard (juce::Point<int> size, juce::Point<int> pointer,
                                           juce::Rectangle<int> keepClear, juce::Rectangle<int> area);
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    static juce::TextLayout layoutFor (const juce::String& text, float deviceScale = 1.0f);
};

} // namespace veldrin
