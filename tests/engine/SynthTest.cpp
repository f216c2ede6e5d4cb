#include "ProcessorHarness.h"
#include "Signals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

using namespace veldrin::test;
using veldrin::Synth;

namespace
{

/** A synth with a wide-open filter, no layer, no pulse and an endless hold. */
Synth plainSynth (double rate, int wave)
{
    Synth s;
    s.setSampleRate (rate);
    s.settings.wave = wave;
    s.settings.cutoff = 14000.0f;
    s.settings.pulseAmount = 0.0f;
    s.settings.pluck = 0.0f;
    s.settings.attack = 0.002f;
    s.settings.layer = 0;
    return s;
}

std::vector<float> renderSynth (Synth& s, int numSamples, std::vector<float>* right = nullptr)
{
    std::vector<float> l ((size_t) numSamples, 0.0f), r ((size_t) numSamples, 0.0f);
    for (int done = 0; done < numSamples; done += 512)
    {
        const int n = std::min (512, numSamples - done);
        s.renderVoices (l.data() + done, r.data() + done, n);
    }
    if (right != nullptr)
        *right = r;
    return l;
}

/** Magnitude of one frequency in a stretch of signal (Goertzel with a Hann window). */
double toneMagnitude (const std::vector<float>& x, double frequency, double rate, size_t from, size_t length)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) length);
        const double ph = juce::MathConstants<double>::twoPi * frequency * (double) i / rate;
        re += x[from + i] * w * std::cos (ph);
        im += x[from + i] * w * std::sin (ph);
    }
    return std::sqrt (re * re + im * im) / (double) length;
}

/** Power-weighted mean frequency of the spectrum within ±1 % of `around`: the pitch of a detuned pair. */
double spectralCentre (const std::vector<float>& x, double rate, double around)
{
    constexpr int order = 18;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    const size_t available = std::min<size_t> (size, x.size());
    for (size_t i = 0; i < available; ++i)
        data[i] = x[x.size() - available + i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) available));
    fft.performFrequencyOnlyForwardTransform (data.data());
    double weighted = 0, total = 0;
    for (int b = 1; b < size / 2; ++b)
    {
        const double hz = b * rate / size;
        if (std::abs (hz - around) > around * 0.01)
            continue;
        const double power = (double) data[(size_t) b] * data[(size_t) b];
        weighted += power * hz;
        total += power;
    }
    return weighted / total;
}

/** Share of a signal's power that lies away from the harmonics of f0 (aliases folded back). */
double aliasShare (const std::vector<float>& x, double f0, double rate)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[x.size() - size + (size_t) i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double binHz = rate / size;
    double harmonic = 0, alias = 0;
    for (int b = 1; b < size / 2; ++b)
    {
        const double hz = b * binHz;
        const double k = std::round (hz / f0);
        const double tolerance = k * f0 * 0.0012 + 8 * binHz;   // the two detuned oscillators and the window
        const double power = (double) data[(size_t) b] * data[(size_t) b];
        if (k >= 1 && std::abs (hz - k * f0) <= tolerance)
            harmonic += power;
        else
            alias += power;
    }
    return alias / (harmonic + alias);
}
} // namespace

TEST (SynthPitch, HeldSineSoundsAtTheKeysFrequency)
{
    for (auto [note, hz] : { std::pair { 69, 440.0 }, std::pair { 60, 261.6256 } })
    {
        Harness h;
        h.set ("wave", 0);
        h.set ("pulse", 0.0f);
        h.set ("zone1", 1);   // synth only
        h.set ("pluck", 0.0f);
        h.set ("space", 0.0f);
        const auto out = h.render (6.0, { on (note, 100) });
        EXPECT_NEAR (spectralCentre (out, 48000.0, hz), hz, hz * 2e-4) << note;
    }

    // The two oscillators run 0.1 % either side of the key.
    Synth s = plainSynth (48000.0, 0);
    s.start (69, 1.0f, -1, 0, 1.0, -1, -1);
    const auto out = renderSynth (s, 96000);
    const double atLow = toneMagnitude (out, 440.0 * 0.999, 48000.0, 0, 96000);
    const double atHigh = toneMagnitude (out, 440.0 * 1.001, 48000.0, 0, 96000);
    const double between = toneMagnitude (out, 440.0 * 1.003, 48000.0, 0, 96000);
    EXPECT_GT (atLow, 10 * between);
    EXPECT_GT (atHigh, 10 * between);
}

