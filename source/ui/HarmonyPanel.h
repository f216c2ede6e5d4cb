#pragma once

#include "ui/PanelParameter.h"
#include "ui/PopOverPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace veldrin
{

/** The pop-over card for the scale notes added above every key (one row of six switches for the
    synth, one for the world), the world's purity, and the scale, which it shares with the pulse. */
class HarmonyPanel : public PopOverPanel
{
public:
    explicit HarmonyPanel (juce::AudioProcessorValueTreeState& tree);
    ~HarmonyPanel() override;

    //==============================================================================
    // Geometry: plain functions of the panel size.

    struct Layout
    {
        juce::Rectangle<int> card, closeBox, puritySlider, scaleList;
        juce::Rectangle<int> synthSwitch (int i) const;
        juce::Rectangle<int> worldSwitch (int i) const;
    };
    static Layout layoutFor (int width, int height);

    struct Press
    {
        enum class Target { nothing, close, synthSwitch, worldSwitch, purity, scale };
        Target target = Target::nothing;
        int index = -1;
    };
    /** What a press at p reaches; the first matching region wins. */
    static Press pressAt (const Layout&, juce::Point<int> p);
    /** The scale row under the point, or −1. */
    static int scaleRowAt (const Layout&, juce::Point<int> p);

    static const char* const switchNames[6];
    static const char* const scaleNames[6];

    //==============================================================================
    void mouseDrag (const juce::MouseEvent&) override;

    bool isDraggingPurity() const { return dragging; }

private:
    Frame layOut() override;
    void pressed (const juce::MouseEvent&) override;
    void pointerMoved (juce::Point<int>) override;
    void endDrag() override;
    void paintContent (juce::Graphics&) override;

    std::unique_ptr<PanelParameter> synthSwitches[6], worldSwitches[6], purity, scale;

    Layout layout;
    bool dragging = false;
    int hoverScale = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonyPanel)
};

} // namespace veldrin
