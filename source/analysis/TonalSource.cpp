/*
 * Breaks a sound into sinusoidal tracks and derives from them its key, its home note and two loops
 * to play. analyse() runs the steps in a fixed order, each leaving members that later ones read:
 * spectra give peaks, peaks give tracks, tracks give the key, the fundamental and the harmonic
 * flags, and those flags shape the masks that filter the sound before it is cut into loops. Peaks,
 * tracks and masks share one frame grid (4096 samples, 1024 apart), so a frame index means the
 * same place in each of them.
 */
#include "analysis/TonalSource.h"
#include "analysis/DcOffset.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace veldrin
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int frameSize = 4096;
constexpr int hop = 1024;
constexpr int halfBins = frameSize / 2;
constexpr int snapshotSize = 16384;

// A track still open while followPartials() walks the frames. It names its Track by index, because
// the vector of tracks grows and may move its elements. `missed` is 1 while the track's last entry
// is a filler for a frame without a matching peak.
struct Live
{
    int track;
    float lastFrequency, lastAmplitude;
    int missed;
};

/** Harmonic fit of a frequency ratio: near an integer n of 1..10, weighted down by √n. */
double harmonicFit (double x, int& n)
{
    // Without the division by √n, a candidate an octave too low would fit as well as the right
    // one, since harmonic n of one is harmonic 2n of the other. Example: x = 2.03 gives n = 2 and
    // off = 1, so the fit is 0.368 / 1.414 = 0.26.
    n = (int) std::round (x);
    // n is written even when the fit is 0 and may then be 0 itself, so a caller may divide by it
    // only after checking that the fit is positive.
    if (n < 1 || n > 10)
        return 0.0;
    const double off = (std::abs (x - n) / n) / 0.015;
    return std::exp (-off * off) / std::sqrt ((double) n);
}

// Both tables are built on the first call, whichever size is asked for, and the language keeps two
// threads from building one at the same time. Any size other than frameSize gets the 16384-point
// table.
const std::vector<float>& hannWindow (int size)
{
    static const std::vector<float> w4096 = [] {
        std::vector<float> w (frameSize);
        // Divided by the size, not by size - 1: this periodic form makes windows a quarter of
        // their length apart add up to a constant, which filtered() relies on.
        for (int n = 0; n < frameSize; ++n)
            w[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * n / frameSize));
        return w;
    }();
    static const std::vector<float> w16384 = [] {
        std::vector<float> w (snapshotSize);
        for (int n = 0; n < snapshotSize; ++n)
            w[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * n / snapshotSize));
        return w;
    }();
    return size == frameSize ? w4096 : w16384;
}

/** std::llround for |x| < 2^52, inline: the truncated value, moved by one when the part cut
    off is a half or more (ties away from zero). */
inline long long roundHalfAway (double x)
{
    const auto whole = (long long) x;
    const double cut = x - (double) whole;   // exact
    // Example: -2.5 truncates to -2 with -0.5 cut off and becomes -3; 2.4 leaves 0.4 and stays 2.
    return whole + (cut >= 0.5 ? 1 : 0) - (cut <= -0.5 ? 1 : 0);
}

// Returns `count` rows of snapshotBins magnitudes, laid end to end. Row s comes from 16384 samples
// centred on s * spacing, with the loop read as endless in both directions. The loop must not be
// empty, as its length is a divisor here, and snapshotBins must not exceed the 8193 bins of an
// order 14 transform.
std::vector<float> snapshotBank (const std::vector<float>& loop, double spacing, int count, RealTransform::Engine engine)
{
    std::vector<float> bank ((size_t) count * TonalSource::snapshotBins);
    RealTransform fft (14, RealTransform::Direction::forward, engine);
    const auto& window = hannWindow (snapshotSize);
    float* data = fft.input();
    const long long length = (long long) loop.size();
    for (int s = 0; s < count; ++s)
    {
        for (int i = 0; i < snapshotSize; ++i)
        {
            long long index = roundHalfAway (i - 8192 + s * spacing);
            if (index < 0 || index >= length)
            {
                // The remainder takes the sign of the index, hence the correction: with a length
                // of 1000, -8192 leaves -192 and becomes 808. A loop shorter than the window is
                // simply repeated within it.
                index %= length;
                if (index < 0)
                    index += length;
            }
            data[i] = loop[(size_t) index] * window[(size_t) i];
        }
        fft.perform();
        RealTransform::magnitudes (fft.output(), bank.data() + (size_t) s * TonalSource::snapshotBins, TonalSource::snapshotBins);
    }
    return bank;
}
} // namespace

