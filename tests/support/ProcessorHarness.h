#pragma once

// One processor driven block by block as a host would: the tests' harness and the benchmarks'
// scenario alike.
#include "plugin/VeldrinAudioProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace veldrin::test
{

/** A MIDI event at a sample position inside the next block. */
struct Event
{
    int position;
    juce::MidiMessage message;
};

inline Event on (int key, int velocity = 100, int position = 0) { return { position, juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity) }; }
inline Event off (int key, int position = 0) { return { position, juce::MidiMessage::noteOff (1, key) }; }
inline Event cc (int controller, int value, int position = 0) { return { position, juce::MidiMessage::controllerEvent (1, controller, value) }; }

/** A sound the world can play: a steady sine loop with a known pitch. */
inline std::shared_ptr<veldrin::TonalSource> sineSource (double frequency = 440.0, double rate = 48000.0, int length = 48000)
{
    auto s = std::make_shared<veldrin::TonalSource>();
    s->sampleRate = rate;
    s->fundamental = frequency;
    s->note = 69.0 + 12.0 * std::log2 (frequency / 440.0);
    s->homeNote = (int) std::lround (s->note);
    s->worldGain = 1.0f;
    s->tonalness = 1.0f;
    // A whole number of periods so the loop is seamless.
    const int periods = (int) std::floor (length * frequency / rate);
    const int loopLength = (int) std::lround (periods * rate / frequency);
    s->loopA.resize ((size_t) loopLength);
    for (int i = 0; i < loopLength; ++i)
        s->loopA[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    s->loopB = s->loopA;
    return s;
}

/** Drives one prepared processor directly, block by block, as a host would. */
struct Harness
{
    explicit Harness (double rate = 48000.0, int blockSize = 512)
        : sampleRate (rate), block (blockSize)
    {
        p = std::make_unique<VeldrinAudioProcessor>();
        p->setPlayConfigDetails (0, 2, rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    /** Sets a parameter to a real (unnormalised) value. */
    void set (const char* id, float value)
    {
        auto* param = p->parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    float get (const char* id) const { return p->parameters.getRawParameterValue (id)->load(); }

    /** Renders one block with these events; returns the block. */
    const juce::AudioBuffer<float>& run (const std::vector<Event>& events = {}, int numSamples = -1)
    {
        const int n = numSamples < 0 ? block : numSamples;
        buffer.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e.message, e.position);
        p->processBlock (buffer, midi);
        return buffer;
    }

    /** One block of the prepared size without events, as a benchmark's timed loop renders it. */
    void process()
    {
        p->processBlock (buffer, noEvents);
    }

    /** Presses keys together, then renders enough blocks for every queued world start to happen. */
    void press (std::initializer_list<int> keys, int velocity = 100)
    {
        std::vector<Event> chord;
        for (int k : keys)
            chord.push_back (on (k, velocity));
        run (chord);
        for (int b = 0; b < 15; ++b)
            run();
    }

    /** Renders `seconds` of audio (events in the first block only) and returns one channel. */
    std::vector<float> render (double seconds, const std::vector<Event>& firstBlockEvents = {}, int channel = 0)
    {
        std::vector<float> out;
        const auto total = (size_t) std::llround (seconds * sampleRate);
        bool first = true;
        while (out.size() < total)
        {
            const auto& b = run (first ? firstBlockEvents : std::vector<Event> {});
            first = false;
            const auto* data = b.getReadPointer (channel);
            out.insert (out.end(), data, data + b.getNumSamples());
        }
        out.resize (total);
        return out;
    }

    int activeSynthVoices() const
    {
        int count = 0;
        for (const auto& v : p->synth.voices)
            count += v.active ? 1 : 0;
        return count;
    }

    int activeWorldVoices() const
    {
        int count = 0;
        for (const auto& v : p->world.voices)
            count += v.active ? 1 : 0;
        return count;
    }

    const veldrin::Synth::Voice* synthVoice (int note) const
    {
        for (const auto& v : p->synth.voices)
            if (v.active && v.note == note)
                return &v;
        return nullptr;
    }

    double sampleRate;
    int block;
    std::unique_ptr<VeldrinAudioProcessor> p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noEvents;
};

} // namespace veldrin::test
