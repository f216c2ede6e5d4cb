/*
 * Lets tests drive a control with made-up mouse events and see the outcome from two sides: the
 * host notifications its parameters send, and the pixels it paints. A test builds a parameter
 * tree, puts a control on it, attaches a gesture counter and then sends strokes through a pointer
 * that calls the control's mouse handlers directly, with no window. Rendering and sampling share a
 * scale that has to match between the two calls.
 */
#pragma once

#include "plugin/VeldrinAudioProcessor.h"
#include "support/ParameterHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>

namespace veldrin::test
{

/** The instrument's real parameter tree on a processor that does nothing else. */
using ParameterTree = ParameterHost;


/** Counts gesture begins and ends and value changes per parameter ID. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens to each parameter of the tree and keeps a reference to it, so the counter must be
    // destroyed before the tree; the destructor walks the same list to unregister.
    explicit GestureCounter (ParameterTree& t) : tree (t)
    {
        for (auto* p : tree.getParameters())
            p->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* p : tree.getParameters())
            p->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[idOf (index)]; }
    // Depth rises on a begin and falls on an end, per parameter, and maxDepth keeps the highest
    // seen on any one of them. Two begins on one parameter before an end give 2; gestures open on
    // two different parameters still give 1.
    void parameterGestureChanged (int index, bool starting) override
    {
        ++(starting ? begins : ends)[idOf (index)];
        depth[idOf (index)] += starting ? 1 : -1;
        maxDepth = std::max (maxDepth, depth[idOf (index)]);
    }

    int totalBegins() const { int n = 0; for (auto& [id, c] : begins) n += c; return n; }
    int totalEnds() const { int n = 0; for (auto& [id, c] : ends) n += c; return n; }
    // Also forgets open gestures: one begun before the reset would bring its depth to -1 when it
    // ends, so call this between gestures.
    void reset() { begins.clear(); ends.clear(); changes.clear(); depth.clear(); maxDepth = 0; }

    std::map<juce::String, int> begins, ends, changes, depth;
    int maxDepth = 0;

private:
    // Listeners are told an index, while tests ask by ID. A parameter without an ID is counted
    // under the empty string.
    juce::String idOf (int index)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameters()[index]);
        return p != nullptr ? p->getParameterID() : juce::String();
    }
    ParameterTree& tree;
};

/** Synthetic mouse events on one component, as the framework would deliver them. */
struct Pointer
{
    explicit Pointer (juce::Component& c,
                      juce::ModifierKeys m = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                      int numberOfClicks = 1)
        : target (c), mods (m), clicks (numberOfClicks) {}

    juce::Component& target;
    juce::ModifierKeys mods;
    int clicks = 1;
    juce::Point<float> down;

    // Positions are relative to the target, which is both the receiving and the originating
    // component. The press point comes from `down`, so before any press it reads (0, 0). Both
    // times are the present, so no holding time is reported.
    juce::MouseEvent event (juce::Point<float> at, bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &target, &target, now, down, now, clicks, dragged };
    }

    // `down` is stored first because event() reads it.
    void press (juce::Point<float> at) { down = at; target.mouseDown (event (at)); }
    void drag (juce::Point<float> at) { target.mouseDrag (event (at, true)); }
    // The dragged flag compares end points, so a stroke that returns exactly to its start is
    // released as not dragged.
    void release (juce::Point<float> at) { target.mouseUp (event (at, at != down)); }
    void click (juce::Point<float> at) { press (at); release (at); }

    /** Press, then a drag to each point in turn, then release at the last. */
    void stroke (juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        press (from);
        auto last = from;
        for (auto p : path)
            drag (last = p);
        release (last);
    }
};

inline juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
inline juce::ModifierKeys ctrlLeft() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier); }
inline juce::ModifierKeys shiftLeft() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier); }

/** The component painted at a scale on the editor's background colour. */
inline juce::Image render (juce::Component& c, float scale = 4.0f)
{
    // A 136 × 74 glyph at scale 4 gives 544 × 296 pixels.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF0B0B0B));
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

/** Brightness (0…255) of the rendered pixel under a point in component coordinates. */
inline int brightnessAt (const juce::Image& image, float x, float y, float scale = 4.0f)
{
    // One channel is enough for greys, where the three are equal. The scale must be the one given
    // to render: at 4, the point (50, 30) reads pixel (200, 120).
    return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)).getGreen();
}

/** The folder pictures of the controls go to, beside the test binary. */
inline juce::File pictureFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("control-pictures");
    folder.createDirectory();
    return folder;
}

inline void savePicture (const juce::Image& image, const juce::String& name)
{
    auto file = pictureFolder().getChildFile (name + ".png");
    // A FileOutputStream opened on an existing file writes at its end, so without this the new
    // picture would follow the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace veldrin::test
