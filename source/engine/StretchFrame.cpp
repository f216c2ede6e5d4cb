#include "engine/StretchFrame.h"
#include "engine/Synth.h"
#include "engine/Xorshift.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace veldrin
{

static_assert (StretchFrame::bins == TonalSource::snapshotBins, "frames are made from the analysis's snapshots");

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int maxPeaks = 40;
} // namespace

void StretchFrame::State::allocate()
{
    for (auto* ring : { &leftRing, &rightRing })
        ring->assign (size, 0.0f);
}

void StretchFrame::State::restart (uint32_t seed, double position)
{
    random = seed;
    sourcePosition = position;
    ringPosition = 0;
    samplesSinceFrame = 0;
    hopsSinceStart = 0;
}

void StretchFrame::State::advanceHop()
{
    for (auto* ring : { &leftRing, &rightRing })
        std::fill (ring->begin() + ringPosition, ring->begin() + ringPosition + hop, 0.0f);
    ringPosition = (ringPosition + hop) & (size - 1);
    samplesSinceFrame = 0;
    hopsSinceStart = std::min (hopsSinceStart + 1, framesPerWindow);
}

void StretchFrame::prepare (RealTransform::Engine engine)
{
    if (left == nullptr || transformEngine != engine)
    {
        left = std::make_unique<RealTransform> (order, RealTransform::Direction::inverse, engine);
        right = std::make_unique<RealTransform> (order, RealTransform::Direction::inverse, engine);
    }
    transformEngine = engine;
    const float gain = left->inverseGain();
    std::vector<float> synthesisWindowSquared (size), firstWindowSquared (size);
    for (auto* w : { &scaledSynthesisWindow, &scaledFirstWindow })
        w->resize (size);
    for (int i = 0; i < size; ++i)
    {
        const float w = (float) std::sin (3.14159265358979323846 * (i + 0.5) / size);
        const float firstW = i < size / 2 ? 1.0f : w;   // a voice's first frame starts at full level
        scaledSynthesisWindow[(size_t) i] = w * gain;
        scaledFirstWindow[(size_t) i] = firstW * gain;
        synthesisWindowSquared[(size_t) i] = w * w;
        firstWindowSquared[(size_t) i] = firstW * firstW;
    }
    // The energy under sample s of hop h: the first frame's window set it (while h < framesPerWindow),
    // then each later frame added its own, oldest first; in float, in that order.
    hopNorms.resize ((size_t) (framesPerWindow + 1) * hop);
    for (int h = 0; h <= framesPerWindow; ++h)
        for (int s = 0; s < hop; ++s)
        {
            float energy = h < framesPerWindow ? firstWindowSquared[(size_t) (h * hop + s)] : 0.0f;
            for (int j = std::max (1, h - framesPerWindow + 1); j <= h; ++j)
                energy += synthesisWindowSquared[(size_t) ((h - j) * hop + s)];
            hopNorms[(size_t) (h * hop + s)] = 1.0f / std::sqrt (energy + 1.0e-9f);
        }
    const int steps = stretchKernels::phaseTableSize;
    phaseTable.resize (2 * steps);
    for (int k = 0; k < steps; ++k)
    {
        phaseTable[(size_t) (2 * k)] = (float) std::cos (twoPi * k / (double) steps);
        phaseTable[(size_t) (2 * k + 1)] = (float) std::sin (twoPi * k / (double) steps);
    }
    // Build the generator's jump tables here rather than on the audio thread's first use.
    xorshift32Jump (1u, 1u);

    magnitudes.assign (bins, 0.0f);
    floorMagnitudes.assign (bins, 0.0f);
    transposed.assign (bins, 0.0f);
}

void StretchFrame::placeAtRandomPhases (State& st, RealTransform& side)
{
    // Bins 0 .. lastBin with random phases; the real inverse transform takes the upper half as conjugate.
    auto* data = side.input();
    data[0] = transposed[0];
    data[1] = 0.0f;
    stretchKernels::placeAtRandomPhases (transposed.data(), st.random, phaseTable.data(), data, lastBin);
    data[2 * lastBin] = transposed[(size_t) lastBin];
    data[2 * lastBin + 1] = 0.0f;
}

void StretchFrame::synthesise (State& st, bool first)
{
    // Left draws its phases first, right goes on from where left left the generator.
    placeAtRandomPhases (st, *left);
    placeAtRandomPhases (st, *right);
    left->perform();
    right->perform();

    // Overlap-add both sides in one pass, in two contiguous runs around
    // the rings' end. A first frame covers the whole ring and starts it afresh: it is written
    // rather than added, so the rings need no clearing.
    const float* l = left->output();
    const float* r = right->output();
    const int start = st.ringPosition;
    const int firstRun = size - start;
    const float* window = first ? scaledFirstWindow.data() : scaledSynthesisWindow.data();
    auto add = [&] (int from, int to, int ringOffset) {
        stretchKernels::overlapAdd ({ l + from, r + from, window + from },
                              { st.leftRing.data() + ringOffset, st.rightRing.data() + ringOffset },
                              to - from, first);
    };
    add (0, firstRun, start);
    add (firstRun, size, 0);
}

