// The audio thread must not allocate: allocations on the rendering thread are counted while armed.
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include "AllocationCounter.h"

using namespace veldrin::test;

TEST (RealtimeSafety, ProcessBlockAllocatesNothingUpTo4096Samples)
{
    Harness h (48000.0, 512);
    h.p->publishSource (sineSource());
    h.set ("layer", 2);
    h.set ("wh3", 1);
    h.set ("sh5", 1);
    h.set ("hm3", 1);

    // Build every MIDI buffer before counting: filling a MidiBuffer allocates.
    std::vector<juce::MidiBuffer> blocks (40);
    for (int b = 0; b < 40; ++b)
    {
        auto& m = blocks[(size_t) b];
        m.ensureSize (1024);
        for (int k = 0; k < 6; ++k)
            m.addEvent (juce::MidiMessage::noteOn (1 + k, 40 + (b * 7 + k * 5) % 60, (juce::uint8) 90), k * 50);
        m.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 4 < 2 ? 127 : 0), 300);
        m.addEvent (juce::MidiMessage::controllerEvent (1, 1, b * 3), 310);
        for (int k = 0; k < 3; ++k)
            m.addEvent (juce::MidiMessage::noteOff (1, 40 + ((b - 1) * 7 + k * 5) % 60), 400 + k);
        if (b == 20) m.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 450);
        if (b == 30) m.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 450);
        if (b == 25) m.addEvent (juce::MidiMessage::controllerEvent (1, 33, 64), 460);
    }
    juce::AudioBuffer<float> buffer (2, 4096);
    h.p->armLearn ("depth");

    CountAllocations allocs;
    for (int b = 0; b < 40; ++b)
    {
        const int n = (b % 3 == 0) ? 4096 : (b % 3 == 1 ? 512 : 37);
        buffer.setSize (2, n, false, false, true);
        h.p->processBlock (buffer, blocks[(size_t) b]);
    }
    EXPECT_EQ (allocs.count(), 0);
    EXPECT_EQ (h.p->learnCC[3].load(), 1);   // the learn completed on the audio thread, with the first eligible controller
}
