#pragma once

#include <juce_core/juce_core.h>

namespace veldrin::decoder
{

/** The program's arguments as full Unicode text (argv is not that on every system). */
juce::StringArray programArguments (int argc, char** argv);

/** Narrows what this process can do and reach before it reads untrusted data: no descriptors
    inherited from the host, bounded memory and time, no core files or error dialogs, and a
    standard output that passes bytes unchanged. ProcessConfinement.cpp for POSIX systems,
    ProcessConfinementWindows.cpp for Windows (where the job the plug-in starts it in bounds its
    memory and ends it with its parent). */
void confineThisProcess();

} // namespace veldrin::decoder
