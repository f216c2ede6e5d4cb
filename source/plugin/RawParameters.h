#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Every parameter the audio thread reads, one entry each: the parameter's ID is also the name of
    its slot in the block's snapshot. A new parameter the engines read is one more entry here. */
#define VELDRIN_RAW_PARAMETERS(X)                                                                  \
    X (tilt) X (world) X (space) X (level) X (depth)                                               \
    X (attack) X (release) X (cutoff) X (pluck) X (drive)                                          \
    X (attackW) X (releaseW) X (cutoffW) X (pluckW) X (driveW)                                     \
    X (wave) X (layer) X (layerAmt) X (scale)                                                      \
    X (pulse) X (pulseMix) X (rate) X (pattern) X (byNote) X (mode)                                \
    X (hm2) X (hm3) X (hm5) X (hm6) X (hm7) X (hm8)                                                \
    X (zr1) X (zr2) X (zr3) X (zr4) X (zr5) X (zr6) X (zr7) X (zr8)                                \
    X (still) X (tune) X (purity)                                                                  \
    X (sh2) X (sh3) X (sh5) X (sh6) X (sh7) X (sh8)                                                \
    X (wh2) X (wh3) X (wh5) X (wh6) X (wh7) X (wh8)                                                \
    X (fade) X (split1) X (split2) X (split3) X (zone1) X (zone2) X (zone3) X (zone4)

namespace veldrin
{

/** The framework's atomic raw values of the parameters the audio thread reads, fetched once, and
    the snapshot of them a block works from. Readers truncate choices and integers to int and count
    booleans as on above 0.5. */
class RawParameters
{
public:
    enum Id : int
    {
#define VELDRIN_RAW_PARAMETER_ID(name) name,
        VELDRIN_RAW_PARAMETERS (VELDRIN_RAW_PARAMETER_ID)
#undef VELDRIN_RAW_PARAMETER_ID
        count
    };

    /** The parameter ID of a slot. */
    static const char* idOf (int slot) noexcept;

    /** Fetches the raw value of every slot's parameter (message thread, once). */
    void bind (juce::AudioProcessorValueTreeState& parameters);

    /** The values of one block, read once at its top. */
    class Snapshot
    {
    public:
        float operator[] (int slot) const noexcept { return values[(size_t) slot]; }
        int asInt (int slot) const noexcept { return (int) values[(size_t) slot]; }
        bool on (int slot) const noexcept { return values[(size_t) slot] > 0.5f; }

    private:
        friend class RawParameters;
        std::array<float, count> values {};
    };

    Snapshot snapshot() const noexcept;

    /** One value now, for readers outside the block (the editor's routing question). */
    float live (int slot) const noexcept { return slots[(size_t) slot]->load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>*, count> slots {};
};

} // namespace veldrin
