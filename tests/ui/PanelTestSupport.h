#pragma once

#include "plugin/VeldrinAudioProcessor.h"
#include "support/ParameterHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrin::test
{

/** Records every gesture begin ("+id") and end ("-id") on all parameters of a processor. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        events.push_back ((starting ? "+" : "-") + p->getParameterID().toStdString());
    }

    /** The IDs of the complete gestures in order; a begin without its end right after gives "?id". */
    std::vector<std::string> completeGestures() const { return completeGestures (events); }

    static std::vector<std::string> completeGestures (const std::vector<std::string>& events)
    {
        std::vector<std::string> ids;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto id = events[i].substr (1);
            if (events[i][0] == '+' && i + 1 < events.size() && events[i + 1] == "-" + id)
            {
                ids.push_back (id);
                ++i;
            }
            else
                ids.push_back ("?" + events[i]);
        }
        return ids;
    }

    void clear() { events.clear(); }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

/** Synthetic pointer events for a component. */
struct Pointer
{
    explicit Pointer (juce::Component& c) : target (c) {}

    juce::MouseEvent event (juce::Point<int> p, int clicks = 1, bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, downAt.toFloat(), now, clicks, dragged);
    }

    void move (juce::Point<int> p) { target.mouseMove (event (p)); }
    void press (juce::Point<int> p, int clicks = 1) { downAt = p; target.mouseDown (event (p, clicks)); }
    void drag (juce::Point<int> p) { target.mouseDrag (event (p, 1, true)); }
    void release (juce::Point<int> p) { target.mouseUp (event (p)); }
    void click (juce::Point<int> p) { press (p); release (p); }
    void doubleClick (juce::Point<int> p)
    {
        // The framework's order: down, up, down, up, double-click.
        click (p);
        press (p, 2);
        release (p);
        target.mouseDoubleClick (event (p, 2));
    }

    juce::Component& target;
    juce::Point<int> downAt;
};

/** The component painted headlessly, as an ARGB image of its own size. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

/** Saves a snapshot when VELDRIN_PICTURES names a folder, for looking at. */
inline void keepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELDRIN_PICTURES", {});
    if (folder.isEmpty())
        return;
    juce::File file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A pop-over panel at the window's size over the instrument's parameters, with a pointer for it
    and the number of times it asked to be closed. */
template <class Panel>
struct PanelFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterHost host;
    Panel panel { host.tree };
    Pointer pointer { panel };
    int closes = 0;

    PanelFixture()
    {
        panel.setSize (760, 520);
        panel.onClose = [this] { ++closes; };
    }
};

/** Brightness (the red channel) of one opaque-looking pixel. */
inline int level (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getRed(); }

} // namespace veldrin::test
