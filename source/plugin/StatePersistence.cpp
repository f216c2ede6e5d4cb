// The saved state: parameters, the MIDI-learn map and, for a loaded sound, the sound itself.
#include "plugin/VeldrinAudioProcessor.h"

#include <string_view>

namespace
{
constexpr int minimumSavedSamples = 4096;

juce::String soundToBase64 (const std::vector<juce::int16>& copy)
{
    juce::MemoryBlock bytes (copy.size() * 2);
    auto* out = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < copy.size(); ++i)
    {
        const auto v = (juce::uint16) copy[i];
        out[2 * i] = (juce::uint8) (v & 0xff);
        out[2 * i + 1] = (juce::uint8) (v >> 8);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/** Decodes little-endian 16-bit samples; empty when the text is not valid Base64. */
std::vector<float> soundFromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, text))
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (decoded.getData());
    const size_t count = decoded.getDataSize() / 2;
    std::vector<float> samples (count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (float) (juce::int16) (bytes[2 * i] | (bytes[2 * i + 1] << 8)) / 32767.0f;
    return samples;
}
/** A processing instruction anywhere but the declaration at the start: followed by text inside an
    element, it sends the framework's parser round the same spot forever. Saved states never
    carry one. */
bool hasInnerProcessingInstruction (const std::string_view text)
{
    size_t from = 0;
    const auto start = text.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && text.compare (start, 5, "<?xml") == 0)
    {
        const auto end = text.find ("?>", start + 5);
        if (end == std::string_view::npos)
            return true;
        from = end + 2;
    }
    return text.find ("<?", from) != std::string_view::npos;
}

/** The framework's binary XML wrapper, read defensively: the text must be valid UTF-8, because
    the framework's string functions can read out of bounds on malformed sequences, and must hold
    no processing instruction past its declaration. */
std::unique_ptr<juce::XmlElement> stateXmlFrom (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const int length = std::min (size - 8, count);
    if (! juce::CharPointer_UTF8::isValidString (text, length)
        || hasInnerProcessingInstruction (std::string_view (text, (size_t) length)))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, length));
}
} // namespace

void VeldrinAudioProcessor::resetNonFiniteParameters()
{
    for (auto* param : getParameters())
        if (! std::isfinite (param->getValue()))
            param->setValueNotifyingHost (param->getDefaultValue());
}

void VeldrinAudioProcessor::keepUnnamedValues (juce::ValueTree& restored) const
{
    // The framework gives a parameter the restored tree does not name (an older or truncated state)
    // an entry without a value: its default at once, or an empty value in the next save.
    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        auto entry = restored.getChildWithProperty ("id", ranged->getParameterID());
        if (! entry.isValid())
        {
            entry = juce::ValueTree ("PARAM");
            entry.setProperty ("id", ranged->getParameterID(), nullptr);
            restored.appendChild (entry, nullptr);
        }
        if (! entry.hasProperty ("value"))
            entry.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

void VeldrinAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    try
    {
        auto state = parameters.copyState();

        juce::String map;
        for (int i = 0; i < numLearnTargets; ++i)
            map << learnId (i) << ":" << learnCC[(size_t) i].load() << ",";
        state.setProperty ("midiMap", map, nullptr);

        const auto sound = getSavedSound();
        if (! sound.builtIn && ! sound.copy.empty())
        {
            state.setProperty ("soundRate", sound.rate, nullptr);
            state.setProperty ("soundName", sound.name, nullptr);
            state.setProperty ("sound", soundToBase64 (sound.copy), nullptr);
        }

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destination);
    }
    catch (...)
    {
        // Nothing may be thrown into the host; an empty block saves nothing.
        destination.reset();
    }
}

void VeldrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        auto xml = stateXmlFrom (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;
        xml->setTagName (parameters.state.getType().toString());

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return;

        const juce::String sound = tree.getProperty ("sound").toString();
        const double rate = tree.hasProperty ("soundRate") ? (double) tree.getProperty ("soundRate") : 44100.0;
        const juce::String name = tree.getProperty ("soundName").toString();
        // The sound's attributes are written afresh from the sound itself at every save.
        for (const char* attribute : { "sound", "soundRate", "soundName" })
            tree.removeProperty (attribute, nullptr);

        const juce::String map = tree.getProperty ("midiMap").toString();
        tree.removeProperty ("midiMap", nullptr);
        for (const auto& token : juce::StringArray::fromTokens (map, ",", {}))
        {
            const int target = learnIndex (token.upToFirstOccurrenceOf (":", false, false));
            if (target < 0)
                continue;
            // Only a learnable controller (0-119, not the pedal) or -1 for none can be bound.
            const int controller = token.fromFirstOccurrenceOf (":", false, false).getIntValue();
            learnCC[(size_t) target].store (controller >= 0 && controller < 120 && controller != 64 ? controller : -1);
        }

        keepUnnamedValues (tree);
        parameters.replaceState (tree);
        resetNonFiniteParameters();

        if (sound.isNotEmpty() && isSaneSampleRate (rate))
        {
            auto samples = soundFromBase64 (sound);
            if (samples.size() >= (size_t) minimumSavedSamples)
                publish (std::move (samples), rate, name);
        }
    }
    catch (...)
    {
        // A state that cannot be restored (for instance out of memory) leaves what could not be applied.
    }
}
