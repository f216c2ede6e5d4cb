#pragma once

#include "ui/Look.h"
#include "ui/PointerHabits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** One of the small white drawings around the plate that plays a sound control: drag up for the
    main value, sideways for the second where there is one, click to open a panel or step the
    layer, double-click to reset, wheel to nudge, right-click or ctrl-click for the learn menu. */
class Glyph : public juce::Component,
              public juce::SettableTooltipClient
{
public:
    enum class Kind { World, Space, Level, Pulse, Layer, Tune, Harmony };

    Glyph (juce::AudioProcessorValueTreeState& parameters, Kind kind);
    ~Glyph() override;

    /** Brightness when idle; the editor writes it before each repaint. */
    float glow = 0.4f;
    /** A click without drag on the Pulse and Harmony glyphs. */
    std::function<void()> onClick;
    /** A pop-up-menu click (right button, or ctrl held). */
    std::function<void()> onMenu;

    /** Pulse feedback, written by the editor when a pulse sounds; flash decays on every paint. */
    float flash = 0.0f;
    static constexpr float flashOver = 1.0f / 512.0f;
    float flashScale = 0.6f;
    int step = 0;

    Kind getKind() const noexcept { return kind; }
    const char* getLabel() const noexcept { return label; }
    juce::RangedAudioParameter& getMainParameter() const noexcept { return *mainParam; }
    juce::RangedAudioParameter* getSecondParameter() const noexcept { return secondParam; }
    /** The text shown instead of the label while dragging; empty otherwise. */
    const juce::String& getReadout() const noexcept { return readout; }
    bool isDragging() const noexcept { return dragging; }

    /** The readout for given normalised values: Level in dB with one decimal, the rest whole
        percent; two lines with their prefixes for the glyphs with a second value. The Layer
        glyph reads its amount, which is the second value. */
    static juce::String readoutFor (Kind, const juce::RangedAudioParameter& main, float mainValue, float secondValue);
    /** Where the label goes: a 14-px strip at the bottom, 26 px for a two-line readout, never
        taller than the glyph. */
    static juce::Rectangle<int> labelStrip (int width, int height, bool twoLines);
    /** The text in the label strip when not dragging ("NO LAYER", "TINE" … for the Layer glyph). */
    juce::String idleLabel() const;
    /** What the glyph says about its current values, as the readout would while dragging. */
    juce::String valueText() const;
    /** The text in the label strip now: the readout while dragging and for a moment after a
        change made without dragging, else the idle label. */
    juce::String shownText() const;
    /** Shows the value readout for a moment (after a wheel nudge, a reset or a learnt
        controller's move). */
    void showValueBriefly();
    /** Everything its picture is drawn from now. */
    Look look() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool hasSecond() const noexcept { return secondParam != nullptr; }
    bool lit() const;
    int layerIndex() const;
    void click (bool backwards);
    void stepLayer (bool backwards);
    void nudge (juce::ParameterAttachment&, juce::RangedAudioParameter&, float delta);
    void resetToDefault (juce::ParameterAttachment&, juce::RangedAudioParameter&);
    void endGestures();

    Kind kind;
    const char* label;
    juce::RangedAudioParameter* mainParam = nullptr;
    juce::RangedAudioParameter* secondParam = nullptr;
    std::unique_ptr<juce::ParameterAttachment> mainAttachment;
    std::unique_ptr<juce::ParameterAttachment> secondAttachment;
    bool dragging = false;
    bool moved = false;
    float startMain = 0.0f, startSecond = 0.0f, smoothMain = 0.0f, smoothSecond = 0.0f;
    juce::String readout;
    FineDrag mainDrag, secondDrag;
    BriefReadout brief;
    /** The layer a click stepped away from, so the double-click it belonged to can put it back. */
    int layerBeforeClick = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Glyph)
};

} // namespace veldrin
