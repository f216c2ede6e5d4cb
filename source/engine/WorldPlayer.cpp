#include "engine/WorldPlayer.h"
#include "engine/Synth.h"
#include "engine/Envelopes.h"
#include "engine/VoicePool.h"
#include "engine/Xorshift.h"

#include <algorithm>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <cmath>

namespace veldrin
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Σ x², in eight float lanes the compiler can vectorise, then summed in double. */
double sumOfSquares (const float* x, int n)
{
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] += x[i + k] * x[i + k];
    double sum = 0.0;
    for (float lane : lanes)
        sum += lane;
    for (; i < n; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

struct SnapshotPair
{
    const float *a0, *a1, *b0, *b1;   // b0 and b1 may be null: no purified bank mixed in
};

struct BlendResult
{
    float largest;
    double energy;   // Σ m²
};

/** One pass over the bins: m = the magnitudes at fraction t between two snapshots of bank A,
    mixed with bank B × pureGain by `purity` when B is given; written to m and floorCopy. */
template <bool withB>
BlendResult blendInto (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    float largest[8], energy[8];
    for (int k = 0; k < 8; ++k)
        largest[k] = energy[k] = 0.0f;
    auto at = [&] (int i, int lane) {
        float v = s.a0[i] * (1.0f - t) + s.a1[i] * t;
        if constexpr (withB)
            v = v * (1.0f - purity) + (s.b0[i] * (1.0f - t) + s.b1[i] * t) * pureGain * purity;
        m[i] = floorCopy[i] = v;
        largest[lane] = largest[lane] < v ? v : largest[lane];
        energy[lane] += v * v;
    };
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
            at (j + k, k);
    for (; j < n; ++j)
        at (j, 0);
    BlendResult result { 0.0f, 0.0 };
    for (int k = 0; k < 8; ++k)
    {
        result.largest = std::max (result.largest, largest[k]);
        result.energy += energy[k];
    }
    return result;
}

BlendResult blendSnapshots (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n)
{
    return s.b0 != nullptr ? blendInto<true> (s, t, purity, pureGain, m, floorCopy, n)
                           : blendInto<false> (s, t, purity, pureGain, m, floorCopy, n);
}

/** The first index in [from, end) whose value is at least `threshold`, or `end`. Blocks of eight
    below it are passed over with one comparison each (most of a spectrum lies below it). */
int firstAtLeast (const float* x, int from, int end, float threshold)
{
    int j = from;
#if defined(__SSE2__)
    const __m128 limit = _mm_set1_ps (threshold);
    for (; j + 8 <= end; j += 8)
        if (_mm_movemask_ps (_mm_or_ps (_mm_cmpge_ps (_mm_loadu_ps (x + j), limit), _mm_cmpge_ps (_mm_loadu_ps (x + j + 4), limit))) != 0)
            break;
#endif
    while (j < end && x[j] < threshold)
        ++j;
    return j;
}

/** out[l] = x[l × step] × gain for l in [0, count), read linearly between neighbours; positions
    beyond the last of the `size` values give 0. The position runs in 32.32 fixed point: exact
    steps and no float-to-int conversions in the loop. */
void readStepped (const float* x, int size, double step, float gain, float* out, int count)
{
    const uint64_t fixedStep = std::max<uint64_t> (1, (uint64_t) std::llround (std::min (step, 65536.0) * 4294967296.0));
    const uint64_t last = (uint64_t) (size - 1) << 32;
    const int inside = (int) std::min<uint64_t> ((uint64_t) count, (last + fixedStep - 1) / fixedStep);   // positions < last
    uint64_t position = 0;
    int l = 0;
#if defined(__SSE2__)
    // Four at a time: two vectors of two 64-bit positions; the whole parts index the reads, the top
    // 24 bits of the fractions weight them.
    __m128i positions01 = _mm_set_epi64x ((long long) fixedStep, 0), positions23 = _mm_set_epi64x ((long long) (3 * fixedStep), (long long) (2 * fixedStep));
    const __m128i advance = _mm_set1_epi64x ((long long) (4 * fixedStep));
    const __m128 fractionScale = _mm_set1_ps (1.0f / 16777216.0f), g = _mm_set1_ps (gain);
    for (; l + 4 <= inside; l += 4)
    {
        const __m128 p01 = _mm_castsi128_ps (positions01), p23 = _mm_castsi128_ps (positions23);
        const __m128i whole = _mm_castps_si128 (_mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m128i part = _mm_castps_si128 (_mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128 fraction = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (part, 8)), fractionScale);
        alignas (16) uint32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole);
        const __m128 below = _mm_setr_ps (x[index[0]], x[index[1]], x[index[2]], x[index[3]]);
        const __m128 above = _mm_setr_ps (x[index[0] + 1], x[index[1] + 1], x[index[2] + 1], x[index[3] + 1]);
        _mm_storeu_ps (out + l, _mm_mul_ps (_mm_add_ps (below, _mm_mul_ps (_mm_sub_ps (above, below), fraction)), g));
        positions01 = _mm_add_epi64 (positions01, advance);
        positions23 = _mm_add_epi64 (positions23, advance);
    }
    position = (uint64_t) l * fixedStep;
#endif
    for (; l < inside; ++l, position += fixedStep)
    {
        const auto i = (size_t) (position >> 32);
        const float fraction = (float) (int32_t) ((position >> 8) & 0xFFFFFFu) * (1.0f / 16777216.0f);
        out[l] = (x[i] + (x[i + 1] - x[i]) * fraction) * gain;
    }
    for (; l < count; ++l, position += fixedStep)
        out[l] = position == last ? x[size - 1] * gain : 0.0f;
}

