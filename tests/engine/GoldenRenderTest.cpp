// Golden renders: fixed phrases through the synth, the world, the output stage and the whole
// instrument, at two rates and block sizes, kept as fingerprints in tests/engine/golden. The
// run-wise paths (a voice taken through a run of samples stage by stage, the reverb's runs of
// modulation) keep no reference form beside them; these renders are what would see a changed
// sample. A deliberate change to the arithmetic updates them on purpose:
//   VELDRIN_UPDATE_GOLDEN=1 build/tests/veldrin-tests --gtest_filter='GoldenRender*'
#include "ProcessorHarness.h"
#include "TestFolders.h"
#include "Signals.h"
#include "engine/OutputStage.h"
#include "engine/WorldPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

using namespace veldrin::test;

namespace
{
/** What is kept of a render: every `stride`-th sample of both channels and the RMS of each 1024
    samples, so a change anywhere (a level, a filter, a clipper's knee) shows. */
struct Fingerprint
{
    std::vector<double> values;

    static Fingerprint of (const std::vector<float>& left, const std::vector<float>& right)
    {
        Fingerprint f;
        constexpr size_t stride = 97;
        for (size_t i = 0; i < left.size(); i += stride)
        {
            f.values.push_back (left[i]);
            f.values.push_back (right[i]);
        }
        for (size_t start = 0; start < left.size(); start += 1024)
        {
            double sum = 0.0;
            const size_t end = std::min (left.size(), start + 1024);
            for (size_t i = start; i < end; ++i)
                sum += (double) left[i] * left[i] + (double) right[i] * right[i];
            f.values.push_back (std::sqrt (sum / (double) (2 * (end - start))));
        }
        return f;
    }

    juce::String toText() const
    {
        std::ostringstream out;
        out.precision (9);
        for (auto v : values)
            out << v << "\n";
        return out.str();
    }

    static Fingerprint fromText (const juce::String& text)
    {
        Fingerprint f;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trim().isNotEmpty())
                f.values.push_back (line.getDoubleValue());
        return f;
    }
};

juce::File goldenFile (const juce::String& name)
{
    return veldrin::test::testsFolder().getChildFile ("engine/golden").getChildFile (name + ".txt");
}

/** Compares a render with its golden fingerprint (or writes it when asked to). The tolerance
    allows for rounding that differs between builds of the FFT library, far below any change a
    listener or a changed constant would make. */
void expectGolden (const juce::String& name, const std::vector<float>& left, const std::vector<float>& right)
{
    ASSERT_EQ (left.size(), right.size());
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << name << " sample " << i;

    const auto now = Fingerprint::of (left, right);
    const auto file = goldenFile (name);
    if (std::getenv ("VELDRIN_UPDATE_GOLDEN") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (now.toText()));
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " is missing: run with VELDRIN_UPDATE_GOLDEN=1";
    const auto kept = Fingerprint::fromText (file.loadFileAsString());
    ASSERT_EQ (kept.values.size(), now.values.size()) << name;

    double peak = 0.0;
    for (auto v : kept.values)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 1.0e-3) << name << ": the golden render is silent, so it guards nothing";

    constexpr double tolerance = 2.0e-5;
    size_t differing = 0, first = 0;
    double worst = 0.0;
    for (size_t i = 0; i < now.values.size(); ++i)
    {
        const double d = std::abs (now.values[i] - kept.values[i]);
        if (d > tolerance && differing++ == 0)
            first = i;
        worst = std::max (worst, d);
    }
    EXPECT_EQ (differing, 0u) << name << ": " << differing << " of " << now.values.size()
                              << " values moved (first at " << first << ", largest by " << worst << ")";
}

struct Setting
{
    double rate;
    int block;
    juce::String suffix() const { return juce::String ((int) rate) + "-" + juce::String (block); }
};

const Setting settings[] = { { 44100.0, 64 }, { 48000.0, 512 } };

/** Renders `seconds` in blocks of `block`, calling `renderBlock (left, right, n, offset)`. */
void renderInBlocks (double rate, int block, double seconds, std::vector<float>& left, std::vector<float>& right,
                     const std::function<void (float*, float*, int, int)>& renderBlock)
{
    const auto total = (int) std::lround (seconds * rate);
    left.assign ((size_t) total, 0.0f);
    right.assign ((size_t) total, 0.0f);
    for (int done = 0; done < total; done += block)
        renderBlock (left.data() + done, right.data() + done, std::min (block, total - done), done);
}
} // namespace

