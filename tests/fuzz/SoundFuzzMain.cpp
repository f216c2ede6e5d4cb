// libFuzzer entry point for the decoder's reading; built by tools/fuzz-sound.sh.
#include "fuzz/SoundFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return veldrin::fuzz::readArbitrarySound (data, size);
}
