#include "plugin/VeldrinAudioProcessor.h"

void VeldrinAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();

    juce::String map;
    for (int i = 0; i < numLearnTargets; ++i)
        map << learnId (i) << ":" << learnCC[(size_t) i].load() << ",";
    state.setProperty ("midiMap", map, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void VeldrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    xml->setTagName (parameters.state.getType().toString());
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    tree.removeProperty ("sound", nullptr);

    const juce::String map = tree.getProperty ("midiMap").toString();
    tree.removeProperty ("midiMap", nullptr);
    if (map.isNotEmpty())
    {
        for (const auto& token : juce::StringArray::fromTokens (map, ",", {}))
        {
            const int target = learnIndex (token.upToFirstOccurrenceOf (":", false, false));
            if (target >= 0)
                learnCC[(size_t) target].store (token.fromFirstOccurrenceOf (":", false, false).getIntValue());
        }
    }

    parameters.replaceState (tree);
}
