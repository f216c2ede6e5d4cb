#pragma once

#include "plugin/KeySplit.h"
#include "ui/PanelParameter.h"
#include "ui/PopOverPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace veldrin
{

/** The pop-over card that cuts the keyboard (A0 to C8) into up to four zones, each played by the
    synth, the world or both, with a blend width across the cuts and three quick starts.
    It keeps no copy of the split: every operation reads it back from the parameters. */
class KeysPanel : public PopOverPanel
{
public:
    explicit KeysPanel (juce::AudioProcessorValueTreeState& tree);
    ~KeysPanel() override;

    //==============================================================================
    // Geometry: plain functions of the panel size, usable without a component.

    struct Layout
    {
        juce::Rectangle<int> card, closeBox, keyboard, presetRow, fadeSlider;
    };
    static Layout layoutFor (int width, int height);

    static constexpr int lowestKey = 21;   // A0, the keyboard's left edge
    static constexpr int highestKey = 108; // C8, the keyboard's right edge

    /** x of key n's left boundary on the drawn keyboard. */
    static float keyX (juce::Rectangle<int> keyboard, float key);
    /** The cut a press at x makes: always within 22 … 107. */
    static int cutAt (juce::Rectangle<int> keyboard, float x);
    /** The pill above zone `zone` (0-based) of a split with these ascending cuts. */
    static juce::Rectangle<int> pillRect (juce::Rectangle<int> keyboard, const std::vector<int>& cuts, int zone);
    /** The first zone whose pill holds the point, or −1. */
    static int pillAt (juce::Rectangle<int> keyboard, const std::vector<int>& cuts, juce::Point<int>);
    /** Index of a cut whose marker is under the point (the first in ascending order, or the last
        when `preferLast`), or −1. */
    static int markerAt (juce::Rectangle<int> keyboard, const std::vector<int>& cuts, juce::Point<int>, bool preferLast);
    /** The quick-start button under the point, or −1. */
    static int presetAt (juce::Rectangle<int> presetRow, juce::Point<int>);
    /** Whether a press here lands on the keyboard's cutting area. */
    static bool onKeyboard (juce::Rectangle<int> keyboard, juce::Point<int>);

    //==============================================================================
    // Split edits: plain functions of a split.

    /** The split with a cut added at `key`, both halves of the cut zone keeping its choice.
        Unchanged when a cut lies within one key of it or three cuts exist already. */
    static KeySplit withCutAdded (const KeySplit&, int key);
    /** The split without cut `index`; the merged zone keeps the left zone's choice. */
    static KeySplit withCutRemoved (const KeySplit&, int index);
    /** Moves cut `index` to `key` and sorts the cuts again, leaving the zone choices in place.
        Returns the cut's new index (the last of equal cuts). */
    static int moveCut (KeySplit&, int index, int key);

    /** The name shown beside a hovered or dragged cut: the first key above it, which the cut
        starts ("F#3" for a cut at 54). */
    static juce::String cutName (int cut);
    /** Where that name is drawn: right of the marker's handle. */
    static juce::Rectangle<int> cutNameBox (juce::Rectangle<int> keyboard, int cut);
    static juce::String fadeText (float fade);
    static juce::String hintText (int cutCount);
    static const char* presetName (int preset);

    //==============================================================================
    // Writes, each parameter as its own complete gesture.

    /** Sets "split1" … "split3" from `cuts` (0 where it is shorter), then "zone1" … "zone4". */
    void write (const std::vector<int>& cuts, const std::vector<int>& zones);
    void write (const KeySplit&);
    /** 0: one zone, both; 1: synth below C4, world above; any other: world below, synth above. */
    void applyPreset (int preset);
    void addCut (int key);
    void removeCut (int index);

    //==============================================================================
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Pointer state, for tests and painting. */
    int draggedCut() const { return dragCut; }
    bool isDraggingFade() const { return draggingFade; }

private:
    Frame layOut() override;
    void pressed (const juce::MouseEvent&) override;
    void pointerMoved (juce::Point<int>) override;
    /** Ends a fade or cut drag; a running fade gesture is closed. */
    void endDrag() override;
    void paintContent (juce::Graphics&) override;
    void paintZones (juce::Graphics&, const KeySplit&) const;
    void paintKeys (juce::Graphics&) const;
    void paintFade (juce::Graphics&, const KeySplit&, float fadeValue) const;
    void paintCuts (juce::Graphics&, const KeySplit&) const;
    void paintQuickStarts (juce::Graphics&) const;

    KeySplit split() const;
    void setFadeFrom (int x);

    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<PanelParameter> splits[3], zones[4], fade;

    Layout layout;
    bool draggingFade = false;
    int dragCut = -1;
    int hoverZone = -1, hoverCut = -1, hoverPreset = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysPanel)
};

} // namespace veldrin
