/*
 * Works out two per-user places afresh at each call, from the environment and the file system.
 * Neither function creates anything, so the cache folder may not exist yet, while a drives folder
 * was a directory when it was checked.
 */
#include "family/UserFolders.h"

namespace family
{

juce::File userCacheFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Caches");
   #else
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    // An unset or relative value is not an absolute path, so ~/.cache is used instead.
    return juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
   #endif
}

juce::File mountedDrivesFolder()
{
    juce::StringArray candidates;
   #if JUCE_MAC
    candidates.add ("/Volumes");
   #else
    // The user name only ever names one folder below these places.
    const auto user = juce::SystemStats::getLogonName();
    if (user.isNotEmpty() && ! user.containsChar ('/') && user != "." && user != "..")
    {
        candidates.add ("/media/" + user);
        candidates.add ("/run/media/" + user);
    }
    candidates.add ("/mnt");
   #endif
    // The order decides: /mnt is reached only when neither per-user folder exists.
    for (const auto& path : candidates)
        if (juce::File (path).isDirectory())
            return juce::File (path);
    return {};
}

} // namespace family