// A loudness figure that short silences or single bursts hardly move: the RMS of each whole block
// of 2048 samples, sorted, read three quarters of the way up. A remainder shorter than a block is
// left out. The result is always above zero, so callers can divide by it.
double TonalSource::rms75 (const std::vector<float>& v)
{
    const size_t blocks = v.size() / 2048;
    if (blocks == 0)
        return 1.0e-4;
    std::vector<double> values (blocks);
    for (size_t b = 0; b < blocks; ++b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < 2048; ++i)
            sum += (double) v[b * 2048 + i] * v[b * 2048 + i];
        values[b] = std::sqrt (sum / 2048.0);
    }
    std::sort (values.begin(), values.end());
    // The index stays below `blocks`: 8 blocks read entry 6, a single block reads entry 0.
    return std::max (1.0e-5, values[(size_t) (0.75 * (double) blocks)]);
}

// Correlates the pitch-class profile with a major and a minor reference turned to each of the 12
// tonics, and returns the tonic of the best match. Whether major or minor won is not passed on.
int TonalSource::findKey (const double profile[12])
{
    static constexpr double major[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    static constexpr double minor[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

    auto correlation = [&] (const double* reference, int tonic) {
        double mx = 0, my = 0;
        for (int i = 0; i < 12; ++i)
        {
            mx += profile[i];
            // Turns the reference so that its entry 0 falls on the tonic; the second + 12 and % 12
            // deal with negative remainders. Example: with tonic 9, pitch class 0 gives -9, then
            // 3, so it is compared with reference[3].
            my += reference[((i - tonic) % 12 + 12) % 12];
        }
        mx /= 12.0;
        my /= 12.0;
        double sxy = 0, sxx = 0, syy = 0;
        for (int i = 0; i < 12; ++i)
        {
            const double x = profile[i] - mx, y = reference[((i - tonic) % 12 + 12) % 12] - my;
            sxy += x * y;
            sxx += x * x;
            syy += y * y;
        }
        // Dividing by both spreads makes the result independent of the profile's overall level; a
        // side without any spread counts as uncorrelated.
        return sxx > 0 && syy > 0 ? sxy / std::sqrt (sxx * syy) : 0.0;
    };

    // A flat profile (every pitch class the very same value, as when nothing pitched was
    // tracked) correlates with no key: keep the default. Exactly flat is meant.
    if (std::all_of (profile, profile + 12, [&] (double v) { return ! (v < profile[0]) && ! (v > profile[0]); }))
        return defaultTonic;

    int best = 0;
    // Below any correlation, so the first key tried is taken. Later ones must be strictly better:
    // ties stay with the lower tonic, and with major before minor.
    double bestCorrelation = -2.0;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (const double* reference : { major, minor })
        {
            const double r = correlation (reference, tonic);
            if (r > bestCorrelation)
            {
                bestCorrelation = r;
                best = tonic;
            }
        }
    return best;
}

// Needs `tonic` and `tracks` to be set. The home note is first placed from the median pitch, which
// stands if no fundamental is found; otherwise note and homeNote are overwritten from the
// fundamental. Also sets harmonicity and the tracks' harmonic flags, which filtered() reads. The
// pitches are taken by value because they are sorted here.
void TonalSource::findFundamental (std::vector<std::pair<double, double>> pitches)
{
    // Home note from the weighted median pitch, placed in the octave of the tonic nearest to it.
    double median = 57.0;
    if (! pitches.empty())
    {
        std::sort (pitches.begin(), pitches.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        double total = 0.0;
        for (const auto& p : pitches)
            total += p.second;
        double running = 0.0;
        for (const auto& p : pitches)
        {
            running += p.second;
            // The first pitch at which the summed weight reaches half of the total, so loud tracks
            // pull the median more than numerous faint ones.
            if (running >= 0.5 * total)
            {
                median = p.first;
                break;
            }
        }
    }
    // Example: tonic 9 and median 64 give 55 / 12 = 4.58, rounded to 5, hence note 69.
    homeNote = std::clamp (tonic + 12 * (int) std::round ((median - tonic) / 12.0), 36, 84);
    note = homeNote;

    struct T { double frequency, weight; };
    std::vector<T> summaries;
    double totalWeight = 1.0e-12;
    for (const auto& track : tracks)
    {
        double fw = 0.0, w = 0.0;
        for (size_t i = 0; i < track.frequencies.size(); ++i)
        {
            // Each track is reduced to its mean frequency, weighted by squared amplitude so that
            // faint, less certain frames count little, and to the sum of those weights.
            const double a2 = (double) track.amplitudes[i] * track.amplitudes[i];
            fw += track.frequencies[i] * a2;
            w += a2;
        }
        summaries.push_back ({ w > 0.0 ? fw / w : 0.0, w });
        totalWeight += w;
    }

    auto score = [&] (double candidate) {
        double sum = 0.0;
        int n = 0;
        for (const auto& t : summaries)
            sum += t.weight * harmonicFit (t.frequency / candidate, n);
        return sum;
    };

    // Each track may itself be harmonic 1 to 4 of the fundamental, so a fundamental with no track
    // of its own can still be found: tracks at 200 and 300 Hz both propose 100 Hz.
    double best = 0.0, bestScore = -1.0;
    for (const auto& t : summaries)
        for (int divisor = 1; divisor <= 4; ++divisor)
        {
            const double candidate = t.frequency / divisor;
            if (candidate < 45.0)
                continue;
            const double s = score (candidate);
            // A later candidate has to win by more than 1 %, so near ties stay with the earlier
            // one, which for a single track is the smaller divisor and higher frequency. The
            // starting score of -1 lets the first candidate through.
            if (s > 1.01 * bestScore)
            {
                bestScore = s;
                best = candidate;
            }
        }

    if (best <= 0.0)
    {
        fundamental = 0.0;
        harmonicity = 0.0f;
        return;
    }

    double weighted = 0.0, weights = 0.0;
    for (const auto& t : summaries)
    {
        int n = 0;
        const double b = harmonicFit (t.frequency / best, n) * t.weight;
        if (b > 0.0)
        {
            // Each fitting track votes for the fundamental with its own frequency divided by its
            // harmonic number, which refines the candidate: with a best of 220 Hz, a track at 442
            // Hz votes for 221. A positive fit guarantees n >= 1.
            weighted += t.frequency * b / n;
            weights += b;
        }
    }
    fundamental = weighted / weights;
    // The share of the tracks' energy that fits the series, already reduced by √n, so a sound made
    // of high harmonics scores below 1 even when perfectly in tune.
    harmonicity = (float) std::clamp (weights / totalWeight, 0.0, 1.0);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        int n = 0;
        // An exact tenth harmonic fits at 0.316, so 0.2 admits all ten. The tolerated mistuning
        // shrinks from about 1.9 % for the first harmonic to about 1 % for the tenth.
        tracks[i].harmonic = harmonicFit (summaries[i].frequency / fundamental, n) > 0.2;
    }
    // `note` keeps the fraction of a semitone (440 Hz is exactly 69), while homeNote is the
    // nearest whole note within its range.
    note = 12.0 * std::log2 (fundamental / 440.0) + 69.0;
    homeNote = std::clamp ((int) std::round (note), 24, 96);
}

// Lowers what lies away from the harmonic tracks to `floor`, frame by frame: window, transform,
// mask, transform back, overlap and add. Needs sampleRate, frameCount, frameTracks and the
// harmonic flags from the earlier steps. Below a harmonicity of 0.25 the mask is 1 throughout and
// nothing is lowered.
std::vector<float> TonalSource::filtered (const std::vector<float>& x, float floor, RealTransform::Engine engine) const
{
    const int length = (int) x.size();
    std::vector<float> out ((size_t) length, 0.0f);
    RealTransform forward (12, RealTransform::Direction::forward, engine);
    RealTransform inverse (12, RealTransform::Direction::inverse, engine);
    const auto& window = hannWindow (frameSize);
    float* data = forward.input();
    std::vector<float> mask (halfBins + 1);
    // Four Hann windows overlap at each inner sample and add up to 2, and no second window follows
    // the inverse, so 0.5 restores the level. The inverse's own scale factor is folded in here.
    const float overlapGain = 0.5f * inverse.inverseGain();
    const bool harmonicEnough = harmonicity >= 0.25f;

    for (int k = 0; k < frameCount; ++k)
    {
        const int start = k * hop;
        // All of the input is written for each frame, with zeros past the end of x, because
        // perform() may have overwritten it.
        for (int i = 0; i < frameSize; ++i)
            data[i] = start + i < length ? x[(size_t) (start + i)] * window[(size_t) i] : 0.0f;
        forward.perform();

        std::fill (mask.begin(), mask.end(), harmonicEnough ? floor : 1.0f);
        if (harmonicEnough)
        {
            for (int t : frameTracks[(size_t) k])
            {
                const auto& track = tracks[(size_t) t];
                if (! track.harmonic)
                    continue;
                const float f = track.frequencies[(size_t) (k - track.startFrame)];
                // The bin nearest to the frequency: at 48000 Hz, 1000 Hz lies at 85.3 and gives
                // bin 85.
                const int b = (int) std::lround (f * frameSize / sampleRate);
                auto raise = [&] (int bin, float value) {
                    if (bin >= 0 && bin <= halfBins)
                        mask[(size_t) bin] = std::max (mask[(size_t) bin], value);
                };
                raise (b, 1.0f);
                for (int d = 1; d <= 3; ++d)
                {
                    // The mask slopes down on both sides, as a windowed sine spreads over several
                    // bins. With a floor of 0.4 the three neighbours get 0.88, 0.76 and 0.64.
                    // Where tracks lie close together, raise() keeps the larger value, so their
                    // order does not matter.
                    const float value = 1.0f - 0.2f * (float) d * (1.0f - floor);
                    raise (b - d, value);
                    raise (b + d, value);
                }
            }
        }

        // The real inverse reads bins 0 .. halfBins; the upper half is their mirror image.
        const float* spectrum = forward.output();
        float* masked = inverse.input();
        for (int bin = 0; bin <= halfBins; ++bin)
        {
            masked[2 * bin] = spectrum[2 * bin] * mask[(size_t) bin];
            masked[2 * bin + 1] = spectrum[2 * bin + 1] * mask[(size_t) bin];
        }
        inverse.perform();
        const float* y = inverse.output();
        for (int i = 0; i < frameSize && start + i < length; ++i)
            out[(size_t) (start + i)] += overlapGain * y[i];
    }
    return out;
}

namespace
{
/** How alike the start of x and the stretch beginning at `end` are: the normalised correlation of
    their first `compare` samples (the head's energy given). Four ends at a time: each sum still
    runs over i in order (the same doubles as one end at a time), but eight independent sums keep
    the processor busy. Returns the best end among first, first - step, … above lowest. */
int mostAlikeEnd (const float* x, int first, int lowest, int step, int compare, double headEnergy)
{
    // Reads `compare` samples from each end tried, so first + compare must not pass the end of x.
    // If first is not above lowest, nothing is tried and first is returned.
    int end = first;
    double best = -2.0;
    constexpr int together = 4;
    for (int e = first; e > lowest; e -= step * together)
    {
        const float* tail[together];
        double dot[together], energy[together];
        for (int c = 0; c < together; ++c)
        {
            // The last group of four may reach below `lowest`, even below 0. Such ends are clamped
            // so that the reads stay inside the array, and the loop that compares the results
            // skips them.
            tail[c] = x + std::max (e - step * c, 0);
            dot[c] = 0.0;
            energy[c] = 1.0e-9;
        }
        for (int i = 0; i < compare; ++i)
        {
            const double h = x[i];
            for (int c = 0; c < together; ++c)
            {
                const double y = tail[c][i];
                dot[c] += h * y;
                energy[c] += y * y;
            }
        }
        for (int c = 0; c < together && e - step * c > lowest; ++c)
        {
            const double similarity = dot[c] / std::sqrt (headEnergy * energy[c]);
            // Strictly greater, so among equals the latest end wins, which gives the longest loop.
            if (similarity > best)
            {
                best = similarity;
                end = e - step * c;
            }
        }
    }
    return end;
}

double energyOf (const float* x, int count)
{
    // The tiny start value keeps the similarity's divisor above zero for a silent head.
    double energy = 1.0e-9;
    for (int i = 0; i < count; ++i)
        energy += (double) x[i] * x[i];
    return energy;
}
} // namespace

int TonalSource::loopSearchStride (double rate)
{
    // The smallest whole number of samples to average that brings the rate down to loopSearchRate
    // or below; 1 means that no coarse search is needed.
    return std::max (1, (int) std::ceil (rate / loopSearchRate));
}

// Cuts x at `end` and blends what followed the cut into the loop's start, so that the jump back
// continues the sound. A negative `end` asks for a search and receives the end found; any other
// value is used as it stands, which is how a second loop gets the length of the first.
std::vector<float> TonalSource::buildLoop (const std::vector<float>& x, int& end) const
{
    const int n = (int) x.size();
    const int crossfade = std::max (1, std::min (n / 4, (int) (0.6 * sampleRate)));
    if (end < 0)
    {
        const int firstEnd = n - crossfade;
        // Example: 10 s at 48000 Hz has 480000 samples and a crossfade of 28800, so ends are tried
        // from 451200 down to 439200, each compared over 7200 samples.
        const int lowestEnd = firstEnd - std::min (firstEnd / 3, (int) (0.25 * sampleRate));
        const int compare = std::min (crossfade / 2, (int) (0.15 * sampleRate));
        const int stride = loopSearchStride (sampleRate);
        if (stride == 1)
        {
            end = mostAlikeEnd (x.data(), firstEnd, lowestEnd, 2, compare, energyOf (x.data(), compare));
        }
        else
        {
            // Every other sample of a quarter second against a sixth of a second costs the square
            // of the rate: above the search's own rate, the best end is found on a copy averaged
            // over `stride` samples, then among the ends around it in the sound itself.
            std::vector<float> coarse ((size_t) (n / stride));
            // Samples left over after the last whole group of `stride` are dropped.
            for (size_t j = 0; j < coarse.size(); ++j)
            {
                float sum = 0.0f;
                for (int i = 0; i < stride; ++i)
                    sum += x[j * (size_t) stride + (size_t) i];
                coarse[j] = sum / (float) stride;
            }
            const int coarseCompare = std::max (1, compare / stride);
            const int coarseEnd = mostAlikeEnd (coarse.data(), firstEnd / stride, lowestEnd / stride, 1, coarseCompare,
                                                energyOf (coarse.data(), coarseCompare));
            // The fine ends keep the parity of the whole search's (firstEnd, firstEnd - 2, …).
            const int around = coarseEnd * stride + stride;
            // Example: a stride of 3 and a coarse end of 1000 give 3003, raised to 3004 if
            // firstEnd is even. The fine search then steps down by 2 and stops above 2994.
            const int from = std::min (firstEnd, around + ((firstEnd - around) & 1));
            const int to = std::max (lowestEnd, coarseEnd * stride - 2 * stride);
            end = mostAlikeEnd (x.data(), from, to, 2, compare, energyOf (x.data(), compare));
        }
    }

    std::vector<float> loop (x.begin(), x.begin() + end);
    // The fade can use neither more samples than follow the end nor more than the loop holds.
    const int fade = std::min ({ n - end, crossfade, end });
    for (int i = 0; i < fade; ++i)
    {
        const double angle = i * pi / (2.0 * fade);
        // At i = 0 the value is x[end] alone, the very sample that followed the loop's last one,
        // so the seam is continuous. Sine and cosine keep the summed power constant where the two
        // stretches are unrelated. Both are read from x, not from the partly blended loop.
        loop[(size_t) i] = (float) (x[(size_t) i] * std::sin (angle) + x[(size_t) (end + i)] * std::cos (angle));
    }
    return loop;
}

// Joins peaks of successive frames into tracks. A track has one entry for each frame from
// startFrame on, without gaps, so entry j belongs to frame startFrame + j; the later steps index
// by that rule. Peaks come loudest first, so louder ones choose their track before fainter ones.
std::vector<Track> TonalSource::followPartials (const std::vector<std::vector<Peak>>& peaksPerFrame)
{
    std::vector<Track> all;
    std::vector<Live> live;
    std::vector<bool> matched;
    for (int k = 0; k < (int) peaksPerFrame.size(); ++k)
    {
        const auto& peaks = peaksPerFrame[(size_t) k];
        // Runs parallel to `live`: whatever is added to one must be added to the other.
        matched.assign (live.size(), false);
        for (const auto& p : peaks)
        {
            int chosen = -1;
            // The widest jump allowed between frames, 3.5 % or about 0.6 of a semitone; within it
            // the nearest free track wins.
            float bestRatio = 1.035f;
            for (size_t i = 0; i < live.size(); ++i)
            {
                if (matched[i])
                    continue;
                const float a = live[i].lastFrequency, b = p.frequency;
                const float ratio = std::max (a, b) / std::min (a, b);
                if (ratio < bestRatio)
                {
                    bestRatio = ratio;
                    chosen = (int) i;
                }
            }
            if (chosen >= 0)
            {
                auto& track = all[(size_t) live[(size_t) chosen].track];
                track.frequencies.push_back (p.frequency);
                track.amplitudes.push_back (p.amplitude);
                live[(size_t) chosen] = { live[(size_t) chosen].track, p.frequency, p.amplitude, 0 };
                matched[(size_t) chosen] = true;
            }
            else
            {
                Track track;
                track.startFrame = k;
                track.frequencies.push_back (p.frequency);
                track.amplitudes.push_back (p.amplitude);
                all.push_back (std::move (track));
                live.push_back ({ (int) all.size() - 1, p.frequency, p.amplitude, 0 });
                // Marked as matched at once, so that no other peak of this frame joins the new
                // track and the pass below does not count it as missing.
                matched.push_back (true);
            }
        }

        // A partial missing for one frame is bridged; missing for a second, the track ends.
        std::vector<Live> stillLive;
        for (size_t i = 0; i < live.size(); ++i)
        {
            auto l = live[i];
            if (matched[i])
            {
                stillLive.push_back (l);
                continue;
            }
            auto& track = all[(size_t) l.track];
            if (l.missed == 0)
            {
                // The filler repeats the last frequency at 0.6 of its amplitude to keep one entry
                // per frame. A peak in the next frame carries on from it.
                track.frequencies.push_back (l.lastFrequency);
                track.amplitudes.push_back (0.6f * l.lastAmplitude);
                l.missed = 1;
                stillLive.push_back (l);
            }
            else
            {
                // Removes the filler of the frame before, so the track ends on its last real peak.
                track.frequencies.pop_back();
                track.amplitudes.pop_back();
            }
        }
        live = std::move (stillLive);
    }
    return all;
}

namespace
{
/** The magnitude spectrum of every frame (4096 samples, Hann-windowed, a hop apart), and the
    largest magnitude of them all. */
std::vector<float> frameSpectra (const std::vector<float>& samples, int frames, RealTransform::Engine engine, float& largest)
{
    // Each row has halfBins entries, bins 0 to 2047; the bin at half the sample rate is left out.
    std::vector<float> magnitudes ((size_t) frames * halfBins);
    largest = 1.0e-9f;
    RealTransform fft (12, RealTransform::Direction::forward, engine);
    const auto& window = hannWindow (frameSize);
    float* data = fft.input();
    for (int k = 0; k < frames; ++k)
    {
        for (int i = 0; i < frameSize; ++i)
            data[i] = samples[(size_t) (k * hop + i)] * window[(size_t) i];
        fft.perform();
        float* m = magnitudes.data() + (size_t) k * halfBins;
        RealTransform::magnitudes (fft.output(), m, halfBins);
        largest = std::max (largest, *std::max_element (m, m + halfBins));
    }
    return magnitudes;
}

/** Each frame's peaks that stand clear of their neighbours and of the threshold, placed between
    bins on the log-magnitude curve, loudest first and at most 36; adds their energy to `energy`. */
std::vector<std::vector<TonalSource::Peak>> framePeaks (const std::vector<float>& magnitudes, int frames, double rate,
                                                        float threshold, double& energy)
{
    // Also the size of the result when there are no frames: it stays empty rather than taking a
    // negative count.
    std::vector<std::vector<TonalSource::Peak>> peaksPerFrame ((size_t) std::max (frames, 0));
    std::vector<TonalSource::Peak> peaks;
    for (int k = 0; k < frames; ++k)
    {
        const float* m = magnitudes.data() + (long) k * halfBins;
        peaks.clear();
        // The tests below look up to 8 bins to either side, so this range keeps them within bins 2
        // to 2045 of the row.
        for (int c = 10; c <= 2037; ++c)
        {
            // Strict on the left but not on the right, so two equal neighbouring bins give one
            // peak, not two or none.
            if (! (m[c - 1] < m[c] && m[c] >= m[c + 1] && m[c] > m[c - 2] && m[c] >= m[c + 2] && m[c] >= threshold))
                continue;
            float neighbours = 0.0f;
            for (int j = 3; j <= 8; ++j)
                neighbours += m[c - j] + m[c + j];
            // The peak must reach three times the mean of the twelve bins 3 to 8 away on both
            // sides; the nearer bins are left out because the window spreads the peak itself into
            // them.
            if (m[c] < 3.0f * neighbours / 12.0f)
                continue;
            const double l = std::log (m[c - 1] + 1.0e-12), p = std::log (m[c] + 1.0e-12), r = std::log (m[c + 1] + 1.0e-12);
            const double curve = l - 2.0 * p + r;
            // The top of the parabola through the three log magnitudes, as an offset in bins.
            // Example: l = 1, p = 2, r = 1.5 give a curve of -1.5 and d = 0.17, towards the larger
            // neighbour. A nearly straight line has no usable top and keeps d = 0.
            const double d = std::abs (curve) > 1.0e-9 ? std::clamp (0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
            const double frequency = (c + d) * rate / frameSize;
            if (frequency < 50.0 || frequency > 0.45 * rate)
                continue;
            // A sine of amplitude 1 peaks at half the sum of the Hann window, 2048 / 2, so
            // dividing by 1024 turns the magnitude into the sine's amplitude.
            peaks.push_back ({ (float) frequency, (float) (std::exp (p - 0.25 * (l - r) * d) / 1024.0) });
        }
        // followPartials() relies on this order, and the cut to 36 keeps the loudest only because
        // of it. Equal peaks stay in order of frequency.
        std::stable_sort (peaks.begin(), peaks.end(), [] (const TonalSource::Peak& a, const TonalSource::Peak& b) { return a.amplitude > b.amplitude; });
        if (peaks.size() > 36)
            peaks.resize (36);
        for (const auto& p : peaks)
            energy += (double) p.amplitude * p.amplitude;
        peaksPerFrame[(size_t) k] = peaks;
    }
    return peaksPerFrame;
}
} // namespace

void TonalSource::analyse (std::vector<float> samples, double rate, RealTransform::Engine engine)
{
    // What is played comes from this sound's loops: an offset in it would ride on the output.
    removeDcOffset (samples, rate);

    sampleRate = rate;
    hopSeconds = hop / rate;
    // Kept at its own length, because the loops are cut from it and must not contain the padding
    // added below.
    const std::vector<float> original = samples;
    if (samples.size() < 5120)
        samples.resize (5120, 0.0f);
    // Counts only whole frames: the last one ends at (frameCount + 3) * 1024. The padded minimum
    // of 5120 samples gives 2 frames, the shortest length a track may have.
    frameCount = (int) (samples.size() / hop) - 3;

    float largest = 0.0f;
    const auto magnitudes = frameSpectra (samples, frameCount, engine, largest);
    double peakEnergy = 1.0e-12;
    const auto peaksPerFrame = framePeaks (magnitudes, frameCount, rate, 0.0018f * largest, peakEnergy);
    selectTracks (followPartials (peaksPerFrame), peakEnergy);
    findPitch();
    buildLoops (original, engine);
    // Aims at an RMS of 0.14: a loop measuring 0.28 gets 0.5. The limits keep faint sounds from
    // being raised without bound.
    worldGain = (float) std::clamp (0.14 / rms75 (loopA), 0.4, 12.0);
    findStartPosition();
    takeSnapshots (engine);
}

void TonalSource::selectTracks (const std::vector<Track>& all, double peakEnergy)
{
    // The tracks long enough to be partials, fewer if there are more than the sound's length
    // can carry (the loudest kept).
    auto selectLonger = [&] (double seconds) {
        // Example: at 48000 Hz a frame step is 21.3 ms, so 0.2 s needs 10 frames and 0.12 s needs
        // 6.
        const int minimum = std::max (2, (int) std::ceil (seconds / hopSeconds));
        std::vector<Track> kept;
        for (const auto& t : all)
            if ((int) t.frequencies.size() >= minimum)
                kept.push_back (t);
        return kept;
    };
    tracks = selectLonger (0.2);
    if (tracks.size() <= 2)
        tracks = selectLonger (0.12);

    // Five tracks per second of sound, but at least 8: 10 s allow about 50.
    const double limit = std::max (8.0, 5.0 * frameCount * hopSeconds);
    if ((double) tracks.size() > limit)
    {
        std::vector<double> sums;
        for (const auto& t : tracks)
            sums.push_back (std::accumulate (t.amplitudes.begin(), t.amplitudes.end(), 0.0));
        auto sorted = sums;
        std::sort (sorted.begin(), sorted.end(), std::greater<double>());
        // The amplitude sum of the last track within the limit. Tracks that tie with it are all
        // kept, so slightly more than the limit may remain.
        const double cut = sorted[(size_t) std::max (0, (int) limit - 1)];
        std::vector<Track> kept;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (sums[i] >= cut)
                kept.push_back (std::move (tracks[i]));
        tracks = std::move (kept);
    }

    // How much of the peaks' energy the tracks hold; their amplitudes relative to the loudest.
    double keptEnergy = 0.0;
    float loudest = 1.0e-9f;
    for (const auto& t : tracks)
        for (float a : t.amplitudes)
        {
            keptEnergy += (double) a * a;
            loudest = std::max (loudest, a);
        }
    // Has to come before the amplitudes are rescaled below, as peakEnergy was summed from the
    // unscaled ones. Fillers add energy that no peak had, one reason for the clamp.
    tonalness = (float) std::clamp (keptEnergy / peakEnergy, 0.0, 1.0);
    tonal = tonalness > 0.35f && tracks.size() > 3;
    // Puts the loudest entry at 0.5 and lifts faint ones: a tenth of the loudest becomes 0.1
    // instead of 0.05.
    for (auto& t : tracks)
        for (auto& a : t.amplitudes)
            a = 0.5f * std::pow (a / loudest, 0.7f);

    // The reverse index, from a frame to the tracks sounding in it. It holds positions in
    // `tracks`, so the selection must be final by now.
    frameTracks.assign ((size_t) std::max (frameCount, 0), {});
    for (size_t i = 0; i < tracks.size(); ++i)
        for (size_t j = 0; j < tracks[i].frequencies.size(); ++j)
        {
            const int frame = tracks[i].startFrame + (int) j;
            if (frame >= 0 && frame < frameCount)
                frameTracks[(size_t) frame].push_back ((int) i);
        }
}

void TonalSource::findPitch()
{
    // The tracks' pitch-class profile gives the key; their pitches, the home note and fundamental.
    double profile[12] = {};
    std::vector<std::pair<double, double>> pitches;
    for (const auto& t : tracks)
        for (size_t j = 0; j < t.frequencies.size(); ++j)
        {
            const double midi = 12.0 * std::log2 (t.frequencies[j] / 440.0) + 69.0;
            const double a2 = (double) t.amplitudes[j] * t.amplitudes[j];
            // Rounds to the nearest semitone and folds octaves together: 440 Hz is note 69 and
            // counts for class 9.
            profile[(((int) std::round (midi)) % 12 + 12) % 12] += a2;
            pitches.emplace_back (midi, a2);
        }
    // The key comes first because findFundamental() places the home note by it.
    tonic = findKey (profile);
    findFundamental (std::move (pitches));
}

void TonalSource::buildLoops (const std::vector<float>& original, RealTransform::Engine engine)
{
    // Loop A from the sound with its non-harmonic part lowered; loop B, where the sound is
    // harmonic enough, purified further, cut at the same end. Both at one gain, A peaking at 0.9.
    const bool harmonicEnough = harmonicity >= 0.25f;
    // Negative, so the first buildLoop() searches; the second receives the end found and cuts loop
    // B to the same length.
    int end = -1;
    loopA = buildLoop (filtered (original, 0.4f, engine), end);
    if (harmonicEnough)
        loopB = buildLoop (filtered (original, 0.02f, engine), end);

    float peak = 1.0e-6f;
    for (float v : loopA)
        peak = std::max (peak, std::abs (v));
    // Taken from A alone and applied to both, so the level between the loops stays as the filter
    // left it.
    const float gain = 0.9f / peak;
    for (auto& v : loopA)
        v *= gain;
    if (harmonicEnough)
        for (auto& v : loopB)
            v *= gain;
    else
        loopB = loopA;
    // The factor that brings the purified loop up to the loudness of loop A, from 1 to 6; it is 1
    // where B is a copy of A.
    pureGain = harmonicEnough ? (float) std::clamp (rms75 (loopA) / rms75 (loopB), 1.0, 6.0) : 1.0f;
}

void TonalSource::findStartPosition()
{
    // The first loudest 1.5 s of tracked energy, started 50 ms early.
    const int frames = frameCount;
    std::vector<double> energyPerFrame ((size_t) std::max (frames, 0), 0.0);
    for (int k = 0; k < frames; ++k)
        for (int t : frameTracks[(size_t) k])
        {
            const float a = tracks[(size_t) t].amplitudes[(size_t) (k - tracks[(size_t) t].startFrame)];
            energyPerFrame[(size_t) k] += (double) a * a;
        }
    const int windowFrames = std::max (1, (int) (1.5 / hopSeconds));
    double bestSum = -1.0;
    int bestFrame = -1;
    // Position 0 is tried even if the sound is shorter than the window, so a short sound still
    // gets a sum.
    for (int p = 0; p == 0 || p + windowFrames <= frames; ++p)
    {
        double sum = 0.0;
        for (int k = p; k < std::min (frames, p + windowFrames); ++k)
            sum += energyPerFrame[(size_t) k];
        // A later window must hold over 2 % more energy, so a steady sound starts at its beginning
        // instead of wherever a tiny maximum falls.
        if (sum > 1.02 * bestSum)
        {
            bestSum = sum;
            bestFrame = p;
        }
    }
    // Example: frame 100 at 48000 Hz lies at sample 102400 and gives 100000.
    startPosition = bestSum > 0.0 ? std::max (0.0, bestFrame * (double) hop - 0.05 * sampleRate) : 0.0;
    // The tracks cover the whole sound but the loop ends earlier, so the position can fall past
    // its end.
    if (startPosition >= (double) loopA.size())
        startPosition = 0.0;
}

void TonalSource::takeSnapshots (RealTransform::Engine engine)
{
    // Long-window spectra of both loops every 0.15 s, for the stretch player.
    if (loopA.size() >= 64)
    {
        snapshotSpacing = std::max (1.0, 0.15 * sampleRate);
        // Rounded up so that the last stretch is covered too: 451200 samples at a spacing of 7200
        // need 63 snapshots.
        snapshotCount = std::max (1, (int) std::ceil ((double) loopA.size() / snapshotSpacing));
        snapshotsA = snapshotBank (loopA, snapshotSpacing, snapshotCount, engine);
        // buildLoops() makes B a copy of A for sounds that are not harmonic enough; the bank is
        // then copied instead of computed twice.
        snapshotsB = loopB == loopA ? snapshotsA : snapshotBank (loopB, snapshotSpacing, snapshotCount, engine);
    }
    else
    {
        snapshotCount = 0;
    }
}

} // namespace veldrin
