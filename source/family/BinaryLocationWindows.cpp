#include "family/BinaryLocation.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace family
{

juce::File binaryContaining (const void* codeAddress)
{
    HMODULE module = nullptr;
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR> (codeAddress), &module))
        module = nullptr;   // then the program itself
    // Paths may be longer than MAX_PATH: grow until the name fits.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2)
    {
        std::vector<wchar_t> name (size);
        const DWORD length = GetModuleFileNameW (module, name.data(), size);
        if (length == 0)
            return {};
        if (length < size)
            return juce::File (juce::String (name.data(), (size_t) length));
    }
    return {};
}

} // namespace family