TEST (SynthWaves, SquareIsQuieterThanSawAndBothAliasFarLessThanANaiveWave)
{
    const double rate = 48000.0;
    const int note = 100;   // 2637 Hz: its upper harmonics fold back
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    for (int wave : { 2, 3 })
    {
        Synth s = plainSynth (rate, wave);
        s.start (note, 1.0f, -1, 0, 1.0, -1, -1);
        const auto out = renderSynth (s, 1 << 17);

        // A naive wave of the same two oscillators, without the band-limiting correction.
        std::vector<float> naive (out.size());
        double a = 0.3, b = 0.6;
        for (auto& y : naive)
        {
            const double ya = wave == 2 ? 2 * a - 1 : (a < 0.5 ? 1 : -1);
            const double yb = wave == 2 ? 2 * b - 1 : (b < 0.5 ? 1 : -1);
            y = (float) (0.5 * (ya + yb));
            a += f0 * 0.999 / rate; if (a >= 1) a -= 1;
            b += f0 * 1.001 / rate; if (b >= 1) b -= 1;
        }
        const double ours = aliasShare (out, f0, rate);
        const double naiveShare = aliasShare (naive, f0, rate);
        EXPECT_LT (ours, naiveShare * 0.25) << "wave " << wave << ": " << ours << " vs naive " << naiveShare;
    }
    // At a low note, where the two oscillators line up within the render, the peaks show the wave
    // levels 0.6 and 0.95 through the voice's tanh.
    double lowPeaks[4] = {};
    for (int wave : { 2, 3 })
    {
        Synth s = plainSynth (rate, wave);
        s.start (48, 1.0f, -1, 0, 1.0, -1, -1);
        std::vector<float> r;
        const auto l = renderSynth (s, 5 * 48000, &r);
        for (size_t i = 0; i < l.size(); ++i)
            lowPeaks[wave] = std::max (lowPeaks[wave], std::sqrt ((double) l[i] * l[i] + (double) r[i] * r[i]));
    }
    EXPECT_NEAR (lowPeaks[3] / lowPeaks[2], std::tanh (0.3 * 0.6) / std::tanh (0.3 * 0.95), 0.03);
}

TEST (SynthEnvelopes, AttackRampsOverAtLeastFourSamples)
{
    Synth s = plainSynth (48000.0, 0);
    s.settings.attack = 0.00001f;
    const auto& v = s.start (81, 1.0f, -1, 0, 1.0, -1, -1);
    EXPECT_DOUBLE_EQ (v.attackLength, 4.0);
    std::vector<float> r;
    const auto out = renderSynth (s, 8, &r);
    EXPECT_EQ (out[0], 0.0f);   // nothing at age 0
    EXPECT_NE (out[1], 0.0f);
}

TEST (SynthEnvelopes, ReleaseLengthFloors)
{
    const struct { double rate; float release; double samples; } cases[] = {
        { 48000, 1.0f, 48000 },    // the "release" value itself
        { 48000, 0.01f, 2400 },    // below 0.05 s counts as 0.05 s
        { 2000, 0.06f, 200 },      // never shorter than 200 samples
    };
    for (const auto& c : cases)
    {
        Synth s = plainSynth (c.rate, 0);
        s.settings.release = c.release;
        auto& v = s.start (60, 1.0f, -1, 0, 0.3, -1, -1);
        s.release (v);
        EXPECT_DOUBLE_EQ (v.releaseLength, c.samples);
        EXPECT_TRUE (v.releasing);
        EXPECT_FALSE (v.held);
    }
    // A gated voice uses its own gated release.
    Synth s = plainSynth (48000.0, 0);
    auto& gated = s.start (60, 1.0f, 0.5, 0, 0.25, -1, -1);
    s.release (gated);
    EXPECT_DOUBLE_EQ (gated.releaseLength, 12000.0);
}

TEST (SynthEnvelopes, PluckEndsTheNoteByItselfOrHoldsForever)
{
    Synth plucked = plainSynth (48000.0, 1);
    plucked.settings.pluck = 1.0f;
    plucked.start (60, 1.0f, -1, 0, 1.0, -1, -1);
    renderSynth (plucked, (int) (0.55 * 48000));
    EXPECT_TRUE (plucked.voices[0].active);
    renderSynth (plucked, (int) (0.07 * 48000));
    EXPECT_FALSE (plucked.voices[0].active);   // about 0.59 s

    Synth held = plainSynth (48000.0, 1);
    held.settings.pluck = 0.02f;
    held.start (60, 1.0f, -1, 0, 1.0, -1, -1);
    std::vector<float> right;
    auto power = renderSynth (held, 10 * 48000, &right);
    for (size_t i = 0; i < power.size(); ++i)   // equal-power panning: left² + right² ignores the drift
        power[i] = std::sqrt (power[i] * power[i] + right[i] * right[i]);
    EXPECT_TRUE (held.voices[0].active);
    EXPECT_EQ (held.voices[0].pluckEnvelope, 1.0);
    // Compare whole beat periods of the detuned pair (0.2 % of 261.6 Hz).
    const auto beat = (size_t) std::lround (48000.0 / (261.6256 * 0.002));
    EXPECT_NEAR (rms (power, 48000 + 2 * beat, 48000 + 4 * beat), rms (power, 48000, 48000 + 2 * beat), 0.02 * rms (power, 48000, 48000 + 2 * beat));
}

