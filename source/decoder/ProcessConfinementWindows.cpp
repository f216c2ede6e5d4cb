#include "decoder/ProcessConfinement.h"

#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace veldrin::decoder
{

juce::StringArray programArguments (int, char**)
{
    juce::StringArray arguments;
    int count = 0;
    if (auto* list = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            arguments.add (juce::String (list[i]));
        LocalFree (list);
    }
    return arguments;
}

void confineThisProcess()
{
    // A file that trips up a decoder ends this process quietly, without a dialog to click away.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _setmode (_fileno (stdout), _O_BINARY);   // the answer is bytes, not text with line ends
}

} // namespace veldrin::decoder
