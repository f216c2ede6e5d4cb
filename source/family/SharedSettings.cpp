/*
 * Loads the settings into an in-memory XML document once, in the constructor, and answers every
 * lookup from it. Lookups, changes and the removal of duplicates all find an entry through
 * entryFor. setValue changes only the document and marks it; nothing reaches the disk until
 * saveIfNeeded is called.
 */
#include "family/SharedSettings.h"

#include "family/BoundedFileReading.h"
#include "family/PlainXml.h"

namespace family
{

SharedSettings::SharedSettings (juce::File settingsFile) : file (std::move (settingsFile))
{
    const auto bytes = readBoundedRegularFile (file, largestFile);
    if (! bytes)
        return;
    const auto xml = parsePlainXml (std::string_view (static_cast<const char*> (bytes->getData()), bytes->getSize()));
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return;
    // Only the entries the format has; each key once (the last one, as the framework reads it).
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        // Dropping the earlier entry lets the later one win: "scale" stored as 1 and then as 2
        // leaves only 2. The element is copied because the parsed tree is freed when the
        // constructor ends.
        if (auto* earlier = entryFor (name))
            document.removeChildElement (earlier, true);
        document.addChildElement (new juce::XmlElement (*value));
    }
}

juce::XmlElement* SharedSettings::entryFor (juce::StringRef key) const
{
    for (auto* value : document.getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return value;
    return nullptr;
}

juce::String SharedSettings::getValue (juce::StringRef key, const juce::String& fallback) const
{
    if (auto* entry = entryFor (key))
    {
        // A "val" attribute wins over a child element; a child comes back as its XML text on one
        // line.
        if (entry->hasAttribute ("val"))
            return entry->getStringAttribute ("val");
        if (auto* child = entry->getFirstChildElement())
            return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
    return fallback;
}

double SharedSettings::getDoubleValue (juce::StringRef key, double fallback) const
{
    const auto text = getValue (key);
    // An entry with empty text gives the fallback too, just as a missing key does.
    return text.isEmpty() ? fallback : text.getDoubleValue();
}

bool SharedSettings::containsKey (juce::StringRef key) const
{
    return entryFor (key) != nullptr;
}

void SharedSettings::setValue (const juce::String& key, const juce::var& value)
{
    auto* entry = entryFor (key);
    // Values are compared as text, and storing the same one again does not cause a write.
    if (entry != nullptr && entry->hasAttribute ("val") && entry->getStringAttribute ("val") == value.toString())
        return;
    if (entry == nullptr)
    {
        entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
    }
    entry->deleteAllChildElements();
    entry->setAttribute ("val", value.toString());
    changed = true;
}

bool SharedSettings::saveIfNeeded()
{
    if (! changed || file == juce::File())
        return true;
    if (! file.getParentDirectory().createDirectory())
        return false;
    // A FIFO or a link where the file should be is replaced, not written through.
    if (! document.writeTo (file))
        return false;
    // Cleared only after a successful write, so a later call tries again after a failure.
    changed = false;
    return true;
}

} // namespace family