/** The phase table index a draw selects: its low 24 bits scaled to 0..4095. */
inline size_t phaseIndex (uint32_t draw) noexcept
{
    return (draw >> 12) & 4095u;
}

/** Bin b of an interleaved complex spectrum: its magnitude at the phase `state` selects from the
    interleaved (cos, sin) table. */
inline void placeOne (const float* magnitudes, uint32_t state, const float* rotation, float* data, int b)
{
    const float* pair = rotation + 2 * phaseIndex (state);
    data[2 * b] = magnitudes[b] * pair[0];
    data[2 * b + 1] = magnitudes[b] * pair[1];
}

/** Bins [b, b + 4) of an interleaved complex spectrum: each magnitude at the phase its state
    selects from the interleaved (cos, sin) table. */
inline void placeFour (const float* magnitudes, const uint32_t* states, const float* rotation, float* data, int b)
{
#if defined(__SSE2__)
    // The indexes fit in 16 bits, so each comes out of the vector in one instruction.
    const __m128i index = _mm_and_si128 (_mm_srli_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (states)), 12), _mm_set1_epi32 (4095));
    auto pairs = [rotation] (int first, int second) {
        const __m128 low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (rotation + 2 * first));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (rotation + 2 * second));
    };
    const __m128 m = _mm_loadu_ps (magnitudes + b);
    _mm_storeu_ps (data + 2 * b, _mm_mul_ps (_mm_unpacklo_ps (m, m), pairs (_mm_extract_epi16 (index, 0), _mm_extract_epi16 (index, 2))));
    _mm_storeu_ps (data + 2 * b + 4, _mm_mul_ps (_mm_unpackhi_ps (m, m), pairs (_mm_extract_epi16 (index, 4), _mm_extract_epi16 (index, 6))));
#else
    for (int k = 0; k < 4; ++k)
        placeOne (magnitudes, states[k], rotation, data, b + k);
#endif
}

/** Bins [1, end) of an interleaved complex spectrum at random phases: the generator advances once
    per bin, in bin order, from `random`, which is left at the last state drawn. The states are
    drawn a few at a time and used at once, never stored for the whole frame. */
