#pragma once

#include "analysis/SoundCopy.h"
#include "analysis/TonalSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace veldrin
{

/** The world when no sound is loaded: a slowly breathing six-partial drone on D. */
struct BuiltInDrone
{
    static constexpr double sampleRate = 22050.0;
    static constexpr int length = 352800;   // 16 seconds

    /** The drone's samples, synthesised in double precision and stored as float. */
    static std::vector<float> synthesise();

    /** Its analysis and 16-bit copy, computed once per process and shared (they never change). */
    struct Shared
    {
        std::shared_ptr<const TonalSource> analysis;
        std::vector<int16_t> copy;
    };
    static const Shared& shared();
};

} // namespace veldrin