TEST (SynthLayers, BellPartialSnapsToTheScaleAndHighPartialsAreSilent)
{
    Synth s = plainSynth (48000.0, 0);
    s.settings.scale = 0;   // Major, no keys held: the root is the note itself
    const auto& v = s.start (60, 1.0f, -1, 0, 1.0, -1, -1);
    const double f = 440.0 * std::pow (2.0, -9 / 12.0);
    EXPECT_NEAR (v.partials[1].increment, std::pow (2.0, 17 / 12.0) * juce::MathConstants<double>::twoPi * f / 48000.0, 1e-12);

    Synth w = plainSynth (44100.0, 0);
    w.settings.scale = 0;
    EXPECT_EQ (w.start (92, 1.0f, -1, 0, 1.0, -1, -1).partials[11].amplitude, 0.0);
    EXPECT_GT (w.start (91, 1.0f, -1, 0, 1.0, -1, -1).partials[11].amplitude, 0.0);
}

TEST (SynthLayers, ChangingTheLayerWhileANoteSoundsSwitchesTheRingingBank)
{
    Synth s = plainSynth (48000.0, 0);
    s.settings.scale = 0;
    s.settings.layerAmount = 1.0f;
    s.start (60, 1.0f, -1, 0, 1.0, -1, -1);
    const double bellHz = 440.0 * std::pow (2.0, (60 + 17 - 69) / 12.0);

    const auto before = renderSynth (s, 9600);
    s.settings.layer = 2;   // Bell
    const auto after = renderSynth (s, 9600);
    EXPECT_GT (toneMagnitude (after, bellHz, 48000.0, 0, 9600), 20 * toneMagnitude (before, bellHz, 48000.0, 0, 9600));
}

TEST (SynthVoices, StealingTakesTheOldestReleasingVoiceElseTheOldest)
{
    Synth s = plainSynth (48000.0, 0);
    for (int i = 0; i < 32; ++i)
        s.start (30 + i, 1.0f, -1, 0, 1.0, -1, -1);
    auto& stolen = s.start (100, 1.0f, -1, 0, 1.0, -1, -1);
    EXPECT_EQ (&stolen, &s.voices[0]);   // all held: the oldest goes

    s.release (s.voices[10]);
    s.release (s.voices[5]);
    auto& next = s.start (101, 1.0f, -1, 0, 1.0, -1, -1);
    EXPECT_EQ (&next, &s.voices[5]);     // the oldest of the releasing ones
    EXPECT_FALSE (next.releasing);
    EXPECT_EQ (next.note, 101);
}

TEST (SynthScale, StepsAboveAndSnapRatio)
{
    const struct { int scale; std::vector<int> held; int key, steps, expected; } steps[] = {
        { 0, {}, 60, 2, 64 },            // Major third above the key itself
        { 1, {}, 60, 2, 63 },            // Minor third
        { 0, { 60 }, 67, 2, 71 },        // rooted at the lowest held key
        { 0, { 60 }, 61, 1, 62 },        // a key between degrees takes the nearest (first on a tie)
        { 0, { 60 }, 55, 7, 67 },        // below the root: octaves round towards minus infinity
        { 0, {}, 96, 7, 96 },            // 108 comes out an octave lower
        { 0, {}, 98, 2, 90 },            // 102: 101 and up drops an octave
        { 0, {}, 96, 3, 89 },            // 101 itself drops too
        { 4, { 60 }, 71, 1, 62 },        // Pentatonic major: 11 above the root is degree 0 of its own octave, not the next
        { 5, {}, 60, 5, 72 },            // Pentatonic minor octave
    };
    for (const auto& c : steps)
    {
        Synth s = plainSynth (48000.0, 0);
        s.settings.scale = c.scale;
        for (int k : c.held)
            s.pressKeyState (k, 1.0f);
        EXPECT_EQ (s.stepsAbove (c.key, c.steps), c.expected) << c.scale << " " << c.key << "+" << c.steps;
    }

    const struct { int scale; std::vector<int> held; int note; double ratio; double semitones; } snaps[] = {
        { 0, {}, 60, 2.76, 17 },                                // bell partial on C major
        { 0, {}, 60, 1.0001, 0 },                               // unchanged at or below 1.0001
        { 1, {}, 60, std::pow (2.0, 4 / 12.0), 3 },             // a major third is not in minor: the tie 3 vs 5 goes low
        { 0, {}, 60, std::pow (2.0, 18.4 / 12.0), 19 },         // 78.4 → 79 (G)
        { 5, { 60 }, 61, 2.0, 12 },                             // an octave of the note is always allowed
        { 5, { 60 }, 61, std::pow (2.0, 10.8 / 12.0), 11 },     // 71.8: 72 is C, on the scale of the held root
    };
    for (const auto& c : snaps)
    {
        Synth s = plainSynth (48000.0, 0);
        s.settings.scale = c.scale;
        for (int k : c.held)
            s.pressKeyState (k, 1.0f);
        EXPECT_NEAR (s.snapRatio (c.note, c.ratio), std::pow (2.0, c.semitones / 12.0) * (c.semitones == 0 ? 1.0001 : 1.0), 1e-12)
            << c.note << " " << c.ratio;
    }
}
