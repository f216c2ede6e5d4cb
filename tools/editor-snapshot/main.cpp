// Paints the editor window headlessly into PNG files: at rest, and with a chord sounding.
//   veldrin-editor-snapshot <output folder> [scale]
#include "editor/VeldrinAudioProcessorEditor.h"
#include "family/ScalingEditor.h"

#include <iostream>

namespace
{
/** Renders one block carrying these messages, then steps the animation; about 25 ms of audio per tick. */
void advance (VeldrinAudioProcessor& processor, VeldrinAudioProcessorEditor& editor, int ticks, const juce::MidiBuffer& first = {})
{
    juce::AudioBuffer<float> buffer (2, 1200);   // 25 ms at 48 kHz
    for (int t = 0; t < ticks; ++t)
    {
        juce::MidiBuffer midi = t == 0 ? first : juce::MidiBuffer();
        processor.processBlock (buffer, midi);
        editor.timerCallback();
    }
}

bool write (juce::Component& window, const juce::File& file, float scale)
{
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, scale);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::MouseEvent pointerAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: veldrin-editor-snapshot <output folder> [scale]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    const float scale = argc > 2 ? (float) std::atof (argv[2]) : 1.0f;

    VeldrinAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 1200);
    processor.prepareToPlay (48000.0, 1200);
    VeldrinAudioProcessorEditor editor (processor);
    editor.stopTimer();

    advance (processor, editor, 40);
    bool ok = write (editor, folder.getChildFile ("editor-rest.png"), scale);

    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64, 67, 71 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    advance (processor, editor, 14, chord);
    // The pointer rests on the LIGHT arc, outside the plate: arcs brighten and the pill shows.
    const auto plate = editor.getPlate();
    editor.mouseMove (pointerAt (editor, { plate.getCentreX() + 30.0f, plate.getY() - 20.0f }));
    advance (processor, editor, 16);
    ok = write (editor, folder.getChildFile ("editor-chord.png"), scale) && ok;

    // Each pop-over panel open over the sounding chord, then the world browser beside the window.
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        auto* child = editor.getChildComponent (i);
        const char* name = dynamic_cast<veldrin::PulsePanel*> (child) != nullptr     ? "editor-pulse-panel.png"
                           : dynamic_cast<veldrin::HarmonyPanel*> (child) != nullptr ? "editor-harmony-panel.png"
                           : dynamic_cast<veldrin::KeysPanel*> (child) != nullptr    ? "editor-keys-panel.png"
                                                                                     : nullptr;
        if (name == nullptr)
            continue;
        child->setVisible (true);
        ok = write (editor, folder.getChildFile (name), scale) && ok;
        child->setVisible (false);
    }
    editor.toggleBrowser();
    for (int i = 0; i < 200; ++i)   // let the browser list the home folder
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ok = write (editor, folder.getChildFile ("editor-browser.png"), scale) && ok;

    std::cout << (ok ? "wrote " : "failed to write ") << folder.getFullPathName() << "/editor-*.png\n";
    return ok ? 0 : 1;
}
