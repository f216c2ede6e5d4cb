/*
 * Shows one short notice at a time in a right-aligned pill and tells screen readers about it. show
 * stores the text and its end time, tick compares that time with the caller's clock, and dismiss
 * clears both text and visibility. The text being empty is what marks the line as idle, so paint
 * and tick check it first. The times given to show and tick must come from the same millisecond
 * counter.
 */
#include "editor/NoticeLine.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "family/TextFit.h"

namespace veldrin
{

namespace
{
juce::Font noticeFont() { return family::font (10.0f, 0.05f); }
constexpr float textPadding = 9.0f;
} // namespace

NoticeLine::NoticeLine()
{
    setInterceptsMouseClicks (false, false);
    setTitle ("Sound notice");
}

// 100 characters give 10000 ms; from 134 characters on the 12 s limit applies.
juce::uint32 NoticeLine::durationFor (const juce::String& text)
{
    return (juce::uint32) juce::jmin (12000, 4000 + 60 * text.length());
}

juce::Rectangle<int> NoticeLine::boundsUnder (juce::Rectangle<int> slot)
{
    return { slot.getRight() - 600, slot.getBottom() + 2, 600, 18 };
}

juce::Rectangle<float> NoticeLine::pillFor (const juce::String& text, int width, int height)
{
    const float textWidth = juce::jmin (noticeFont().getStringWidthFloat (text), (float) width - 2.0f * textPadding - 2.0f);
    const float pillWidth = juce::jmax (0.0f, textWidth + 2.0f * textPadding);
    return { (float) width - 1.0f - pillWidth, 1.0f, pillWidth, (float) height - 2.0f };
}

void NoticeLine::show (const juce::String& text, juce::uint32 now)
{
    // Text of spaces only becomes empty here and hides the line.
    notice = text.trim();
    until = now + durationFor (notice);
    setVisible (notice.isNotEmpty());
    repaint();
    if (notice.isNotEmpty())
    {
        // The title is the notice itself, so it has to be stored before this event goes out.
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
        juce::AccessibilityHandler::postAnnouncement (notice, juce::AccessibilityHandler::AnnouncementPriority::high);
    }
}

void NoticeLine::dismiss()
{
    if (notice.isEmpty())
        return;
    notice = {};
    setVisible (false);
}

void NoticeLine::tick (juce::uint32 now)
{
    // Signed difference: correct across the counter's wrap.
    if (notice.isNotEmpty() && (juce::int32) (now - until) >= 0)
        dismiss();
}

void NoticeLine::paint (juce::Graphics& g)
{
    if (notice.isEmpty())
        return;
    const auto pill = pillFor (notice, getWidth(), getHeight());
    g.setColour (juce::Colour (0xEB0B0B0B));
    g.fillRoundedRectangle (pill, 8.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (pill, 8.0f, 0.8f);
    const auto font = noticeFont();
    const auto textArea = pill.reduced (textPadding, 0.0f);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xF2));
    // The extra pixel in width keeps text that just fits from being shortened by rounding.
    family::drawText (g, family::elided (notice, font, textArea.getWidth() + 1.0f), textArea.expanded (1.0f, 0.0f), juce::Justification::centred, false);
}

std::unique_ptr<juce::AccessibilityHandler> NoticeLine::createAccessibilityHandler()
{
    // The notice itself is what a screen reader reads.
    class Handler : public juce::AccessibilityHandler
    {
    public:
        // Holds a reference to the line, so getTitle reads the current notice.
        explicit Handler (NoticeLine& l) : juce::AccessibilityHandler (l, juce::AccessibilityRole::staticText), line (l) {}
        juce::String getTitle() const override { return line.getNotice(); }
        juce::String getDescription() const override { return "Sound notice"; }

    private:
        NoticeLine& line;
    };
    return std::make_unique<Handler> (*this);
}

} // namespace veldrin