void placeAtRandomPhases (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end)
{
    XorshiftPieces walk (random, end - 1);
    const int length = walk.length();
    uint32_t block[XorshiftPieces::pieces][4];
    for (int i = 0; i < length; i += 4)
    {
        walk.next (block);
        for (int p = 0; p < XorshiftPieces::pieces; ++p)
            placeFour (magnitudes, block[p], rotation, data, 1 + p * length + i);
    }
    for (int b = 1 + XorshiftPieces::pieces * length; b < end; ++b)
        placeOne (magnitudes, walk.nextOfTheRest(), rotation, data, b);
    random = walk.last();
}

/** x wrapped into [0, m). */
double wrapInto (double x, double m)
{
    double r = x - std::floor (x / m) * m;
    return r >= m ? r - m : r;
}

/** 4-point Catmull-Rom read of a loop at a position already wrapped into [0, size). */
float catmullRom (const float* data, int size, double position)
{
    const int i1 = std::min ((int) position, size - 1);
    const float t = (float) (position - i1);
    const int i0 = i1 == 0 ? size - 1 : i1 - 1;
    const int i2 = i1 + 1 == size ? 0 : i1 + 1;
    const int i3 = i2 + 1 == size ? 0 : i2 + 1;
    const float y0 = data[i0], y1 = data[i1], y2 = data[i2], y3 = data[i3];
    return y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
}
} // namespace

namespace
{
struct GrainWindowTable
{
    float values[257];
    GrainWindowTable()
    {
        for (int k = 0; k < 256; ++k)
            values[k] = (float) (0.5 - 0.5 * std::cos (twoPi * k / 256.0));
        values[256] = 0.0f;
    }
};
const GrainWindowTable& grainWindowTable()
{
    static const GrainWindowTable table;
    return table;
}
} // namespace

float WorldPlayer::grainWindowAt (float x)
{
    const auto& table = grainWindowTable();
    x = std::clamp (x, 0.0f, 0.9999f * 255.0f);
    const int i = (int) x;
    return table.values[i] + (table.values[i + 1] - table.values[i]) * (x - (float) i);
}

void WorldPlayer::reset()
{
    for (auto& v : voices)
    {
        v.active = false;
        v.level = 0.0f;
    }
    sustain = false;
    queueCount = 0;
    startedThisBlock = 0;
}

void WorldPlayer::prepare (double newRate)
{
    sampleRate = newRate;
    if (fft == nullptr)
        fft = std::make_unique<juce::dsp::FFT> (14);
    synthesisWindow.resize (frameSize);
    firstWindow.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
    {
        const float w = (float) std::sin (3.14159265358979323846 * (i + 0.5) / frameSize);
        synthesisWindow[(size_t) i] = w;
        firstWindow[(size_t) i] = i < frameSize / 2 ? 1.0f : w;   // a voice's first frame starts at full level
    }
    phaseTable.resize (2 * 4096);
    for (int k = 0; k < 4096; ++k)
    {
        phaseTable[(size_t) (2 * k)] = (float) std::cos (twoPi * k / 4096.0);
        phaseTable[(size_t) (2 * k + 1)] = (float) std::sin (twoPi * k / 4096.0);
    }
    // Build the shared tables here rather than on the audio thread's first use.
    xorshift32Jump (1u, 1u);
    grainWindowAt (0.0f);

    frequency.assign (2 * frameSize, 0.0f);
    magnitudes.assign (bins, 0.0f);
    floorMagnitudes.assign (bins, 0.0f);
    transposed.assign (bins, 0.0f);
    for (auto& st : stretch)
    {
        for (auto* ring : { &st.energyRing, &st.leftRing, &st.rightRing })
            ring->assign (frameSize, 0.0f);
    }
    reset();
}

void WorldPlayer::beginStretching (Voice& v, uint32_t seed, double position)
{
    auto& st = stretch[(size_t) (&v - voices.data())];
    v.stretching = true;
    st.random = seed;
    st.sourcePosition = position;
    st.ringPosition = 0;
    st.samplesSinceFrame = 0;
    for (auto* ring : { &st.energyRing, &st.leftRing, &st.rightRing })
        std::fill (ring->begin(), ring->end(), 0.0f);
    stretchWindow (st, v.ratio, v.note, true);
}