TEST (GoldenRender, SynthPhrase)
{
    // Every wave, a layer each, a pluck and a filter that moves from note to note, held and
    // released inside the render.
    for (const auto& s : settings)
    {
        veldrin::Synth synth;
        synth.setSampleRate (s.rate);
        synth.settings.pulseAmount = 0.0f;
        synth.settings.attack = 0.004f;
        synth.settings.release = 0.15f;
        synth.settings.layerAmount = 0.8f;
        const struct { int at, key, wave, layer; float cutoff, pluck; } notes[] = {
            { 0, 48, 0, 1, 1500.0f, 0.2f },
            { 2000, 55, 1, 2, 4000.0f, 0.6f },
            { 4500, 64, 2, 3, 9000.0f, 0.0f },
            { 7000, 71, 3, 4, 600.0f, 0.9f },
        };
        std::vector<float> left, right;
        renderInBlocks (s.rate, s.block, 0.5, left, right, [&] (float* l, float* r, int n, int offset)
        {
            for (const auto& note : notes)
            {
                if (note.at >= offset && note.at < offset + n)
                {
                    synth.settings.wave = note.wave;
                    synth.settings.layer = note.layer;
                    synth.settings.cutoff = note.cutoff;
                    synth.settings.pluck = note.pluck;
                    synth.pressKey (note.key, 0.8f);
                }
                if (note.at + 9000 >= offset && note.at + 9000 < offset + n)
                    synth.letGoKey (note.key);
            }
            synth.renderVoices (l, r, n);
        });
        expectGolden ("synth-" + s.suffix(), left, right);
    }
}

TEST (GoldenRender, WorldPhrase)
{
    // Grains and the stretched cloud from an analysed two-partial tone.
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / 48000.0)
                           + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 661.0 * (double) i / 48000.0));
    veldrin::TonalSource source;
    source.analyse (std::move (tone), 48000.0);

    for (const auto& s : settings)
        for (float stretch : { 0.0f, 0.9f })
        {
            veldrin::WorldPlayer player;
            player.prepare (s.rate);
            player.source = &source;
            player.settings.stretch = stretch;
            player.settings.attack = 0.01f;
            player.settings.tune = 0.3f;
            std::vector<float> left, right;
            renderInBlocks (s.rate, s.block, 0.6, left, right, [&] (float* l, float* r, int n, int offset)
            {
                if (offset == 0)
                    player.startVoice (57, 0.9f, 57, -1);
                if (offset <= 6000 && 6000 < offset + n)
                    player.startVoice (64, 0.7f, 64, -1);
                player.render (l, r, n);
            });
            expectGolden ("world-" + juce::String (stretch > 0 ? "stretch-" : "grains-") + s.suffix(), left, right);
        }
}

TEST (GoldenRender, OutputStage)
{
    // Loud buses through both drives, the reverb, the level and the limiter.
    for (const auto& s : settings)
    {
        veldrin::OutputStage stage;
        stage.prepare (s.rate, s.block);
        veldrin::OutputStage::Settings set;
        set.tilt = -0.3f;
        set.world = 0.7f;
        set.space = 0.6f;
        set.depth = 0.4f;
        set.levelDb = 6.0f;
        set.drive = 0.7f;
        set.driveWorld = 0.4f;
        set.cutoffWorld = 2500.0f;
        stage.setTargets (set);

        uint32_t noise = 12345u;
        std::vector<float> synthL, synthR, worldL, worldR;
        std::vector<float> left, right;
        renderInBlocks (s.rate, s.block, 0.5, left, right, [&] (float* l, float* r, int n, int offset)
        {
            synthL.resize ((size_t) n);
            synthR.resize ((size_t) n);
            worldL.resize ((size_t) n);
            worldR.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const double t = (offset + i) / s.rate;
                noise ^= noise << 13; noise ^= noise >> 17; noise ^= noise << 5;
                const float hiss = (float) ((double) noise / 4294967296.0 - 0.5);
                const float burst = (offset + i) < (int) (0.2 * s.rate) ? 1.0f : 0.0f;
                synthL[(size_t) i] = burst * (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t));
                synthR[(size_t) i] = burst * (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * 165.0 * t));
                worldL[(size_t) i] = burst * (0.6f * hiss);
                worldR[(size_t) i] = burst * (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 880.0 * t));
            }
            stage.process (synthL.data(), synthR.data(), worldL.data(), worldR.data(), l, r, n);
        });
        expectGolden ("output-stage-" + juce::String (s.suffix()), left, right);
    }
}

TEST (GoldenRender, WholeInstrument)
{
    // The built-in drone as the world, a bell layer, the pulse, harmony on both sides, reverb and
    // drive: a short phrase through the processor as a host drives it.
    for (const auto& s : settings)
    {
        Harness h (s.rate, s.block);
        h.set ("layer", 2.0f);
        h.set ("pulse", 0.6f);
        h.set ("sh3", 1.0f);
        h.set ("wh5", 1.0f);
        h.set ("drive", 0.3f);
        h.set ("space", 0.5f);
        h.set ("level", -3.0f);
        const struct { int at; Event event; } phrase[] = {
            { 0, on (60, 100) }, { 3000, on (64, 90) }, { 9000, on (67, 80) },
            { 15000, off (60) }, { 18000, off (64) }, { 21000, off (67) },
        };
        std::vector<float> left, right;
        renderInBlocks (s.rate, s.block, 0.75, left, right, [&] (float* l, float* r, int n, int offset)
        {
            std::vector<Event> events;
            for (const auto& e : phrase)
                if (e.at >= offset && e.at < offset + n)
                    events.push_back ({ e.at - offset, e.event.message });
            const auto& b = h.run (events, n);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, l);
            std::copy (b.getReadPointer (1), b.getReadPointer (1) + n, r);
        });
        expectGolden ("instrument-" + s.suffix(), left, right);
    }
}
