#pragma once

#include <functional>

namespace veldrin
{

/** Bit-for-bit equality of two floating-point values, where exactly that is meant: a cache keyed
    on a value (recompute when it changes at all), or telling true silence from a tiny signal.
    Not for comparing results of arithmetic, which want a tolerance. */
template <typename Float>
constexpr bool exactlyEqual (Float a, Float b) noexcept
{
    return std::equal_to<Float>() (a, b);
}

} // namespace veldrin