void WorldPlayer::synthesiseInto (StretchState& st, std::vector<float>& ring, bool first, bool addEnergy)
{
    // Bins 0..8192 with random phases; the real inverse transform takes the upper half as conjugate.
    auto* data = frequency.data();
    const int half = frameSize / 2;
    data[0] = transposed[0];
    data[1] = 0.0f;
    placeAtRandomPhases (transposed.data(), st.random, phaseTable.data(), data, half);
    data[2 * half] = transposed[(size_t) half];
    data[2 * half + 1] = 0.0f;
    fft->performRealOnlyInverseTransform (data);

    // Overlap-add in two contiguous runs around the ring's end.
    const int start = st.ringPosition;
    const int firstRun = frameSize - start;
    const float* window = first ? firstWindow.data() : synthesisWindow.data();
    auto add = [&] (int from, int to, int ringOffset) {
        float* out = ring.data() + ringOffset - from;
        float* energy = st.energyRing.data() + ringOffset - from;
        if (addEnergy)
            for (int v = from; v < to; ++v)
            {
                out[v] += data[v] * window[v];
                energy[v] += window[v] * window[v];
            }
        else
            for (int v = from; v < to; ++v)
                out[v] += data[v] * window[v];
    };
    add (0, firstRun, start);
    add (firstRun, frameSize, 0);
}

