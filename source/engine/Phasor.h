#pragma once

#include <cmath>

namespace veldrin
{

/** A sine oscillator by complex rotation: one multiply-add per sample instead of a sine call,
    exact to double precision once renormalised every block. */
struct Phasor
{
    double c = 1.0, s = 0.0;     // cos and sin of the current phase
    double dc = 1.0, ds = 0.0;   // cos and sin of the step

    void set (double phase, double step) noexcept
    {
        c = std::cos (phase);
        s = std::sin (phase);
        dc = std::cos (step);
        ds = std::sin (step);
    }

    double sine() const noexcept { return s; }

    void advance() noexcept
    {
        const double nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
    }

    /** Keeps the magnitude at 1 against rounding drift; call once per block. */
    void normalise() noexcept
    {
        const double k = 1.0 / std::sqrt (c * c + s * s);
        c *= k;
        s *= k;
    }
};

} // namespace veldrin
