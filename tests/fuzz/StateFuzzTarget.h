#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrin::fuzz
{

/** Restores arbitrary bytes as a saved state into one long-lived prepared instrument, then saves
    and renders a block. Crashes, hangs, exceptions and non-finite output are the failures. */
int restoreArbitraryState (const uint8_t* data, size_t size);

} // namespace veldrin::fuzz
