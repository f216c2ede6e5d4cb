#pragma once

#include "plugin/VeldrinAudioProcessor.h"

#include <memory>
#include <vector>

namespace veldrin
{

/** The sound the user just took out of the world, kept for a few seconds so that it can be
    brought back as it was (its analysis, its 16-bit copy for the saved state, its name). Message
    thread. */
class RemovedSound
{
public:
    static constexpr juce::uint32 offeredForMs = 10000;

    /** Keeps the processor's current sound (unless it is the built-in drone). */
    void keep (const VeldrinAudioProcessor&, juce::uint32 now);
    /** Whether it can still be brought back: kept less than `offeredForMs` ago, and the world is
        still the drone it was replaced by (another sound, or a restored state, ends the offer). */
    bool isOffered (const VeldrinAudioProcessor&, juce::uint32 now) const;
    /** Makes it the world again and forgets it; false if it was not offered. */
    bool bringBack (VeldrinAudioProcessor&, juce::uint32 now);
    void forget();

    const juce::String& getName() const noexcept { return name; }

private:
    std::shared_ptr<const TonalSource> source;
    std::vector<juce::int16> copy;
    double rate = 0.0;
    juce::String name;
    juce::uint32 keptAt = 0;
};

} // namespace veldrin
