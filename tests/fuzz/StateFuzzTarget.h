#pragma once

#include <cstddef>
#include <cstdint>

class VeldrinAudioProcessor;

namespace veldrin::fuzz
{

/** The long-lived prepared instrument every fuzz input is restored into. */
VeldrinAudioProcessor& sharedProcessor();

/** Saves the state and renders two blocks (a note, a controller, all-sound-off); false when a
    sample is not finite or beyond ±1. */
bool saveAndPlay (VeldrinAudioProcessor& processor);

/** Restores arbitrary bytes as a saved state into the shared instrument, then saves and renders.
    Crashes, hangs, exceptions and non-finite output are the failures. */
int restoreArbitraryState (const uint8_t* data, size_t size);

} // namespace veldrin::fuzz
