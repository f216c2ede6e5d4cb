#pragma once

#include <cstdint>
#include <vector>

namespace veldrin
{

/** The 16-bit copy of a sound that a saved state keeps: peak-normalised to 0.9 of full scale and
    rounded to the nearest step. A copy made again from its own samples comes out the same. */
std::vector<int16_t> sixteenBitCopy (const std::vector<float>& samples);

/** The samples a 16-bit copy stands for (each step 1 / 32767), as the world analyses them, both
    when a sound is loaded and when a saved state brings it back. */
std::vector<float> samplesOfCopy (const std::vector<int16_t>& copy);

} // namespace veldrin
