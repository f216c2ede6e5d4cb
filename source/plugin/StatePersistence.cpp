// The saved state: parameters, the MIDI-learn map and, for a loaded sound, the sound itself.
#include "plugin/VeldrinAudioProcessor.h"

#include "family/PlainXml.h"

#include <map>
#include <optional>
#include <string_view>

namespace
{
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

/** Decodes little-endian 16-bit samples; nothing when the text is not valid Base64. */
std::optional<std::vector<juce::int16>> soundFromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, text))
        return std::nullopt;
    const auto* bytes = static_cast<const juce::uint8*> (decoded.getData());
    const size_t count = decoded.getDataSize() / 2;
    std::vector<juce::int16> samples (count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (juce::int16) (bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

/** A rate as a musician reads it: whole hertz where it is whole. */
juce::String describeRate (double rate)
{
    if (std::isfinite (rate) && std::abs (rate - std::round (rate)) < 1.0e-9 && std::abs (rate) < 1.0e15)
        return juce::String ((juce::int64) std::llround (rate)) + " Hz";
    return juce::String (rate, 3) + " Hz";
}

/** The framework's binary XML wrapper, read defensively: only text of a plain shape is parsed
    (no entities or document types, no deep nesting, valid UTF-8), so that no project, however
    made, can stop or crash the host while it opens. */
std::unique_ptr<juce::XmlElement> stateXmlFrom (const void* data, size_t size, juce::String& why)
{
    const auto refuse = [&why] (const juce::String& reason) { why = reason; return std::unique_ptr<juce::XmlElement>(); };
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return refuse ("it is not a saved state (no state header)");
    if (size > VeldrinAudioProcessor::largestStateBytes)
        return refuse ("it is larger than any saved state");
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return refuse ("its header counts no text");
    auto length = std::min (size - 8, (size_t) count);
    const auto* text = static_cast<const char*> (data) + 8;
    while (length > 0 && text[length - 1] == 0)   // the wrapper's terminating zero
        --length;
    return family::parsePlainXml (std::string_view (text, length), &why);
}

/** A parameter value written as a finite decimal number, or nothing. */
std::optional<double> finiteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;
    auto p = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue (p);
    if (! p.isEmpty() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

/** At most the first `maxSamples` of a Base64 text of 16-bit samples: only that much is decoded. */
juce::String firstSamplesOf (const juce::String& base64, size_t maxSamples)
{
    const auto maxChars = (maxSamples * 2 + 2) / 3 * 4;
    return (size_t) base64.length() > maxChars ? base64.substring (0, (int) maxChars) : base64;
}
} // namespace

void VeldrinAudioProcessor::resetNonFiniteParameters()
{
    for (auto* param : getParameters())
        if (! std::isfinite (param->getValue()))
            param->setValueNotifyingHost (param->getDefaultValue());
}

juce::ValueTree VeldrinAudioProcessor::knownParametersFrom (const juce::XmlElement& restored)
{
    // Only the parameters this instrument has, each once: a value the state gives as a finite
    // number (the last one, if an id comes twice), else the current value, so that a state
    // naming only some parameters, an older or a truncated one, keeps the others as they are.
    std::map<juce::String, double> given;
    for (auto* child : restored.getChildWithTagNameIterator ("PARAM"))
        if (const auto value = finiteNumber (child->getStringAttribute ("value")))
            given[child->getStringAttribute ("id")] = *value;

    // In the order the tree keeps them now, so a state restored and saved again is the same text.
    juce::StringArray order;
    for (const auto& child : parameters.copyState())
        order.add (child.getProperty ("id").toString());
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            order.addIfNotAlreadyThere (ranged->getParameterID());

    juce::ValueTree tree (parameters.state.getType());
    for (const auto& id : order)
    {
        auto* ranged = parameters.getParameter (id);
        if (ranged == nullptr)
            continue;
        const auto found = given.find (id);
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", found != given.end() ? found->second : (double) ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        tree.appendChild (entry, nullptr);
    }
    return tree;
}

void VeldrinAudioProcessor::applyLearnMap (const juce::String& map)
{
    for (const auto& token : juce::StringArray::fromTokens (map, ",", {}))
    {
        const int target = learnIndex (token.upToFirstOccurrenceOf (":", false, false));
        if (target < 0)
            continue;
        // Only a learnable controller (0-119, not the pedal) or -1 for none can be bound.
        const int controller = token.fromFirstOccurrenceOf (":", false, false).getIntValue();
        learnCC[(size_t) target].store (controller >= 0 && controller < 120 && controller != 64 ? controller : -1);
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
    juce::String ignored;
    restoreState (data, (size_t) std::max (0, sizeInBytes), ignored);
}

bool VeldrinAudioProcessor::restoreState (const void* data, size_t size, juce::String& why)
{
    try
    {
        const auto xml = stateXmlFrom (data, size, why);
        if (xml == nullptr)
            return false;
        if (! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        {
            why = "its root element is " + xml->getTagName().substring (0, 40).quoted() + ", not \"STATE\"";
            return false;
        }

        // What the state holds beyond the parameters is read by name; anything else it carries is
        // left behind, so no later save writes it back.
        const auto sound = xml->getStringAttribute ("sound");
        const double rate = xml->hasAttribute ("soundRate") ? xml->getStringAttribute ("soundRate").getDoubleValue() : 44100.0;
        const auto name = xml->getStringAttribute ("soundName");

        applyLearnMap (xml->getStringAttribute ("midiMap"));
        parameters.replaceState (knownParametersFrom (*xml));
        resetNonFiniteParameters();

        if (! xml->hasAttribute ("sound"))
        {
            // Saved with the built-in drone: the drone comes back, whatever was loaded since.
            if (! isBuiltInSound())
                useBuiltInSound();
        }
        else if (const auto problem = restoreSound (sound, rate, name); problem.isNotEmpty())
        {
            const auto shownName = cleanSoundName (name).trim();
            postSoundNotice ("The saved sound " + (shownName.isEmpty() ? juce::String() : shownName.quoted() + " ")
                             + "could not be restored: " + problem + ". The world keeps its current sound.");
        }
        announceParameterValues();
        return true;
    }
    catch (...)
    {
        // A state that cannot be restored (for instance out of memory) leaves what could not be applied.
        why = "it could not be restored (out of memory)";
        return false;
    }
}

juce::String VeldrinAudioProcessor::restoreSound (const juce::String& base64, double rate, const juce::String& name)
{
    // What the file intake would refuse is refused here too, for the same reasons.
    if (! isSaneSampleRate (rate))
        return "its sample rate is " + describeRate (rate) + " (1000 Hz to 1000000 Hz are read)";

    // The same 20 s a sound file gives at most, cut before anything is decoded or analysed.
    const auto longest = (size_t) (longestSoundSeconds * rate);
    auto samples = soundFromBase64 (firstSamplesOf (base64, longest));
    if (! samples)
        return "its samples are not readable (the text is not Base64)";
    if (samples->size() > longest)
        samples->resize (longest);
    if (samples->empty())
        return "it holds no samples";
    if (samples->size() < (size_t) shortestSoundSamples)
        return "it holds " + juce::String ((juce::int64) samples->size()) + " samples (at least "
               + juce::String (shortestSoundSamples) + " are needed)";

    publishCopy (std::move (*samples), rate, name);
    return {};
}
