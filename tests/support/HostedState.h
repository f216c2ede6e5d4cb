#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace veldrin::test
{

/** Wraps the instrument's own state (its bytes) as the framework's VST3 host keeps a component's
    state, for setStateInformation on a hosted instance. */
inline juce::MemoryBlock hostStateFor (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement host ("VST3PluginState");
    host.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (host, block);
    return block;
}

/** The same for a state given as XML. */
inline juce::MemoryBlock hostStateFor (const juce::XmlElement& pluginState)
{
    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary (pluginState, inner);
    return hostStateFor (inner);
}

/** The instrument's own state (as XML) inside a hosted instance's saved state; null when it is not
    there or not whole. */
inline std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

} // namespace veldrin::test
