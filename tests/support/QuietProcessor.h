/*
 * Gives tests a processor that can be constructed and owned without the instrument's engine. The
 * overrides return fixed answers or do nothing, except the audio callback, which silences its
 * buffer. Nothing is stored, so no call depends on an earlier one.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace veldrin::test
{

/** The least a parameter tree or a window frame needs from a processor: a stereo output and
    nothing else. */
struct QuietProcessor : juce::AudioProcessor
{
    QuietProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "quiet"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // A host's buffer may still hold old samples, so it has to be cleared for the output to be
    // silence.
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // Null agrees with hasEditor() answering false; change the two together.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // The block is left as it came, so a save adds no bytes, and a restore ignores what it is
    // given.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace veldrin::test
