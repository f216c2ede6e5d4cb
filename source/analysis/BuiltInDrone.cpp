#include "analysis/BuiltInDrone.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

std::vector<float> BuiltInDrone::synthesise()
{
    // D2, A2, D3, F#3, A3, D4 in radians per second, each breathing at its own slow rate.
    static constexpr double frequency[6] = { 461.31146472600005, 691.150383, 922.560097599, 1162.3892805, 1382.300766, 1845.1201951980004 };
    static constexpr double breath[6] = { 0.314159265, 0.4461061563, 0.5780530476, 0.7099999389, 0.8419468302, 0.9738937215 };
    static constexpr double weight[6] = { 0.5, 0.5, 0.4, 0.22, 0.3, 0.16 };

    // The slow sines (breath and vibrato) advance by rotation, taken afresh from std::sin and
    // std::cos at the start of every run of `anchorEvery` samples: within a run the rotation
    // drifts by a few parts in 10^14, far below a float's rounding, and a third of the sines
    // cost the time of all of them.
    constexpr int anchorEvery = 256;
    struct Rotation
    {
        double sine, cosine, stepSine, stepCosine;

        void start (double angle, double step)
        {
            sine = std::sin (angle);
            cosine = std::cos (angle);
            stepSine = std::sin (step);
            stepCosine = std::cos (step);
        }
        void advance()
        {
            const double s = sine * stepCosine + cosine * stepSine;
            cosine = cosine * stepCosine - sine * stepSine;
            sine = s;
        }
    };
    Rotation breathing[6], vibrato[6];

    std::vector<float> samples (length);
    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        if (n % anchorEvery == 0)
            for (int k = 0; k < 6; ++k)
            {
                breathing[k].start (breath[k] * t + 1.3 * k, breath[k] / sampleRate);
                vibrato[k].start (0.7 * t + k, 0.7 / sampleRate);
            }
        double sum = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            const double amplitude = weight[k] * (0.55 + 0.45 * breathing[k].sine);
            sum += amplitude * std::sin (frequency[k] * t * (1.0 + 0.0008 * vibrato[k].sine));
            breathing[k].advance();
            vibrato[k].advance();
        }
        samples[(size_t) n] = (float) sum;
    }
    return samples;
}

const BuiltInDrone::Shared& BuiltInDrone::shared()
{
    static const Shared drone = [] {
        auto samples = synthesise();
        Shared s;
        s.copy = sixteenBitCopy (samples);
        auto analysis = std::make_shared<TonalSource>();
        analysis->analyse (std::move (samples), sampleRate);
        s.analysis = std::move (analysis);
        return s;
    }();
    return drone;
}

} // namespace veldrin
