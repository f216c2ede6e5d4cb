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

    /** The card for a text, below and to the right of the pointer (to its left and above it where
        the parent's edge is near), kept inside the parent. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    static juce::TextLayout layoutFor (const juce::String& text);
};

} // namespace veldrin
