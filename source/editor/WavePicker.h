#pragma once

#include "ui/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The four basic waves of the synth side by side under the plate; pressing one chooses it. */
class WavePicker : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit WavePicker (juce::AudioProcessorValueTreeState& parameters);
    ~WavePicker() override;

    /** Brightness; the editor writes it before each repaint. */
    float glow = 0.4f;
    /** A pop-up-menu click (right button, or ctrl held): it never chooses a wave. */
    std::function<void()> onMenu;

    int getSelected() const noexcept { return selected; }
    /** Everything its picture is drawn from now. */
    Look look() const { return Look().with (glow).with (selected).with (hover); }
    int getHover() const noexcept { return hover; }

    /** The wave (0 sine, 1 triangle, 2 saw, 3 square) under x in a picker w pixels wide; may be
        outside 0…3 outside the picker. */
    static int waveAt (int x, int width);
    /** The wave's value at a normalised time t, two cycles across, in −1…1. */
    static float waveValue (int wave, float t);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void choose (int wave);

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    int selected = 1;
    int hover = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavePicker)
};

} // namespace veldrin
