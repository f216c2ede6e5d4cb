#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace family
{

/** The per-user settings file the maker's plug-ins share, in the framework's XML properties format
    (a PROPERTIES element of VALUE elements, each a "name" and a "val" or an XML child).

    Any program, another of the family's plug-ins or a broken disk, may have written it, so it is
    read as outside input: only a regular file of at most `largestFile` bytes, of plain XML (see
    `parsePlainXml`); anything else counts as no file at all. The keys of a readable file this
    program does not know are written back as they were; an unreadable file is replaced by a fresh
    one at the next save. */
class SharedSettings
{
public:
    static constexpr juce::int64 largestFile = 1 << 20;

    /** Reads the file now. */
    explicit SharedSettings (juce::File file);

    juce::String getValue (juce::StringRef key, const juce::String& fallback = {}) const;
    double getDoubleValue (juce::StringRef key, double fallback = 0.0) const;
    bool containsKey (juce::StringRef key) const;

    void setValue (const juce::String& key, const juce::var& value);

    /** Writes the file if a value changed since it was read (to a temporary file first, then moved
        into place, so no reader ever sees half a file); false if it could not be written. */
    bool saveIfNeeded();

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::XmlElement* entryFor (juce::StringRef key) const;

    juce::File file;
    juce::XmlElement document { "PROPERTIES" };
    bool changed = false;
};

} // namespace family
