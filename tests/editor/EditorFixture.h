#pragma once

#include "editor/VeldrinAudioProcessorEditor.h"

#include <memory>

namespace veldrin::test
{

/** A prepared processor with an editor on it (no window, no frame), and synthetic pointer events. */
struct EditorFixture
{
    EditorFixture()
    {
        processor = std::make_unique<VeldrinAudioProcessor>();
        processor->setPlayConfigDetails (0, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        editor = std::make_unique<VeldrinAudioProcessorEditor> (*processor);
        editor->stopTimer();   // tests step the animation themselves
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
    }

    /** Renders one block with these MIDI messages at its start. */
    void play (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        juce::AudioBuffer<float> buffer (2, 512);
        processor->processBlock (buffer, midi);
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }
    float normalised (const char* id) { return param (id).getValue(); }
    void setNormalised (const char* id, float v) { param (id).setValueNotifyingHost (v); }

    /** A pointer event at p (editor coordinates); every call is a distinct moment. */
    juce::MouseEvent pointer (juce::Point<float> p, int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto time = juce::Time (1000000 + 1000 * ++moments);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 editor.get(), editor.get(), time, p, time, clicks, false);
    }

    /** The point at `degrees` (0 up, clockwise) and `beyondRim` px outside the plate's edge. */
    juce::Point<float> rimPoint (float degrees, float beyondRim) const
    {
        const auto plate = editor->getPlate();
        const float r = plate.getWidth() * 0.5f + beyondRim;
        const float a = juce::degreesToRadians (degrees);
        return { plate.getCentreX() + r * std::sin (a), plate.getCentreY() - r * std::cos (a) };
    }

    /** The degrees at which an arc shows value t. */
    static float arcDegrees (int k, float t)
    {
        const float starts[] = { -144, -84, -24, 36, 96 };
        return starts[k] + 48.0f * t;
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    std::unique_ptr<VeldrinAudioProcessor> processor;
    std::unique_ptr<VeldrinAudioProcessorEditor> editor;
    int moments = 0;
};

/** Brightest channel value over a rectangle of an image. */
inline int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            best = juce::jmax (best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
        }
    return best;
}

} // namespace veldrin::test
