// One editor frame (the 25 ms tick followed by a paint of what it asked to repaint, into an image,
// as the window's peer would), with eight sounding voices and twelve live rings, at scale 1 and 2;
// tick and paint also apart, and a paint of the whole window (opening, resizing, hovering the rim).
// And opening the editor: construction to its first paint.
#include "RepaintRecorder.h"
#include "sand/SandPainter.h"
#include "editor/VeldrinAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void needGui()
{
    static juce::ScopedJuceInitialiser_GUI gui;
}

/** A playing instrument with its editor: eight held keys, and one key struck again every
    eight ticks so that twelve rings stay alive (a ring lives 2.6 s, 104 ticks). */
struct EditorScene
{
    EditorScene()
    {
        needGui();
        processor.setPlayConfigDetails (0, 2, 48000.0, 1200);
        processor.prepareToPlay (48000.0, 1200);
        set ("release", 0.1f);   // struck-again keys leave no long tails behind
        set ("pulse", 0.0f);     // no rhythm re-striking the held keys
        for (auto* zone : { "zone1", "zone2", "zone3", "zone4" })
            set (zone, 1.0f);    // the synth alone: one voice per key
        editor = std::make_unique<VeldrinAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->setVisible (true);   // as on screen: repaints are asked for only by visible components
        recorder = &veldrin::test::RepaintRecorder::installOn (*editor);
        juce::MidiBuffer chord;
        for (int k : keys)
            chord.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);
        render (chord);
        for (int t = 0; t < 120; ++t)
            advance();
    }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void render (juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

    /** The audio of one tick (25 ms), with a key struck again every eighth tick. */
    void play()
    {
        juce::MidiBuffer midi;
        if (++ticks % 8 == 0)
        {
            const int k = keys[(size_t) (ticks / 8) % keys.size()];
            midi.addEvent (juce::MidiMessage::noteOff (1, k), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 1);
        }
        render (midi);
    }

    void advance()
    {
        play();
        editor->timerCallback();
    }

    /** What the last tick asked to repaint, painted over the image. */
    void paintFrame (juce::Image& image, float scale)
    {
        veldrin::test::paintRegion (*editor, image, scale, recorder->take());
    }

    void paint (juce::Image& image, float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
    }

    void report (benchmark::State& state) const
    {
        state.counters["vibrations"] = (double) countVibrations();
        state.counters["rings"] = (double) editor->getSim().rings.size();
    }

    int countVibrations() const
    {
        int n = 0;
        for (int s = 0; s < VeldrinAudioProcessor::numDisplaySlots; ++s)
            n += processor.getVoiceNote (s) >= 0 && processor.getVoiceLevel (s) > 0.004f ? 1 : 0;
        return n;
    }

    static constexpr std::array<int, 8> keys { 40, 47, 52, 55, 59, 62, 66, 71 };
    VeldrinAudioProcessor processor;
    std::unique_ptr<VeldrinAudioProcessorEditor> editor;
    veldrin::test::RepaintRecorder* recorder = nullptr;
    juce::AudioBuffer<float> buffer { 2, 1200 };
    int ticks = 0;
};

juce::Image frameImage (float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (760 * scale), juce::roundToInt (520 * scale), true);
}
} // namespace

static void BM_EditorFrame (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    EditorScene scene;
    auto image = frameImage (scale);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.play();   // the audio between two frames is not part of the frame
        state.ResumeTiming();
        scene.editor->timerCallback();
        scene.paintFrame (image, scale);
    }
    scene.report (state);
}
BENCHMARK (BM_EditorFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_EditorTick (benchmark::State& state)
{
    EditorScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.play();
        state.ResumeTiming();
        scene.editor->timerCallback();
    }
    scene.report (state);
}
BENCHMARK (BM_EditorTick)->Unit (benchmark::kMillisecond);

/** The paint alone: of what a frame asked to repaint (`/0`), or of the whole window, as on opening
    or resizing (`/1`). */
static void BM_EditorPaint (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    const bool whole = state.range (1) != 0;
    EditorScene scene;
    auto image = frameImage (scale);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.advance();
        state.ResumeTiming();
        if (whole)
            scene.paint (image, scale);
        else
            scene.paintFrame (image, scale);
    }
    scene.report (state);
}
BENCHMARK (BM_EditorPaint)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

static void BM_EditorOpen (benchmark::State& state)
{
    needGui();
    VeldrinAudioProcessor processor;
    auto image = frameImage (1.0f);
    for (auto _ : state)
    {
        auto editor = std::make_unique<VeldrinAudioProcessorEditor> (processor);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        state.PauseTiming();
        editor.reset();   // closing is not part of opening
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond);

/** The sand alone: the plate picture and 12000 grains of a busy plate painted into the plate's
    square: the reference path (`/0`), the fast one straight into the window's ARGB image (`/1`) and
    the fast one where it draws a picture of its own, into an RGB image (`/2`). */
static void BM_EditorSandPaint (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    veldrin::Sim sim;
    std::mt19937 rng (1);
    sim.scatter (rng);
    const std::vector<veldrin::Vibration> chord { { 48, 0.8f }, { 55, 0.6f }, { 64, 0.5f } };
    for (int t = 0; t < 40; ++t)
    {
        if (t % 4 == 0)
            sim.addRing ((48 + t) | (100 << 8));
        sim.tick (chord, rng);
    }
    veldrin::SandPainter painter (state.range (1) == 0 ? veldrin::SandPainter::Path::reference : veldrin::SandPainter::Path::fast);
    const juce::Rectangle<float> plate (187.0f, 52.0f, 386.0f, 386.0f);
    const auto area = plate.expanded (4.0f).getSmallestIntegerContainer().toFloat();
    auto image = state.range (1) == 2 ? juce::Image (juce::Image::RGB, juce::roundToInt (760 * scale), juce::roundToInt (520 * scale), true)
                                      : frameImage (scale);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        painter.paint (g, sim, plate, area, 0.5f, [] (juce::Graphics& under) { under.fillAll (juce::Colours::black); });
    }
}
BENCHMARK (BM_EditorSandPaint)->ArgsProduct ({ { 1, 2 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);
