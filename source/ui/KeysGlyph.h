#pragma once

#include "plugin/KeySplit.h"
#include "ui/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace veldrin
{

/** A miniature of the 88 keys showing where the keyboard is cut into zones and who plays each;
    clicking it opens the keys panel. It reads the split parameters afresh on every paint. */
class KeysGlyph : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit KeysGlyph (juce::AudioProcessorValueTreeState& parameters);
    ~KeysGlyph() override;

    std::function<void()> onClick;
    /** A pop-up-menu click (right button, or ctrl held): it never opens the panel. */
    std::function<void()> onMenu;
    float glow = 0.4f;

    /** One zone of the miniature: notes lo (included) to hi, and who plays it (0 Both, 1 Synth,
        2 World). */
    struct Zone
    {
        int lo = 21, hi = 109, mode = 0;
        bool operator== (const Zone& o) const { return lo == o.lo && hi == o.hi && mode == o.mode; }
    };

    /** The zones of a split: the first from note 21, the last up to 109. */
    static std::vector<Zone> zonesOf (const KeySplit& split);
    /** x of a MIDI note in a miniature w pixels wide. */
    static float keyX (int note, float width);
    /** x of the centre of a zone's symbol: the last zone is centred as if it ended at note 108. */
    static float symbolX (const Zone& zone, float width);
    /** The zones in words, as a screen reader says them ("C4 to C5: synth" …). */
    static juce::String describe (const KeySplit& split);

    /** Everything its picture is drawn from now. */
    Look look() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    /** The press being released was a menu click. */
    bool menuPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysGlyph)
};

} // namespace veldrin
