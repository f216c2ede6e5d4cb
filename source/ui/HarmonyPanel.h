#pragma once

#include "ui/PanelParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veldrin
{

/** The pop-over card for the scale notes added above every key (one row of six switches for the
    synth, one for the world), the world's purity, and the scale, which it shares with the pulse. */
class HarmonyPanel : public juce::Component
{
public:
    explicit HarmonyPanel (juce::AudioProcessorValueTreeState& tree);
    ~HarmonyPanel() override;

    /** Called on Escape, on the close cross and on any press outside the card. */
    std::function<void()> onClose;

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
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

    bool isDraggingPurity() const { return dragging; }

private:
    /** Ends the running purity gesture, if any, so a host never sees one left open. */
    void endPurityDrag();

    std::unique_ptr<PanelParameter> synthSwitches[6], worldSwitches[6], purity, scale;

    Layout layout;
    bool hoverClose = false;
    bool dragging = false;
    int hoverScale = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonyPanel)
};

} // namespace veldrin
