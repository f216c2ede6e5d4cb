#include "plugin/VeldrinAudioProcessor.h"

namespace
{
const char* const learnTargetIds[VeldrinAudioProcessor::numLearnTargets] = {
    "world", "still", "space", "depth", "level", "tilt", "attack", "release", "cutoff", "drive", "pluck",
    "purity", "layerAmt", "pulse", "pulseMix", "tune", "attackW", "releaseW", "cutoffW", "pluckW", "driveW"
};
} // namespace

int VeldrinAudioProcessor::learnIndex (const juce::String& id)
{
    for (int i = 0; i < numLearnTargets; ++i)
        if (id == learnTargetIds[i])
            return i;
    return -1;
}

juce::String VeldrinAudioProcessor::learnId (int index)
{
    return juce::isPositiveAndBelow (index, numLearnTargets) ? juce::String (learnTargetIds[index]) : juce::String();
}

void VeldrinAudioProcessor::armLearn (const juce::String& id)
{
    learnArmed.store (learnIndex (id));
}

void VeldrinAudioProcessor::forgetLearn (const juce::String& id)
{
    const int i = learnIndex (id);
    if (i < 0)
        return;
    learnCC[(size_t) i].store (-1);
    int armed = i;
    learnArmed.compare_exchange_strong (armed, -1);
}

void VeldrinAudioProcessor::cancelLearn()
{
    learnArmed.store (-1);
}

void VeldrinAudioProcessor::learnController (int controller, int value)
{
    // Completing a learn takes the controller away from every other target first.
    const int armed = learnArmed.exchange (-1);
    if (juce::isPositiveAndBelow (armed, numLearnTargets))
    {
        for (auto& cc : learnCC)
        {
            int expected = controller;
            cc.compare_exchange_strong (expected, -1);
        }
        learnCC[(size_t) armed].store (controller);
    }

    const float normalised = (float) value / 127.0f;
    for (int t = 0; t < numLearnTargets; ++t)
    {
        if (learnCC[(size_t) t].load() != controller || learnParams[(size_t) t] == nullptr)
            continue;
        learnParams[(size_t) t]->setValueNotifyingHost (normalised);
        learntMoves[(size_t) t].fetch_add (1, std::memory_order_relaxed);
    }
}
