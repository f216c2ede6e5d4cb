/*
 * Answers with a system folder for caches and an empty File for drives.
 */
#include "family/UserFolders.h"

namespace family
{

juce::File userCacheFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File mountedDrivesFolder()
{
    return {};
}

} // namespace family
