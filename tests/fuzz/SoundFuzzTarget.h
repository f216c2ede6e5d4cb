#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrin::fuzz
{

/** Reads arbitrary bytes as the decoder program reads a sound file. The first byte chooses the
    file's extension and whether the channels are mixed; the rest is the file. Crashes, hangs,
    sanitizer reports and a result that breaks its limits are the failures. */
int readArbitrarySound (const uint8_t* data, size_t size);

} // namespace veldrin::fuzz
