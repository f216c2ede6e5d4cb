#include "plugin/VeldrinAudioProcessor.h"

namespace
{
const char* const learnTargetIds[VeldrinAudioProcessor::numLearnTargets] = {
    "world", "still", "space", "depth", "level", "tilt", "attack", "release", "cutoff", "drive", "pluck",
    "purity", "layerAmt", "pulse", "pulseMix", "tune", "attackW", "releaseW", "cutoffW", "pluckW", "driveW"
};
// The rim arcs' pairs: a synth control and its world twin, by learn index (-1: no twin).
constexpr int learnTwins[VeldrinAudioProcessor::numLearnTargets] = {
    -1, -1, -1, -1, -1, -1, 16, 17, 18, 20, 19,
    -1, -1, -1, -1, -1, 6, 7, 8, 10, 9
};
} // namespace

int VeldrinAudioProcessor::learnTwin (int index)
{
    return juce::isPositiveAndBelow (index, numLearnTargets) ? learnTwins[index] : -1;
}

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
    // Completing a learn takes the controller away from every other target first. While the rim
    // arcs are locked, an arc's two values move as one: the twin of the learnt target keeps (or
    // gets) the same controller, so that the knob moves both.
    const int armed = learnArmed.exchange (-1);
    if (juce::isPositiveAndBelow (armed, numLearnTargets))
    {
        const int twin = lockArcs->load (std::memory_order_relaxed) > 0.5f ? learnTwin (armed) : -1;
        for (int t = 0; t < numLearnTargets; ++t)
        {
            if (t == armed || t == twin)
                continue;
            int expected = controller;
            learnCC[(size_t) t].compare_exchange_strong (expected, -1);
        }
        learnCC[(size_t) armed].store (controller);
        if (twin >= 0)
            learnCC[(size_t) twin].store (controller);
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
