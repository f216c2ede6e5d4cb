#pragma once

#include "ui/Look.h"
#include "ui/PointerHabits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The seesaw between the synth (a disc on the left) and the world (a ring on the right), playing
    "tilt": drag right (or up, at six tenths of the rate) to lean towards the world. */
class TiltGlyph : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit TiltGlyph (juce::AudioProcessorValueTreeState& parameters);
    ~TiltGlyph() override;

    float glow = 0.4f;
    std::function<void()> onMenu;

    /** The caption while lit: "TILT" when |tilt| × 9 rounds to 0, else the louder side and by how
        much ("SYNTH +3 dB", "WORLD +9 dB"). */
    static juce::String captionFor (float tilt);
    /** A drag's travel: right, or up at six tenths of the rate; `travelSpan` covers the range. */
    static float travelOf (float dx, float dy) noexcept { return dx - 0.6f * dy; }
    static constexpr float travelSpan = 60.0f;

    /** Shows the caption for a moment (after a wheel nudge, a reset or a learnt controller's move). */
    void showValueBriefly();
    /** The caption is drawn: while lit, and for a moment after a change made without dragging. */
    bool showsCaption() const;
    /** Everything its picture is drawn from now. */
    Look look() const;

    juce::RangedAudioParameter& getParameter() const noexcept { return *param; }
    bool isDragging() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float tilt() const;
    void setNormalised (float value);

    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool dragging = false;
    float startValue = 0.5f, smoothValue = 0.5f;
    FineDrag fineDrag;
    BriefReadout brief;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TiltGlyph)
};

} // namespace veldrin
