#pragma once

#include "ui/PanelParameter.h"
#include "ui/PopOverPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace veldrin
{

/** The pop-over card that sets up the pulse: amount, pulse harmony with its six interval switches,
    scale, rhythm (two pages of sixteen turning pictures), by-note rhythms per pitch zone, rate and
    style. Paints every control itself; every value shown is read from the parameters at paint time. */
class PulsePanel : public PopOverPanel
{
public:
    explicit PulsePanel (juce::AudioProcessorValueTreeState& tree);
    ~PulsePanel() override;

    /** Phase in radians of the turning rhythm pictures; the editor sets it before each repaint. */
    float clock = 0.0f;

    //==============================================================================
    // Geometry and hit tests: plain functions of the panel size.

    struct Layout
    {
        juce::Rectangle<int> card, closeBox, amountSlider, harmonySlider, scaleGrid,
                             rhythmGrid, zoneRow, rateRow, styleRow;
    };
    static Layout layoutFor (int width, int height);

    struct Press
    {
        enum class Target { nothing, close, amount, harmony, harmonySwitch, scale, pageTab,
                            byNote, zone, rhythm, rate, style };
        Target target = Target::nothing;
        int index = -1; // switch, scale, page, zone, grid cell (not rhythm), rate or style
    };
    /** What a press at p reaches, testing the regions in order; zone cells answer only in by-note mode. */
    static Press pressAt (const Layout&, juce::Point<int> p, bool byNote);

    /** Scale cell (0…5, index of the scale) under the point, or −1. */
    static int scaleCellAt (const Layout&, juce::Point<int> p);
    /** Rhythm grid cell (0…15) under the point, or −1. */
    static int rhythmCellAt (const Layout&, juce::Point<int> p);
    static juce::Rectangle<int> pageTab (const Layout&, int page);

    /** The six pulse-harmony switches (2nd, 3rd, 5th, 6th, 7th, octave) for a harmony slider
        position: octave first, then fifth, third, sixth, then second and seventh together. */
    static std::array<bool, 6> harmonySwitchesFor (float v);

    /** The rhythm the grid highlights, or −1: the pattern, the selected zone's rhythm, or with
        every zone selected their common rhythm when all eight agree. */
    static int currentRhythm (bool byNote, int zone, int pattern, const std::array<int, 8>& zoneRhythms);

    static const char* const zoneLabels[9];

    //==============================================================================
    /** Moves a slider to x along its track (clamped to 0…1) within the running gesture; the
        harmony slider also sets the six switches, each as a complete gesture. */
    void setSlider (juce::RangedAudioParameter* param, juce::ParameterAttachment& attachment,
                    juce::Rectangle<int> track, int x);

    void mouseDrag (const juce::MouseEvent&) override;

    /** View state: the rhythm page shown (0 drifting, 1 grooves) and the zone edited in by-note
        mode (0 all, 1…8 C, D, E, F, G, A, B and the sharps). */
    int shownPage() const { return page; }
    int selectedZone() const { return zone; }
    int currentRhythm() const;

private:
    Frame layOut() override;
    void pressed (const juce::MouseEvent&) override;
    void pointerMoved (juce::Point<int>) override;
    void endDrag() override;
    void paintContent (juce::Graphics&) override;
    void paintSliders (juce::Graphics&) const;
    void paintScales (juce::Graphics&) const;
    void paintRhythms (juce::Graphics&) const;
    void paintZones (juce::Graphics&) const;
    void paintRateAndStyle (juce::Graphics&) const;

    void pressRhythm (int cell);

    std::unique_ptr<PanelParameter> byNote, pulse, harmony, scale, pattern, rate, mode;
    std::unique_ptr<PanelParameter> zoneRhythms[8], harmonySwitches[6];

    Layout layout;
    int page = 0;
    int zone = 0;
    juce::Point<int> pointer { -100, -100 };
    int dragTarget = 0; // 0 none, 1 amount, 2 harmony
    int hoverScale = -1;
    int hoverRhythm = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsePanel)
};

} // namespace veldrin
