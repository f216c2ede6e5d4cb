#include "family/BinaryLocation.h"

#include <dlfcn.h>

namespace family
{

juce::File binaryContaining (const void* codeAddress)
{
    Dl_info info {};
    if (::dladdr (codeAddress, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    {
        const juce::File binary (juce::CharPointer_UTF8 (info.dli_fname));
        return binary.isSymbolicLink() ? binary.getLinkedTarget() : binary;
    }
    // The main program reports the name it was started by, which may be relative.
    return juce::File ("/proc/self/exe").getLinkedTarget();
}

} // namespace family
