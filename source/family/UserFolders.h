#pragma once

#include <juce_core/juce_core.h>

namespace family
{

/*  The per-user folders whose place differs between systems, in one seam: UserFolders.cpp is the
    POSIX form (Linux, and macOS where it differs), UserFoldersWindows.cpp the Windows form. */

/** Where a program keeps files it can make again (caches): $XDG_CACHE_HOME or ~/.cache on Linux,
    ~/Library/Caches on macOS, the roaming application data folder on Windows. */
juce::File userCacheFolder();

/** The folder of mounted drives: "/Volumes" on macOS; on Linux the first existing of
    /media/<user>, /run/media/<user>, /mnt; an empty File where there is none (Windows, whose
    drives have no one folder). */
juce::File mountedDrivesFolder();

} // namespace family
