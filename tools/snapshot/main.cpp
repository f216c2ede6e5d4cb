// Paints the instrument's window headlessly into PNG files, in chosen states, from the real editor
// and processor: the pictures of the README come from here.
//   veldrin-snapshot <output folder> [--scale S] [--ticks N] [--sound FILE] [state ...]
// States: rest, chord, pulse-panel, harmony-panel, keys-panel, browser, sound, refused, taken-out
// (all when none is named).
#include "AudioFileWriting.h"
#include "editor/VeldrinAudioProcessorEditor.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockPerTick = 1200;   // 25 ms of audio for each animation tick

struct Options
{
    juce::File folder;
    float scale = 1.0f;
    int ticks = 30;
    juce::File sound;
    juce::StringArray states;
};

/** One fresh instrument with its window, driven block by block and tick by tick. */
struct Scene
{
    Scene()
    {
        processor.setPlayConfigDetails (0, 2, rate, blockPerTick);
        processor.prepareToPlay (rate, blockPerTick);
        editor = std::make_unique<VeldrinAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->stopTheRhythmsAt (0.0);
    }

    ~Scene() { editor.reset(); }

    /** Renders one block carrying these messages per tick, then steps the animation. */
    void advance (int ticks, const juce::MidiBuffer& first = {})
    {
        juce::AudioBuffer<float> buffer (2, blockPerTick);
        for (int t = 0; t < ticks; ++t)
        {
            juce::MidiBuffer midi = t == 0 ? first : juce::MidiBuffer();
            processor.processBlock (buffer, midi);
            editor->timerCallback();
        }
    }

    void playChord (int ticks)
    {
        juce::MidiBuffer chord;
        for (int note : { 48, 55, 60, 64, 67, 71 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        advance (ticks, chord);
    }

    /** The pointer resting on the LIGHT arc: the arcs brighten and its pill shows. */
    void hoverLightArc()
    {
        const auto plate = editor->getPlate();
        const auto p = juce::Point<float> (plate.getCentreX() + 30.0f, plate.getY() - 20.0f);
        const auto now = juce::Time::getCurrentTime();
        editor->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, editor.get(), editor.get(), now, p, now, 1, false));
    }

    template <typename Panel>
    void showPanel()
    {
        for (int i = 0; i < editor->getNumChildComponents(); ++i)
            if (auto* panel = dynamic_cast<Panel*> (editor->getChildComponent (i)))
                panel->setVisible (true);
    }

    bool write (const juce::File& file, float scale)
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    VeldrinAudioProcessor processor;
    std::unique_ptr<VeldrinAudioProcessorEditor> editor;
};

/** Lets the browser's background thread list its folder. */
void letTheBrowserList()
{
    for (int i = 0; i < 100; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A two-second tone rich in partials, as a sound of the user's would be. */
juce::File writeExampleSound (const juce::File& file, double hz)
{
    juce::AudioBuffer<float> buffer (1, (int) (2.0 * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / rate;
        float v = 0.0f;
        for (int k = 1; k <= 6; ++k)
            v += (float) (std::sin (juce::MathConstants<double>::twoPi * hz * k * t) * 0.3 / k * std::exp (-0.4 * k * t));
        buffer.setSample (0, i, v);
    }
    return veldrin::audiofiles::writeWavFile (file, buffer, rate) ? file : juce::File();
}

/** A home folder with a few sounds for the browser to list, instead of the user's own. */
juce::File exampleHome (const juce::File& root)
{
    root.createDirectory();
    root.getChildFile ("field recordings").createDirectory();
    root.getChildFile ("loops").createDirectory();
    const struct { const char* name; double hz; } sounds[] = {
        { "bowed glass.wav", 220.0 }, { "cello.wav", 130.81 }, { "harbour at night.wav", 155.56 },
        { "kalimba.wav", 392.0 }, { "voice hum.wav", 174.61 },
    };
    for (const auto& sound : sounds)
        writeExampleSound (root.getChildFile (sound.name), sound.hz);
    return root;
}

bool parse (int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--scale" && hasValue)
            o.scale = juce::jlimit (0.25f, 4.0f, (float) std::atof (argv[++i]));
        else if (a == "--ticks" && hasValue)
            o.ticks = juce::jlimit (1, 2000, std::atoi (argv[++i]));
        else if (a == "--sound" && hasValue)
            o.sound = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (a.startsWith ("--"))
            return false;
        else
            o.states.add (a);
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: veldrin-snapshot <output folder> [--scale S] [--ticks N] [--sound FILE] [state ...]\n"
                     "states: rest chord pulse-panel harmony-panel keys-panel browser sound refused taken-out\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    // A folder of its own under the temporary folder, named so the browser's up line reads "sounds".
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("veldrin-snapshot-" + juce::Uuid().toString());
    const auto home = exampleHome (scratch.getChildFile ("sounds"));
    // The browser opens at the home folder: show the example sounds, not whoever runs this.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto sound = options.sound != juce::File() ? options.sound : home.getChildFile ("bowed glass.wav");

    const std::map<juce::String, std::function<void (Scene&)>> states {
        { "rest", [] (Scene& s) { s.advance (40); } },
        { "chord", [&] (Scene& s) { s.playChord (options.ticks); s.hoverLightArc(); s.advance (4); } },
        { "pulse-panel", [&] (Scene& s) { s.playChord (options.ticks); s.showPanel<veldrin::PulsePanel>(); s.advance (1); } },
        { "harmony-panel", [&] (Scene& s) { s.playChord (options.ticks); s.showPanel<veldrin::HarmonyPanel>(); s.advance (1); } },
        { "keys-panel", [&] (Scene& s) { s.playChord (options.ticks); s.showPanel<veldrin::KeysPanel>(); s.advance (1); } },
        { "browser", [] (Scene& s) { s.advance (20); s.editor->toggleBrowser(); letTheBrowserList(); s.advance (2); } },
        { "sound", [&] (Scene& s) { s.processor.loadSoundFile (sound); s.advance (10); s.playChord (options.ticks); } },
        // A file that is not a sound, chosen in the browser: the reason under the world slot.
        { "refused", [&] (Scene& s)
          {
              const auto notSound = scratch.getChildFile ("notes.wav");
              notSound.replaceWithText ("words, not a sound");
              s.advance (20);
              s.editor->toggleBrowser();
              letTheBrowserList();
              s.processor.loadSoundFile (notSound);
              s.advance (2);
          } },
        // A sound just taken out with the slot's cross: the slot offers it back.
        { "taken-out", [&] (Scene& s) { s.processor.loadSoundFile (sound); s.advance (10); s.editor->takeOutSound(); s.advance (2); } },
    };

    auto wanted = options.states;
    if (wanted.isEmpty())
        wanted = { "rest", "chord", "pulse-panel", "harmony-panel", "keys-panel", "browser", "sound", "refused", "taken-out" };

    options.folder.createDirectory();
    bool ok = true;
    for (const auto& name : wanted)
    {
        const auto state = states.find (name);
        if (state == states.end())
        {
            std::cerr << "unknown state: " << name << "\n";
            ok = false;
            continue;
        }
        Scene scene;
        state->second (scene);
        const auto file = options.folder.getChildFile ("veldrin-" + name + ".png");
        const bool written = scene.write (file, options.scale);
        std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
        ok = ok && written;
    }
    scratch.deleteRecursively();
    return ok ? 0 : 1;
}
