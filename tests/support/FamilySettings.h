#pragma once

// The settings file the maker's plug-ins share, as the window frame keeps it in a home folder.
#include <juce_core/juce_core.h>

namespace veldrin::test
{

inline juce::File familySettingsIn (const juce::File& home)
{
    return home.getChildFile ("Tesmoor").getChildFile ("Plugins.settings");
}

/** The "scale" the last window stored in that home folder, or -1 when there is none. */
inline double storedScaleIn (const juce::File& home)
{
    auto xml = juce::parseXML (familySettingsIn (home));
    if (xml == nullptr)
        return -1.0;
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == "scale")
            return value->getDoubleAttribute ("val");
    return -1.0;
}

} // namespace veldrin::test
