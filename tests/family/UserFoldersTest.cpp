// The per-user folders that differ between systems: where caches go on Linux.
#include "family/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if JUCE_LINUX
TEST (UserFolders, CachesGoWhereXdgSaysOrIntoTheHomeFoldersDotCache)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const char* kept = std::getenv ("XDG_CACHE_HOME");
    // Copied because the pointer getenv returned may no longer hold the old value once setenv runs
    // below; after this, kept serves just to tell whether the variable was set.
    const std::string before = kept != nullptr ? kept : "";
    struct Case
    {
        const char* xdg;   // nullptr: unset
        juce::File expected;
    };
    // An empty value and a relative one are expected to act like an unset variable, not to give an
    // empty or relative folder.
    const Case cases[] {
        { "/tmp/veldrin-xdg-cache", juce::File ("/tmp/veldrin-xdg-cache") },
        { nullptr, home.getChildFile (".cache") },
        { "", home.getChildFile (".cache") },
        { "relative/cache", home.getChildFile (".cache") },   // XDG takes only an absolute path
    };
    for (const auto& c : cases)
    {
        if (c.xdg != nullptr)
            setenv ("XDG_CACHE_HOME", c.xdg, 1);
        else
            unsetenv ("XDG_CACHE_HOME");
        EXPECT_EQ (family::userCacheFolder(), c.expected) << (c.xdg != nullptr ? c.xdg : "(unset)");
    }
    // The variable belongs to the whole process, so later tests see whatever is left here; unset
    // and empty are put back as different states.
    if (kept != nullptr)
        setenv ("XDG_CACHE_HOME", before.c_str(), 1);
    else
        unsetenv ("XDG_CACHE_HOME");
}
#endif
