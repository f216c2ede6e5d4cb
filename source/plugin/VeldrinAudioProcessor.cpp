#include "plugin/VeldrinAudioProcessor.h"

VeldrinAudioProcessor::VeldrinAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createLayout())
{
    synth.setSampleRate (44100.0);
    world.setSampleRate (44100.0);

    raw.bind (parameters);
    lockArcs = parameters.getRawParameterValue ("lockArcs");

    for (int i = 0; i < numLearnTargets; ++i)
    {
        learnParams[(size_t) i] = parameters.getParameter (learnId (i));
        learnCC[(size_t) i].store (-1);
    }
    learnArmed.store (-1);
    learnCC[(size_t) learnIndex ("still")].store (1);

    keyboard.reset();

    synth.onNote = [this] (int note, float velocity)
    {
        writeNoteRing (note, velocity);
        lastNoteVelocity.store (velocity, std::memory_order_relaxed);
        noteStarts.fetch_add (1);
    };

    for (auto& entry : noteRing)
        entry.store (0);
    for (int i = 0; i < numDisplaySlots; ++i)
    {
        voiceNotes[(size_t) i].store (-1);
        voiceLevels[(size_t) i].store (0.0f);
    }

    setLatencySamples (veldrin::Limiter::lookAheadFor (44100.0));
    useBuiltInSound();
}

VeldrinAudioProcessor::~VeldrinAudioProcessor() = default;

void VeldrinAudioProcessor::writeNoteRing (int note, float velocity)
{
    const int v = juce::jlimit (1, 127, (int) (127.0f * velocity));
    const int write = noteRingWrite.load (std::memory_order_relaxed);
    noteRing[(size_t) (write % noteRingSize)].store (note | (v << 8), std::memory_order_relaxed);
    noteRingWrite.store (write + 1, std::memory_order_release);   // the entry is visible before the count
}

bool VeldrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

#include "editor/VeldrinAudioProcessorEditor.h"
#include "family/ScalingEditor.h"

juce::AudioProcessorEditor* VeldrinAudioProcessor::createEditor()
{
    return new family::ScalingEditor (*this, new VeldrinAudioProcessorEditor (*this));
}

void VeldrinAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    keyboard.reset();

    const size_t bufferSize = (size_t) std::max (maximumBlockSize, 4096);
    for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
        b->assign (bufferSize, 0.0f);

    synth.setSampleRate (newSampleRate);
    synth.allOff (true);
    world.prepare (newSampleRate);

    output.prepare (newSampleRate, maximumBlockSize);
    setLatencySamples (output.latencySamples());
    announceParameterValues();
}

void VeldrinAudioProcessor::announceParameterValues()
{
    // The framework's LV2 wrapper tells its host a parameter's value only when it hears of a
    // change (it then sends the value with the next block), so a host would show every starting
    // or restored value as 0 until it moved. In an LV2 build every value is announced once the
    // instance is prepared and after each restore. Other formats read the values themselves, and
    // there the same notification would reach the host as an edit, so nothing is sent.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners (param->getValue());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeldrinAudioProcessor();
}