double WorldPlayer::stretchWindow (StretchState& st, double ratio, int note, bool first)
{
    const auto& src = *source;
    const int count = src.snapshotCount;
    const double outRate = sampleRate, inRate = src.sampleRate;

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
    const auto blend = blendSnapshots ({ a0, a1, pure ? src.snapshotsB.data() + (size_t) c * bins : nullptr,
                                         pure ? src.snapshotsB.data() + (size_t) c2 * bins : nullptr },
                                       t, purity, src.pureGain, m.data(), floorMagnitudes.data(), bins);

    // The strongest peaks, refined on a log parabola.
    struct Peak { int bin; double position; float magnitude; };
    Peak peaks[40];
    int peakCount = 0;
    const float threshold = 0.025f * std::max (blend.largest, 1.0e-9f);
    for (int j = firstAtLeast (m.data(), 4, 8188, threshold); j <= 8187; j = firstAtLeast (m.data(), j + 1, 8188, threshold))
    {
        const float v = m[(size_t) j];
        if (! (v > m[(size_t) j - 1] && v >= m[(size_t) j + 1] && v > m[(size_t) j - 2] && v >= m[(size_t) j + 2] && v >= threshold))
            continue;
        const double l = std::log (m[(size_t) j - 1] + 1.0e-12), p = std::log (v + 1.0e-12), r = std::log (m[(size_t) j + 1] + 1.0e-12);
        const double curve = l - 2.0 * p + r;
        const double d = std::abs (curve) > 1.0e-9 ? std::clamp (0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
        const Peak peak { j, j + d, v };
        if (peakCount < 40)
            peaks[peakCount++] = peak;
        else
        {
            auto* weakest = std::min_element (peaks, peaks + 40, [] (const Peak& x, const Peak& y) { return x.magnitude < y.magnitude; });
            if (v > weakest->magnitude)
                *weakest = peak;
        }
    }

    // The floor between the peaks.
    auto& floor = floorMagnitudes;   // a copy of the magnitudes so far
    for (int i = 0; i < peakCount; ++i)
    {
        const int e = peaks[i].bin;
        const float valley = std::min (m[(size_t) std::clamp (e - 5, 5, 8192)], m[(size_t) std::clamp (e + 5, 5, 8192)]);
        for (int b = std::max (4, e - 4); b <= std::min (8192, e + 4); ++b)
            floor[(size_t) b] = std::min (floor[(size_t) b], valley);
    }

    // The floor moved to the key's pitch.
    auto& out = transposed;
    const double floorStep = outRate / (inRate * ratio);
    const float floorGain = (float) (2.0 / std::sqrt (std::max (ratio, 0.05)));
    readStepped (floor.data(), bins, floorStep, floorGain, out.data(), bins);

    // The peaks moved to the key's pitch, and pulled onto the scale by "tune".
    const double power = std::clamp (2.0 * settings.tune, 0.0, 1.0);
    for (int i = 0; i < peakCount; ++i)
    {
        const double r = peaks[i].position;
        double hz = inRate * r / frameSize * ratio;
        if (hz > 30.0 && hz < 0.45 * outRate && power > 0.001)
        {
            const double x = 12.0 * std::log2 (hz / 440.0) + 69.0;
            const int targetNote = Synth::nearestAllowedNote (x, note, settings.tuningRoot, settings.scale);
            const double target = 440.0 * std::pow (2.0, (targetNote - 69) / 12.0);
            hz *= std::pow (target / hz, power);
        }
        const double h = hz * frameSize / outRate;
        if (h < 2.0 || h > 8189.0)
            continue;
        const int centre = (int) std::round (h);
        for (int b = std::max (1, centre - 4); b <= std::min (8192, centre + 4); ++b)
        {
            const double from = b - h + r;
            const int k = (int) std::floor (from);
            if (k < 0 || k >= 8192)
                continue;
            const float v = m[(size_t) k] + (m[(size_t) k + 1] - m[(size_t) k]) * (float) (from - k);
            out[(size_t) b] = std::max (out[(size_t) b], 2.0f * v);
        }
    }

    // Level match to the untransposed spectrum.
    const double inEnergy = blend.energy, outEnergy = sumOfSquares (out.data(), bins);
    const float k = (float) (std::clamp (std::sqrt (inEnergy / (outEnergy + 1.0e-12)), 0.05, 30.0) * 1.18);

    for (auto& bin : out)
        bin *= k;

    // Random phases, independently for each side.
    synthesiseInto (st, st.leftRing, first, true);
    synthesiseInto (st, st.rightRing, first, false);

    st.sourcePosition += (inRate / outRate) * frameHop / std::pow (1000.0, (double) settings.stretch);
    return st.sourcePosition;
}

WorldPlayer::Voice* WorldPlayer::startVoice (int note, float velocity, int rootKey, int harmonySlot)
{
    if (source == nullptr)
        return nullptr;

    Voice& v = pickVoice (voices);
    v = Voice {};
    v.active = true;
    v.held = true;
    v.note = note;
    v.rootKey = rootKey >= 0 ? rootKey : note;
    v.harmonySlot = harmonySlot;
    v.order = ++startCounter;
    v.velocity = velocity;
    v.amplitude = std::pow (std::max (velocity, 0.0f), 0.8f) * source->worldGain;
    v.ratio = std::pow (2.0, (note - source->note) / 12.0);
    v.position = source->startPosition;
    v.attackLength = std::max ((double) settings.attack * sampleRate, 4.0);
    v.pluckEnvelope = 1.0;
    v.releaseLength = 50000.0;
    if (canStretch() && settings.stretch > 0.06f)
        beginStretching (v, (v.order - 1) * 40503u + (uint32_t) note * 2654435761u + 52848u, source->startPosition);
    else
        beginGrains (v);
    return &v;
}

void WorldPlayer::beginGrains (Voice& v)
{
    if (v.stretching)
        v.position = stretch[(size_t) (&v - voices.data())].sourcePosition;
    v.stretching = false;
    v.pitchLocked = false;
    for (auto& g : v.grains)
        g.active = false;

    const int length = std::max (512, (int) (0.12 * sampleRate));
    for (int offset : { 3 * length / 4, length / 2, length / 4, 0 })
        startGrain (v, length, offset);
    v.grainCountdown = length / 4;
}

void WorldPlayer::startGrain (Voice& v, int length, int offset)
{
    auto slot = std::find_if (v.grains.begin(), v.grains.end(), [] (const Grain& g) { return ! g.active; });
    if (slot == v.grains.end() || source == nullptr)
        return;

    const double rateRatio = source->sampleRate / sampleRate;
    const double speed = (1.0 - settings.stretch) * (1.0 - settings.stretch);
    double start = (length / 2 - offset) * rateRatio * speed + v.position;

    const double f0 = source->fundamental;
    if (settings.pitchLock && v.pitchLocked && f0 > 0.0)
    {
        // Keep the new grain a whole number of fundamental periods from the previous one's playback.
        const double elapsed = (double) (v.age - offset - v.lastGrainAge);
        const double d = (start - v.lastGrainStart - rateRatio * v.ratio * elapsed) * f0 / source->sampleRate;
        start += (std::round (d) - d) * source->sampleRate / f0;
    }
    v.lastGrainStart = start;
    v.lastGrainAge = v.age - offset;
    v.pitchLocked = true;

    const float pan = std::clamp ((float) (v.note - 60) * 0.003f + (v.grainCount % 2 == 0 ? 0.26f : 0.74f), 0.0f, 1.0f);
    slot->active = true;
    slot->offset = offset;
    slot->length = length;
    slot->start = start;
    slot->gainLeft = std::sqrt (1.0f - pan);
    slot->gainRight = std::sqrt (pan);
    slot->readStep = v.ratio * rateRatio;
    slot->readPosition = wrapInto (start + (offset - length / 2) * slot->readStep, (double) source->loopA.size());
    slot->windowScale = 255.0f / (float) length;
    ++v.grainCount;
}

void WorldPlayer::release (Voice& v) const
{
    if (v.releasing)
        return;
    v.releasing = true;
    v.held = false;
    v.sustained = false;
    v.releaseCounter = 0;
    v.releaseLength = std::max (200.0, sampleRate * std::max ((double) settings.release, 0.08));
}

float WorldPlayer::readLoop (double position, float purity) const
{
    const auto& a = source->loopA;
    const int size = (int) a.size();
    const float fromA = catmullRom (a.data(), size, position);
    if (purity <= 0.001f || source->loopB.size() != a.size())
        return fromA;
    const float fromB = catmullRom (source->loopB.data(), size, position);
    return fromA * (1.0f - purity) + fromB * purity * source->pureGain;
}

float WorldPlayer::grainSample (Voice& v, float purity, float& right)
{
    const int grainLength = std::max (512, (int) (0.12 * sampleRate));
    if (v.grainCountdown <= 0)
    {
        startGrain (v, grainLength, 0);
        v.grainCountdown = grainLength / 4;
    }
    --v.grainCountdown;

    const double loopLength = (double) source->loopA.size();
    float left = 0.0f;
    right = 0.0f;
    for (auto& g : v.grains)
    {
        if (! g.active)
            continue;
        // The read position steps on by itself instead of being recomputed from the offset.
        const float s = readLoop (g.readPosition, purity) * grainWindowAt ((float) g.offset * g.windowScale);
        left += s * g.gainLeft;
        right += s * g.gainRight;
        g.readPosition += g.readStep;
        if (g.readPosition >= loopLength)
            g.readPosition = wrapInto (g.readPosition, loopLength);
        if (++g.offset >= g.length)
            g.active = false;
    }
    return left;
}

void WorldPlayer::render (float* left, float* right, int numSamples)
{
    if (! hasPlayableSource() || numSamples <= 0)
        return;

    const double outRate = sampleRate;
    const double rateRatio = source->sampleRate / outRate;
    const double pluckCoeff = pluckCoefficient (settings.pluck, outRate);
    const int fadeLength = std::max (64, (int) (0.006 * outRate));
    const float grainGain = ((1.0f - source->tonalness) * 0.65f + 1.0f) * 0.5f;
    const float purity = std::clamp (settings.purity, 0.0f, 1.0f);
    const double speed = (1.0 - settings.stretch) * (1.0 - settings.stretch) * rateRatio;
    const bool stretchAvailable = canStretch();

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        auto& st = stretch[(size_t) (&v - voices.data())];
        bool ended = false;
        for (int i = 0; i < numSamples; ++i)
        {
            // Grains and stretching cross-fade over 6 ms; the thresholds differ to avoid flapping.
            float fade = 1.0f;
            if (v.mode == 0)
            {
                const bool wanted = stretchAvailable && settings.stretch > (v.stretching ? 0.04f : 0.06f);
                if (wanted != v.stretching)
                {
                    v.mode = 1;
                    v.fadeCounter = fadeLength - 1;
                }
            }
            else if (v.mode == 1)
            {
                const int c = v.fadeCounter--;
                fade = (float) c / (float) fadeLength;
                if (c == 1)
                {
                    if (v.stretching)
                        beginGrains (v);
                    else
                        beginStretching (v, (uint32_t) v.note * 2654435761u + v.order * 40503u + 12345u, v.position);
                    v.mode = 2;
                    v.fadeCounter = fadeLength;
                }
            }
            else
            {
                const int c = v.fadeCounter--;
                fade = 1.0f - (float) c / (float) fadeLength;
                if (c == 1)
                    v.mode = 0;
            }

            float sumLeft = 0.0f, sumRight = 0.0f;
            if (v.stretching)
            {
                if (st.samplesSinceFrame == frameHop)
                {
                    for (auto* ring : { &st.energyRing, &st.leftRing, &st.rightRing })
                        std::fill (ring->begin() + st.ringPosition, ring->begin() + st.ringPosition + frameHop, 0.0f);
                    st.ringPosition = (st.ringPosition + frameHop) & (frameSize - 1);
                    st.samplesSinceFrame = 0;
                    stretchWindow (st, v.ratio, v.note, false);
                }
                const auto index = (size_t) ((st.ringPosition + st.samplesSinceFrame) & (frameSize - 1));
                const float norm = 1.0f / std::sqrt (st.energyRing[index] + 1.0e-9f);
                sumLeft = st.leftRing[index] * norm;
                sumRight = st.rightRing[index] * norm;
                ++st.samplesSinceFrame;
            }
            else
            {
                sumLeft = grainSample (v, purity, sumRight);
            }

            const double a = std::min ((double) v.age / v.attackLength, 1.0);
            double e = a * a * (3.0 - 2.0 * a) * fade * v.pluckEnvelope;
            v.pluckEnvelope *= pluckCoeff;
            if (v.pluckEnvelope < 0.0004)
            {
                ended = true;
                break;
            }
            if (! releaseStep (v, e))
            {
                ended = true;
                break;
            }
            v.envelope = (float) e;

            const float gain = (float) e * v.amplitude * (v.stretching ? 1.0f : grainGain);
            left[i] += sumLeft * gain;
            right[i] += sumRight * gain;
            if (! v.stretching)
                v.position += speed;
            ++v.age;
        }

        if (ended)
            v.active = false;
        v.level = ended ? 0.0f : v.envelope * v.velocity;
    }
}

void WorldPlayer::enqueue (const PendingStart& entry)
{
    if (queueCount == queueCapacity)
    {
        std::move (queue.begin() + 1, queue.end(), queue.begin());
        --queueCount;
    }
    queue[(size_t) queueCount++] = entry;
}

void WorldPlayer::removeQueued (int key, int harmonySlot)
{
    auto end = std::remove_if (queue.begin(), queue.begin() + queueCount, [&] (const PendingStart& p) {
        return p.key == key && (harmonySlot == anySlot || p.harmonySlot == harmonySlot);
    });
    queueCount = (int) (end - queue.begin());
}

void WorldPlayer::markQueuedReleased (int key)
{
    for (int i = 0; i < queueCount; ++i)
        if (queue[(size_t) i].key == key)
            queue[(size_t) i].releasedWhileQueued = true;
}

} // namespace veldrin
