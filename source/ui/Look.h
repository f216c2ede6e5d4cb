#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstring>

namespace veldrin
{

/** What a picture is drawn from besides its size: a few numbers and texts, compared whole. The
    window keeps the look each control was last painted from and repaints the control only when
    its look changes, instead of repainting everything on every animation tick. */
class Look
{
public:
    static constexpr int maxValues = 32, maxTexts = 6;

    Look& with (float v) noexcept
    {
        jassert (numValues < maxValues);
        if (numValues < maxValues)
            values[(size_t) numValues++] = v;
        return *this;
    }
    Look& with (int v) noexcept { return with ((float) v); }
    Look& with (bool v) noexcept { return with (v ? 1.0f : 0.0f); }
    Look& with (const juce::String& text)
    {
        jassert (numTexts < maxTexts);
        if (numTexts < maxTexts)
            texts[(size_t) numTexts++] = text;
        return *this;
    }

    /** Bit for bit: any change of a value, however small, is a change of the picture. */
    bool operator== (const Look& other) const noexcept
    {
        if (numValues != other.numValues || numTexts != other.numTexts
            || std::memcmp (values.data(), other.values.data(), sizeof (float) * (size_t) numValues) != 0)
            return false;
        for (int t = 0; t < numTexts; ++t)
            if (texts[(size_t) t] != other.texts[(size_t) t])
                return false;
        return true;
    }
    bool operator!= (const Look& other) const noexcept { return ! operator== (other); }

private:
    std::array<float, maxValues> values {};
    std::array<juce::String, maxTexts> texts;
    int numValues = 0, numTexts = 0;
};

/** The look a component was last asked to show, and the repaint when it changes. */
class LookWatch
{
public:
    /** Repaints the component (only if visible, as repaint() does) when its look differs from the
        one seen last; returns whether it did. */
    bool repaintIfChanged (juce::Component& component, const Look& now)
    {
        if (seen && now == last)
            return false;
        last = now;
        seen = true;
        component.repaint();
        return true;
    }

    /** The component is being repainted whole anyway: remember its look without asking again. */
    void note (const Look& now) { last = now; seen = true; }

private:
    Look last;
    bool seen = false;
};

} // namespace veldrin
