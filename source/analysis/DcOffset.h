#pragma once

#include <vector>

namespace veldrin
{

/** The corner of the high-pass that takes a sound's offset away: far below anything heard. */
constexpr double dcCornerHz = 3.0;

/** Takes a sound's constant and slowly drifting offset away before it is analysed and played,
    so that no world voice puts an offset on the output. The mean goes first, then a one-pole
    high-pass at `dcCornerHz` runs forwards and backwards (no phase shift, so transients stay where
    they are, and no settling at the start of the sound). */
void removeDcOffset (std::vector<float>& samples, double sampleRate);

} // namespace veldrin
