/*
 * Turns a key and a number of scale steps into a note, and moves pitch ratios onto the scale. Both
 * count from harmonyRoot, the lowest held key, so the same key can give other notes as the held
 * keys change. The scale comes from the settings, clamped to the six table rows.
 */
#include "engine/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace veldrin
{

const int Synth::scaleSize[6] = { 7, 7, 7, 7, 5, 5 };

const int Synth::scaleNotes[6][7] = {
    { 0, 2, 4, 5, 7, 9, 11 },   // Major
    { 0, 2, 3, 5, 7, 8, 10 },   // Minor
    { 0, 2, 3, 5, 7, 9, 10 },   // Dorian
    { 0, 2, 4, 6, 7, 9, 11 },   // Lydian
    { 0, 2, 4, 7, 9, 0, 0 },    // Pentatonic major
    { 0, 3, 5, 7, 10, 0, 0 },   // Pentatonic minor
};

const int Synth::intervalSteps[2][6] = {
    { 1, 2, 4, 5, 6, 7 },       // seven-note scales
    { 1, 2, 3, 4, 4, 5 },       // pentatonic scales
};

namespace
{
// Rounds down where / rounds towards zero, so a key one semitone below the root lands in octave -1
// with c = 11, not in octave 0.
int floorDiv (int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

int Synth::clampedScale() const
{
    return std::clamp (settings.scale, 0, 5);
}

int Synth::harmonySteps (int slot) const
{
    return intervalSteps[clampedScale() >= 4 ? 1 : 0][std::clamp (slot, 0, 5)];
}

int Synth::harmonyRoot (int key) const
{
    const int lowest = lowestHeldKey();
    return lowest >= 0 ? lowest : key;
}

int Synth::stepsAbove (int key, int steps) const
{
    const int s = clampedScale();
    const int n = scaleSize[s];
    const int* degrees = scaleNotes[s];
    const int r = harmonyRoot (key);
    const int d = key - r;
    const int octave = floorDiv (d, 12);
    const int c = d - 12 * octave;

    int index = 0;
    int best = 1 << 30;
    for (int i = 0; i < n; ++i)
    {
        const int dist = std::abs (degrees[i] - c);
        if (dist < best)
        {
            best = dist;
            index = i;
        }
    }
    // A key just below the next octave counts as degree 0 of its own octave.
    if (std::abs (c - 12) < best)
        index = 0;

    // Counts in scale degrees across octaves. In Major with root 60, key 64 has index 2, so 2
    // steps give t = 4, and degrees[4] = 7 makes note 67.
    const int t = octave * n + steps + index;
    const int q = floorDiv (t, n);
    const int note = r + 12 * q + degrees[t - q * n];
    return note >= 101 ? note - 12 : note;
}

int Synth::nearestAllowedNote (double x, int note, int root, int scale)
{
    scale = std::clamp (scale, 0, 5);
    const int g = (int) std::round (x);
    int best = g;
    double bestDistance = 1.0e9;
    // Two semitones either way are enough, since no scale has a gap over three, and a tie goes to
    // the lower note.
    for (int m = g - 2; m <= g + 2; ++m)
    {
        bool allowed = (m - note) % 12 == 0;
        const int pitchClass = ((m - root) % 12 + 12) % 12;
        for (int i = 0; i < scaleSize[scale] && ! allowed; ++i)
            allowed = scaleNotes[scale][i] == pitchClass;
        if (allowed && std::abs (m - x) < bestDistance)
        {
            best = m;
            bestDistance = std::abs (m - x);
        }
    }
    return best;
}

double Synth::snapRatio (int note, double ratio) const
{
    if (ratio <= 1.0001)
        return ratio;
    // With note and root 60 in Major, a ratio of 1.5 is x = 67.02, which snaps to 67 and returns
    // 2^(7/12), about 1.498.
    const double x = note + 12.0 * std::log2 (ratio);
    const int best = nearestAllowedNote (x, note, harmonyRoot (note), clampedScale());
    return std::pow (2.0, (best - note) / 12.0);
}

} // namespace veldrin
