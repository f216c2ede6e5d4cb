// The synth's pulse sequencer: rhythm tables and the step that re-plays held keys.
#include "engine/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veldrin
{

const char* const Synth::rhythmNames[32] = {
    "Sparse", "Heartbeat", "Rolling", "Rain", "Waltz", "Cascade", "Tide", "Dense",
    "Tresillo", "Bell", "Bossa", "Shuffle", "Gallop", "Breath", "March", "Stutter",
    "Clave 3-2", "Rumba clave", "Nova", "Twelve", "Dembow", "Phase", "Dotted", "Nine",
    "Lub-dub", "Gamelan", "Drift", "Samba", "Tumbao", "Slow waltz", "Swing", "Swell"
};

// Each row gives four tracks as hits, then steps in the cycle, for rhythms 0 to 15. Tracks with
// unequal step counts slide against each other: Sparse runs cycles of 8, 10, 7 and 6 steps. The
// hit counts are those for a pulse amount of 0.5, and driftingHit scales them from there.
const Synth::DriftingRhythm Synth::patternTable[16] = {
    { { 2, 3, 2, 1 }, { 8, 10, 7, 6 } },     // Sparse
    { { 3, 2, 3, 2 }, { 8, 6, 7, 5 } },      // Heartbeat
    { { 5, 4, 5, 3 }, { 8, 6, 9, 5 } },      // Rolling
    { { 6, 5, 7, 4 }, { 16, 12, 16, 10 } },  // Rain
    { { 3, 2, 4, 2 }, { 6, 6, 6, 3 } },      // Waltz
    { { 7, 5, 6, 4 }, { 12, 9, 10, 8 } },    // Cascade
    { { 2, 3, 2, 3 }, { 12, 16, 9, 7 } },    // Tide
    { { 7, 5, 6, 4 }, { 8, 6, 8, 5 } },      // Dense
    { { 3, 3, 5, 2 }, { 8, 8, 8, 8 } },      // Tresillo
    { { 7, 7, 5, 3 }, { 12, 12, 12, 12 } },  // Bell
    { { 5, 3, 5, 7 }, { 16, 16, 16, 16 } },  // Bossa
    { { 4, 2, 6, 3 }, { 12, 12, 12, 12 } },  // Shuffle
    { { 3, 5, 3, 2 }, { 4, 8, 4, 4 } },      // Gallop
    { { 1, 1, 1, 1 }, { 8, 8, 12, 16 } },    // Breath
    { { 4, 2, 8, 4 }, { 8, 8, 16, 16 } },    // March
    { { 6, 4, 7, 5 }, { 8, 8, 8, 8 } },      // Stutter
};

// The sizeof of a string literal counts its ending zero, hence the - 1, so the tracks must be
// passed as literals and not as pointers.
#define VELDRIN_GROOVE(name, a, b, c, d, pa, pb, pc, pd) \
    { name, { (int) sizeof (a) - 1, (int) sizeof (b) - 1, (int) sizeof (c) - 1, (int) sizeof (d) - 1 }, { a, b, c, d }, { pa, pb, pc, pd } }

// Rhythms 16 to 31, in the same order as the second half of rhythmNames. Each track loops at its
// own string length, one character a step, and the four flags mark tracks whose start moves on
// with each cycle in stepEachKey.
const Synth::Groove Synth::grooves[16] = {
    VELDRIN_GROOVE ("Clave 3-2",   "X..x..x...x.x...", "..o...x...o...x.", "X...x...", "...x...x...x...x", false, false, false, false),
    VELDRIN_GROOVE ("Rumba clave", "X..x...x..x.x...", "o.....o...o.....", "X.....x.", "..x...x...x...x.", false, false, false, false),
    VELDRIN_GROOVE ("Nova",        "X..x..x...x..x..", "o.x.o.x.o.x.o.x.", "X.....x.", "X.......x.......", false, false, false, false),
    VELDRIN_GROOVE ("Twelve",      "X.x.xx.x.x.x", "x..x..x..x..", "X.....X.....", "..x..x..x..x", false, false, false, false),
    VELDRIN_GROOVE ("Dembow",      "X..xX.x.X..xX.x.", "..x.x.x.", "X.......X.......", "x.x.x.x.", false, false, false, false),
    VELDRIN_GROOVE ("Phase",       "xxx.xx.x.xx.", "xxx.xx.x.xx.", "X.....X.....", "o..o..o..o..", false, true, false, false),
    VELDRIN_GROOVE ("Dotted",      "X..x..x..x..x...", "..x..x..x..x....", "X..x..x.", "x..x..x..x..x...", false, false, false, false),
    VELDRIN_GROOVE ("Nine",        "X.x.x.x..", "x.x.x..x.", "X..x..x..", "X.x.x..", false, false, false, false),
    VELDRIN_GROOVE ("Lub-dub",     "X.x.....", "....X.x.........", "o.o.o.o.", "X...", false, false, false, false),
    VELDRIN_GROOVE ("Gamelan",     "x.xx.xx.", ".x..x..x", "X.......X.......", "..o...o...o...o.", false, false, false, false),
    VELDRIN_GROOVE ("Drift",       "X....", "X..x...", "X.......x..", "X.....x......", false, false, false, false),
    VELDRIN_GROOVE ("Samba",       "X.x.xx.x.x.xx.x.", "..x.....x.....x.", "X...X...", "o.o.o.o.o.o.o.o.", false, false, false, false),
    VELDRIN_GROOVE ("Tumbao",      "..x.x.X...x.x.X.", "X..x..x.", "X.......x.......", "o.o.o.o.", false, false, false, false),
    VELDRIN_GROOVE ("Slow waltz",  "X.x.x.", "..x.x.", "X.....x.x...", "X.o", false, false, false, false),
    VELDRIN_GROOVE ("Swing",       "X.xx.xX.xx.x", "..x..x..x..x", "X.....X.....", "o.o.o.o.o.o.", false, false, false, false),
    VELDRIN_GROOVE ("Swell",       "X.......o.......", "X.......x....", "..x.......o", "X......", false, false, false, false),
};

#undef VELDRIN_GROOVE

namespace
{
constexpr int pitchZone[12] = { 0, 7, 1, 7, 2, 3, 7, 4, 7, 5, 7, 6 };
constexpr float stabPan[6] = { 0.4f, -0.6f, 0.8f, -0.4f, 0.6f, -0.8f };

int positiveMod (int a, int m)
{
    return ((a % m) + m) % m;
}

/** A step of a drifting track: whether it plays, given the cycle position p and rotation r. */
bool driftingHit (int hitsBase, int steps, int p, int r, float pulseAmount)
{
    // The pulse amount scales the hits from half at 0 to one and a half times at 1, so 3 hits at
    // amount 1 become round(4.5) = 5. The clamp keeps at least one hit and at most one per step.
    const int k = std::clamp ((int) std::round (hitsBase * (pulseAmount + 0.5)), 1, steps);
    const int i = positiveMod (r + p, steps);
    // Spreads k hits as evenly as the cycle allows. With k = 3 and 8 steps the products modulo 8
    // run 0, 3, 6, 1, 4, 7, 2, 5, so steps 0, 3 and 6 play.
    return (i * k) % steps < k;
}

/** A groove step character: whether it plays at this pulse amount, and its velocity factor. */
bool grooveHit (char c, float pulseAmount, float& factor)
{
    // Raising the pulse amount brings in quieter steps: 'X' plays at any amount, 'x' from 0.25 and
    // 'o' from 0.55. Other characters are rests and leave factor unchanged.
    switch (c)
    {
        case 'X': factor = 1.0f; return true;
        case 'x': factor = 0.8f; return pulseAmount >= 0.25f;
        case 'o': factor = 0.5f; return pulseAmount >= 0.55f;
        default:  return false;
    }
}

float grooveTrackDensity (const char* s)
{
    const int length = (int) std::strlen (s);
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
        sum += (s[i] == 'X' || s[i] == 'x') ? 1.0f : (s[i] == 'o' ? 0.5f : 0.0f);
    return sum / (float) length;
}
} // namespace

int Synth::zoneOfNote (int note)
{
    return pitchZone[positiveMod (note, 12)];
}

double Synth::stepLengthForRate (int rateIndex)
{
    static constexpr double lengths[4] = { 0.25, 0.5, 1.0, 2.0 };
    return lengths[std::clamp (rateIndex, 0, 3)];
}

// The average over the four tracks of the share of steps that play, before the pulse amount is
// applied. Sparse gives (2/8 + 3/10 + 2/7 + 1/6) / 4, about 0.25.
float Synth::rhythmDensity (int index)
{
    index = std::clamp (index, 0, 31);
    float sum = 0.0f;
    for (int t = 0; t < 4; ++t)
    {
        if (index < 16)
            sum += (float) patternTable[index].hits[t] / (float) patternTable[index].steps[t];
        else
            sum += grooveTrackDensity (grooves[index - 16].steps[t]);
    }
    return sum / 4.0f;
}

// Sorts each page of 16 rhythms from sparsest to densest on the first call and keeps the result,
// so the returned pointer to 16 indexes stays valid. Equal densities keep table order, and a page
// other than 0 gives the second.
const int* Synth::pageOrder (int page)
{
    struct Orders
    {
        int pages[2][16];
        Orders()
        {
            for (int p = 0; p < 2; ++p)
            {
                for (int i = 0; i < 16; ++i)
                    pages[p][i] = p * 16 + i;
                std::stable_sort (pages[p], pages[p] + 16,
                                  [] (int a, int b) { return rhythmDensity (a) < rhythmDensity (b); });
            }
        }
    };
    static const Orders orders;
    return orders.pages[page == 0 ? 0 : 1];
}

// Without harmonies the note is the key, or an octave higher for keys below 85 when asked. With
// them, the first step of a cycle plays the key itself and other hits walk through the enabled
// slots by hit count: with bits 0 and 2 set, counter 5 takes 5 % 2 = 1, which is slot 2.
int Synth::pulseNote (int key, int counter, bool first, bool octaveUp) const
{
    const int mask = settings.pulseHarmonyMask & 63;
    if (mask == 0)
        return octaveUp && key < 85 ? key + 12 : key;
    if (first)
        return key;
    int enabled[6], count = 0;
    for (int k = 0; k < 6; ++k)
        if (mask & (1 << k))
            enabled[count++] = k;
    return stepsAbove (key, harmonySteps (enabled[counter % count]));
}

void Synth::startPulseVoice (int note, float velocity, float pan)
{
    if (note < 0 || note > 127)
        return;
    // The gate lasts 2.2 pulse steps, held between 0.3 and 1.4 seconds. At half a second per beat
    // and a rate of 0.5 it is 2.2 * 0.25 = 0.55 seconds.
    const double gate = std::clamp (2.2 * settings.rate * samplesPerBeat / sampleRate, 0.3, 1.4);
    const double gatedRelease = std::min ((double) settings.release, 0.6);
    start (note, velocity, gate, pan, gatedRelease, -1, -1);
    if (onNote)
        onNote (note, velocity);
}

float Synth::pulseVelocityBase() const
{
    return 0.5f * settings.pulseAmount + 0.2f;
}

void Synth::playHit (int slot, int key, float factor, bool first)
{
    // The slot counts its hits, not its steps, so rests do not upset the alternation. Sides swap
    // on each hit, neighbouring slots with equal counts sit on opposite sides, and each fifth hit
    // asks for the octave.
    const int c = hits[(size_t) slot]++;
    const int note = pulseNote (key, c, first, c % 5 == 4);
    const float pan = ((c + slot) % 2 == 0) ? -1.0f : 1.0f;
    startPulseVoice (note, factor * pulseVelocityBase() * keyVelocity[(size_t) key], pan);
}

void Synth::step()
{
    const int a = stepCounter++;
    const float amount = settings.pulseAmount;
    const int keys = std::min (heldCount, numPulseSlots);
    if (settings.byNote)
        stepByNote (a, amount, keys);
    else if (std::clamp (settings.style, 0, 3) == 0)
        stepEachKey (a, amount, keys);
    else
        stepTogether (a, amount);
}

void Synth::stepByNote (int a, float amount, int keys)
{
    // Each held key plays the rhythm of its pitch's zone.
    for (int s = 0; s < keys; ++s)
    {
        const int key = heldKeys[(size_t) s];
        const int rhythm = std::clamp (settings.zoneRhythms[(size_t) zoneOfNote (key)], 0, 31);
        if (rhythm < 16)
        {
            const int steps = patternTable[rhythm].steps[0];
            const int p = a % steps;
            // a / steps is the number of finished cycles, so the rhythm turns by one step per
            // cycle. It comes from the shared counter, so keys with the same rhythm play together
            // here.
            if (driftingHit (patternTable[rhythm].hits[0], steps, p, a / steps, amount))
                playHit (s, key, p == 0 ? 1.0f : 0.8f, p == 0);
        }
        else
        {
            const auto& groove = grooves[rhythm - 16];
            const int j = a % groove.lengths[0];
            float factor = 0.0f;
            if (grooveHit (groove.steps[0][j], amount, factor))
                playHit (s, key, factor, j == 0);
        }
    }
}

void Synth::stepEachKey (int a, float amount, int keys)
{
    // Pulse style: each held key plays one of the rhythm's four tracks, turning on its own.
    const int pattern = std::clamp (settings.pattern, 0, 31);
    for (int s = 0; s < keys; ++s)
    {
        const int key = heldKeys[(size_t) s];
        const int t = s % 4;
        if (pattern < 16)
        {
            const int steps = patternTable[pattern].steps[t];
            const int p = a % steps;
            // Each new cycle after the first turns this slot's rhythm by one step, and the 2 * s
            // below adds a starting offset of two steps per slot.
            if (p == 0 && a > 0)
                ++rotation[(size_t) s];
            if (driftingHit (patternTable[pattern].hits[t], steps, p, rotation[(size_t) s] + 2 * s, amount))
                playHit (s, key, p == 0 ? 1.0f : 0.8f, p == 0);
        }
        else
        {
            const auto& groove = grooves[pattern - 16];
            const int length = groove.lengths[t];
            const int p = a % length;
            int j = p;
            if (groove.phase[t])
            {
                if (p == 0 && a > 0)
                    ++rotation[(size_t) s];
                j = (p + rotation[(size_t) s]) % length;
            }
            float factor = 0.0f;
            if (grooveHit (groove.steps[t][j], amount, factor))
                playHit (s, key, factor, p == 0);
        }
    }
}

void Synth::stepTogether (int a, float amount)
{
    // Climb, Wave and Stab share track 1 across all keys.
    const int pattern = std::clamp (settings.pattern, 0, 31);
    const int style = std::clamp (settings.style, 0, 3);
    bool hit = false, first = false;
    float factor = 0.0f;
    if (pattern < 16)
    {
        const int steps = patternTable[pattern].steps[0];
        const int p = a % steps;
        if (p == 0 && a > 0)
            ++rotation[0];
        hit = driftingHit (patternTable[pattern].hits[0], steps, p, rotation[0], amount);
        factor = p == 0 ? 1.0f : 0.8f;
        first = p == 0;
    }
    else
    {
        const auto& groove = grooves[pattern - 16];
        const int j = a % groove.lengths[0];
        hit = grooveHit (groove.steps[0][j], amount, factor);
        first = j == 0;
    }

    if (heldCount == 0 || ! hit)
        return;

    int sorted[maxHeldKeys];
    std::copy (heldKeys.begin(), heldKeys.begin() + heldCount, sorted);
    std::sort (sorted, sorted + heldCount);
    const int count = heldCount;
    const int c = hits[0]++;
    const float panSign = (c % 2 == 0) ? -1.0f : 1.0f;
    const float base = pulseVelocityBase();

    if (style == 3)
    {
        // All keys sound at once, up to the six lowest, since stabPan has six places. Multiplying
        // by panSign mirrors the spread on alternate hits.
        for (int j = 0; j < std::min (count, 6); ++j)
            startPulseVoice (sorted[j], keyVelocity[(size_t) sorted[j]] * base * factor * 0.8f, panSign * stabPan[j]);
        return;
    }

    int index = c % count;
    int period = count;
    if (style == 2 && count > 2)
    {
        // Goes up and back without repeating the ends: four keys give a period of 6 and the
        // indexes 0, 1, 2, 3, 2, 1.
        period = 2 * count - 2;
        const int x = c % period;
        index = x < count ? x : period - x;
    }
    const int key = sorted[index];
    // Each third pass through the keys asks for the octave, which pulseNote grants only when no
    // harmony is enabled. Three climbing keys rise on hits 6, 7 and 8.
    const int note = pulseNote (key, c, first, (c / std::max (period, 1)) % 3 == 2);
    startPulseVoice (note, base * keyVelocity[(size_t) key] * factor, panSign);
}

} // namespace veldrin
