/*
 * Feeds arbitrary bytes to one long-lived instrument as its saved state, then has it save and
 * play. Because the instance is kept between inputs, each restore starts from what the previous
 * input left behind. A false result from the playing step becomes an abort, which the fuzzer
 * reports as a crash.
 */
#include "fuzz/StateFuzzTarget.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <cmath>
#include <cstdlib>

namespace veldrin::fuzz
{

VeldrinAudioProcessor& sharedProcessor()
{
    static VeldrinAudioProcessor* processor = [] {
        auto* p = new VeldrinAudioProcessor();   // lives for the whole run
        p->setPlayConfigDetails (0, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *processor;
}

// Saving comes first, so the restored values also pass through the writing side before two blocks
// of 256 frames are rendered.
bool saveAndPlay (VeldrinAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    processor.processBlock (buffer, midi);
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 0);
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 1.0f)
                return false;
    return true;
}

int restoreArbitraryState (const uint8_t* data, size_t size)
{
    auto& processor = sharedProcessor();
    processor.setStateInformation (data, (int) size);
    if (! saveAndPlay (processor))
        std::abort();
    return 0;
}

} // namespace veldrin::fuzz
