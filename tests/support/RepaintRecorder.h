#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace veldrin::test
{

/** Collects what a component and its children ask to have repainted, as a window's peer would, for
    a component painted without a window: installed as the component's cached image, which is
    told of every repaint of the component and its children, and never used for painting when the
    component is painted directly with paintEntireComponent. The component must be visible. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on the component, which owns it from then on. */
    static RepaintRecorder& installOn (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder (c);
        c.setCachedComponentImage (recorder);
        recorder->region.clear();
        return *recorder;
    }

    /** What was asked for since the last take, and an empty list from then on. */
    juce::RectangleList<int> take()
    {
        auto taken = region;
        region.clear();
        return taken;
    }

    bool invalidateAll() override
    {
        region.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area.getIntersection (component.getLocalBounds()));
        return true;
    }
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    juce::Component& component;
    juce::RectangleList<int> region;
};

/** Paints only the region of a component that asked for it, over what an image holds already:
    what a window's peer does with the repaints of one frame. */
inline void paintRegion (juce::Component& component, juce::Image& image, float scale, const juce::RectangleList<int>& region)
{
    if (region.isEmpty())
        return;
    // As a window does: each rectangle grown to whole device pixels, the clip set in those.
    juce::RectangleList<int> devicePixels;
    for (const auto& r : region)
        devicePixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
    juce::Graphics g (image);
    g.reduceClipRegion (devicePixels);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
}

} // namespace veldrin::test
