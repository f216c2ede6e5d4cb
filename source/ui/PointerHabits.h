#pragma once

// What players expect of every drawn control's pointer: the menu click, shift for fine
// adjustment, and a value readout that lingers after a change that was not a drag.
#include <juce_gui_basics/juce_gui_basics.h>

namespace veldrin
{

/** The click that opens a control's menu: the right button, or the left one with ctrl held. */
inline bool isMenuClick (const juce::MouseEvent& e) noexcept
{
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

/** With shift held a drag or a wheel nudge moves the value this much more slowly. */
inline constexpr float fineRate = 0.1f;

inline float wheelRate (const juce::ModifierKeys& mods) noexcept
{
    return mods.isShiftDown() ? fineRate : 1.0f;
}

/** A drag that slows to a tenth while shift is held. The value moves from where it was when
    shift last changed by the pointer's travel since (over `span` for the whole range), so
    pressing or letting go of shift mid-drag never makes the value jump. */
class FineDrag
{
public:
    /** `travel` is the pointer's travel at the press, `value` the value it starts from. */
    void start (float travel, float value, bool shift) noexcept
    {
        anchorTravel = travel;
        anchorValue = value;
        fine = shift;
    }

    /** The target for the pointer's travel now; `current` is the value the control last wrote. */
    float target (float travel, float current, float span, bool shift) noexcept
    {
        if (shift != fine)
            start (travel, current, shift);
        const float rate = fine ? fineRate : 1.0f;
        return juce::jlimit (0.0f, 1.0f, anchorValue + (travel - anchorTravel) / span * rate);
    }

private:
    float anchorTravel = 0.0f, anchorValue = 0.0f;
    bool fine = false;
};

/** A value readout shown for a moment after a change made without dragging (a wheel nudge, a
    reset, a learnt controller's move). */
class BriefReadout
{
public:
    static constexpr juce::uint32 showMilliseconds = 1000;

    void show() noexcept { until = juce::Time::getMillisecondCounter() + showMilliseconds; shown = true; }
    void hide() noexcept { shown = false; }
    bool isShowing() const noexcept
    {
        // Signed difference: correct across the counter's wrap.
        return shown && (juce::int32) (until - juce::Time::getMillisecondCounter()) > 0;
    }

private:
    juce::uint32 until = 0;
    bool shown = false;
};

} // namespace veldrin