double StretchFrame::render (State& st, const TonalSource& src, const WorldSettings& settings, double outRate,
                             double ratio, int note, bool first)
{
    const int count = src.snapshotCount;
    const double inRate = src.sampleRate;

    // Magnitudes between the two nearest snapshots, with the purified bank mixed in.
    double a = std::fmod (st.sourcePosition / src.snapshotSpacing, (double) count);
    if (a < 0.0)
        a += count;
    const int c = std::min ((int) a, count - 1);
    const float t = (float) (a - c);
    const int c2 = (c + 1) % count;
    const float* a0 = src.snapshotsA.data() + (size_t) c * bins;
    const float* a1 = src.snapshotsA.data() + (size_t) c2 * bins;
    const float purity = std::clamp (settings.purity, 0.0f, 1.0f);
    const bool pure = purity > 0.001f;
    auto& m = magnitudes;
    const auto blend = stretchKernels::blendSnapshots ({ a0, a1, pure ? src.snapshotsB.data() + (size_t) c * bins : nullptr,
                                                   pure ? src.snapshotsB.data() + (size_t) c2 * bins : nullptr },
                                                 t, purity, src.pureGain, m.data(), floorMagnitudes.data(), bins);

    // The strongest peaks, refined on a log parabola. A peak needs two neighbours on each side.
    struct Peak { int bin; double position; float magnitude; };
    Peak peaks[maxPeaks];
    int peakCount = 0;
    const float threshold = 0.025f * std::max (blend.largest, 1.0e-9f);
    constexpr int firstPeakBin = 4, lastPeakBin = lastBin - 5;
    for (int j = stretchKernels::firstAtLeast (m.data(), firstPeakBin, lastPeakBin + 1, threshold); j <= lastPeakBin;
         j = stretchKernels::firstAtLeast (m.data(), j + 1, lastPeakBin + 1, threshold))
    {
        const float v = m[(size_t) j];
        if (! (v > m[(size_t) j - 1] && v >= m[(size_t) j + 1] && v > m[(size_t) j - 2] && v >= m[(size_t) j + 2] && v >= threshold))
            continue;
        const double l = std::log (m[(size_t) j - 1] + 1.0e-12), p = std::log (v + 1.0e-12), r = std::log (m[(size_t) j + 1] + 1.0e-12);
        const double curve = l - 2.0 * p + r;
        const double d = std::abs (curve) > 1.0e-9 ? std::clamp (0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
        const Peak peak { j, j + d, v };
        if (peakCount < maxPeaks)
            peaks[peakCount++] = peak;
        else
        {
            auto* weakest = std::min_element (peaks, peaks + maxPeaks, [] (const Peak& x, const Peak& y) { return x.magnitude < y.magnitude; });
            if (v > weakest->magnitude)
                *weakest = peak;
        }
    }

    // The floor between the peaks.
    auto& floor = floorMagnitudes;   // a copy of the magnitudes so far
    for (int i = 0; i < peakCount; ++i)
    {
        const int e = peaks[i].bin;
        const float valley = std::min (m[(size_t) std::clamp (e - 5, 5, lastBin)], m[(size_t) std::clamp (e + 5, 5, lastBin)]);
        for (int b = std::max (4, e - 4); b <= std::min (lastBin, e + 4); ++b)
            floor[(size_t) b] = std::min (floor[(size_t) b], valley);
    }

    // The floor moved to the key's pitch.
    auto& out = transposed;
    const double floorStep = outRate / (inRate * ratio);
    const float floorGain = (float) (2.0 / std::sqrt (std::max (ratio, 0.05)));
    stretchKernels::readStepped (floor.data(), bins, floorStep, floorGain, out.data(), bins);

    // The peaks moved to the key's pitch, and pulled onto the scale by "tune".
    const double power = std::clamp (2.0 * settings.tune, 0.0, 1.0);
    for (int i = 0; i < peakCount; ++i)
    {
        const double r = peaks[i].position;
        double hz = inRate * r / size * ratio;
        if (hz > 30.0 && hz < 0.45 * outRate && power > 0.001)
        {
            const double x = 12.0 * std::log2 (hz / 440.0) + 69.0;
            const int targetNote = Synth::nearestAllowedNote (x, note, settings.tuningRoot, settings.scale);
            const double target = 440.0 * std::pow (2.0, (targetNote - 69) / 12.0);
            hz *= std::pow (target / hz, power);
        }
        const double h = hz * size / outRate;
        if (h < 2.0 || h > lastBin - 3.0)
            continue;
        const int centre = (int) std::round (h);
        for (int b = std::max (1, centre - 4); b <= std::min (lastBin, centre + 4); ++b)
        {
            const double from = b - h + r;
            const int k = (int) std::floor (from);
            if (k < 0 || k >= lastBin)
                continue;
            const float v = m[(size_t) k] + (m[(size_t) k + 1] - m[(size_t) k]) * (float) (from - k);
            out[(size_t) b] = std::max (out[(size_t) b], 2.0f * v);
        }
    }

    // Level match to the untransposed spectrum.
    const double inEnergy = blend.energy, outEnergy = stretchKernels::sumOfSquares (out.data(), bins);
    const float k = (float) (std::clamp (std::sqrt (inEnergy / (outEnergy + 1.0e-12)), 0.05, 30.0) * 1.18);

    for (auto& bin : out)
        bin *= k;

    // Random phases, independently for each side.
    synthesise (st, first);

    st.sourcePosition += (inRate / outRate) * hop / std::pow (1000.0, (double) settings.stretch);
    return st.sourcePosition;
}

} // namespace veldrin
