#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veldrin
{

/** A short line under the world slot that says why a sound was not taken ("tone.wav: the file is
    cut short"), in a pill of the window's style, for a few seconds or until the next press in the
    window (the window ends it). Screen readers hear it as an announcement and read it as the line's title. It never
    takes a click. */
class NoticeLine : public juce::Component
{
public:
    NoticeLine();

    /** Shows a notice from now on, replacing any other. */
    void show (const juce::String& text, juce::uint32 now);
    /** Takes the notice away. */
    void dismiss();
    /** Takes the notice away once its time is up. */
    void tick (juce::uint32 now);

    bool isShowingNotice() const noexcept { return notice.isNotEmpty(); }
    const juce::String& getNotice() const noexcept { return notice; }
    Look look() const { return Look().with (notice); }

    /** How long a notice stays: long enough to read it (4 s and 60 ms per character, at most 12 s). */
    static juce::uint32 durationFor (const juce::String& text);
    /** Where the line lies for a world slot with these bounds: right under it, reaching left. */
    static juce::Rectangle<int> boundsUnder (juce::Rectangle<int> slot);
    /** The pill around the text, right-aligned in a line of this width. */
    static juce::Rectangle<float> pillFor (const juce::String& text, int width, int height);

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String notice;
    juce::uint32 until = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeLine)
};

} // namespace veldrin
