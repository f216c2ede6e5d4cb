/*
 * Plays one looped source as pitched voices and adds them to the caller's stereo buffers. A voice
 * sounds either as overlapping windowed grains read from the loop or as stretched frames read from
 * its rings; the stretch setting picks which, and render fades between them. prepare comes first,
 * as it allocates the rings. The voice at an index uses the stretch state at that index. Letting
 * go of keys only marks or releases voices, and render switches them off when their envelope runs
 * out; reset and stopAll cut them at once.
 */
#include "engine/WorldPlayer.h"
#include "engine/Envelopes.h"
#include "engine/VoicePool.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace veldrin
{

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** x wrapped into [0, m). */
double wrapInto (double x, double m)
{
    // Rounding down also brings negative positions into range. A tiny negative x can round up to
    // exactly m, which the last line turns into 0.
    double r = x - std::floor (x / m) * m;
    return r >= m ? r - m : r;
}

/** 4-point Catmull-Rom read of a loop at a position already wrapped into [0, size). */
float catmullRom (const float* data, int size, double position)
{
    const int i1 = std::min ((int) position, size - 1);
    const float t = (float) (position - i1);
    // The loop's ends join, so neighbours wrap: with size 1000 and position 999.5 the four points
    // are 998, 999, 0 and 1.
    const int i0 = i1 == 0 ? size - 1 : i1 - 1;
    const int i2 = i1 + 1 == size ? 0 : i1 + 1;
    const int i3 = i2 + 1 == size ? 0 : i2 + 1;
    const float y0 = data[i0], y1 = data[i1], y2 = data[i2], y3 = data[i3];
    return y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
}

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
}

void WorldPlayer::prepare (double newRate, RealTransform::Engine engine)
{
    sampleRate = newRate;
    frame.prepare (engine);
    // Build the grain window here rather than on the audio thread's first use.
    grainWindowAt (0.0f);
    for (auto& st : stretch)
        st.allocate();
    reset();
}

void WorldPlayer::beginStretching (Voice& v, uint32_t seed, double position)
{
    // The index comes from the voice's address, so v must be an element of voices, not a copy.
    auto& st = stretch[(size_t) (&v - voices.data())];
    v.stretching = true;
    st.restart (seed, position);
    stretchWindow (st, v.ratio, v.note, true);
}

double WorldPlayer::stretchWindow (StretchState& st, double ratio, int note, bool first)
{
    return frame.render (st, *source, settings, sampleRate, ratio, note, first);
}

WorldPlayer::Voice* WorldPlayer::startVoice (int note, float velocity, int rootKey, int harmonySlot)
{
    if (source == nullptr)
        return nullptr;

    // The picked voice may still be sounding. Assigning a fresh Voice clears what the old note
    // left in it.
    Voice& v = pickVoice (voices);
    v = Voice {};
    v.active = true;
    v.held = true;
    v.note = note;
    v.rootKey = rootKey >= 0 ? rootKey : note;
    v.harmonySlot = harmonySlot;
    v.order = ++startCounter;
    v.velocity = velocity;
    // A negative velocity is raised to 0 first, because pow of a negative base with this exponent
    // is not a number.
    v.amplitude = std::pow (std::max (velocity, 0.0f), 0.8f) * source->worldGain;
    v.ratio = std::pow (2.0, (note - source->note) / 12.0);
    v.position = source->startPosition;
    v.attackLength = std::max ((double) settings.attack * sampleRate, 4.0);
    v.pluckEnvelope = 1.0;
    v.releaseLength = 50000.0;
    // The seed mixes start order and note, so striking the same note again starts from a different
    // one. The threshold matches the one render uses for entering the stretch player, so a new
    // voice does not switch straight away.
    if (canStretch() && settings.stretch > 0.06f)
        beginStretching (v, (v.order - 1) * 40503u + (uint32_t) note * 2654435761u + 52848u, source->startPosition);
    else
        beginGrains (v);
    return &v;
}

void WorldPlayer::beginGrains (Voice& v)
{
    // Takes over the place the stretch player had reached. This must come before the flag is
    // cleared, which tells whether there is such a place.
    if (v.stretching)
        v.position = stretch[(size_t) (&v - voices.data())].sourcePosition;
    v.stretching = false;
    v.pitchLocked = false;
    for (auto& g : v.grains)
        g.active = false;

    const int length = std::max (512, (int) (0.12 * sampleRate));
    // Starts four grains a quarter of a length apart, as if they had been running, so the sound is
    // full from the first sample. At 48 kHz the length is 5760 and the offsets are 4320, 2880,
    // 1440 and 0. The oldest goes first because startGrain lines each grain up with the one
    // before.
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
    // start is the loop position the grain reads at its middle: where v.position will be when that
    // moment comes. speed falls from 1 at stretch 0 to 0.25 at 0.5 and 0 at 1, which makes the
    // place stand still while the pitch stays.
    double start = (length / 2 - offset) * rateRatio * speed + v.position;

    const double f0 = source->fundamental;
    if (settings.pitchLock && v.pitchLocked && f0 > 0.0)
    {
        // Keep the new grain a whole number of fundamental periods from the previous one's playback.
        const double elapsed = (double) (v.age - offset - v.lastGrainAge);
        // d is the distance in periods, and start moves by at most half a period to make it whole.
        // With f0 at 200 and a source rate of 48000 a period is 240 samples, so d = 3.3 moves
        // start back by 72.
        const double d = (start - v.lastGrainStart - rateRatio * v.ratio * elapsed) * f0 / source->sampleRate;
        start += (std::round (d) - d) * source->sampleRate / f0;
    }
    v.lastGrainStart = start;
    v.lastGrainAge = v.age - offset;
    v.pitchLocked = true;

    // Grains alternate between left and right, and higher notes lean right: note 84 gives 0.332
    // and 0.812. The square roots keep the summed power of the two sides constant.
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
    beginRelease (v, releaseSamples (sampleRate, settings.release, minimumReleaseSeconds));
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

// Handles only steady stretching: no fade and no change of frame within count. The rings are read
// without wrapping, so the run must not pass their end.
bool WorldPlayer::stretchRun (Voice& v, StretchState& st, float* left, float* right, int count, double pluckCoeff) const noexcept
{
    // The per-sample loop's arithmetic for this one case, with the voice's state in locals.
    const int from = st.ringPosition + st.samplesSinceFrame;
    const float* leftRing = st.leftRing.data() + from;
    const float* rightRing = st.rightRing.data() + from;
    const float* norms = frame.hopNormalisation (st) + st.samplesSinceFrame;
    const double attackLength = v.attackLength, releaseLength = v.releaseLength;
    const float amplitude = v.amplitude;
    const bool releasing = v.releasing;
    double pluck = v.pluckEnvelope;
    int64_t age = v.age;
    int releaseCounter = v.releaseCounter;
    float envelope = v.envelope;
    bool ended = false;
    int k = 0;
    for (; k < count; ++k)
    {
        const float sumLeft = leftRing[k] * norms[k];
        const float sumRight = rightRing[k] * norms[k];
        const double a = attackFraction ((double) age, attackLength);
        // Each 1.0f stands where render's own loop has fade or the grain gain, which are both 1 in
        // this case.
        double e = a * a * (3.0 - 2.0 * a) * 1.0f * pluck;
        pluck *= pluckCoeff;
        if (pluck < 0.0004)
        {
            ended = true;
            break;
        }
        if (releasing)
        {
            const double r = 1.0 - releaseCounter / releaseLength;
            ++releaseCounter;
            if (r <= 0.0)
            {
                ended = true;
                break;
            }
            e *= r * r;
        }
        envelope = (float) e;
        const float gain = (float) e * amplitude * 1.0f;
        left[k] += sumLeft * gain;
        right[k] += sumRight * gain;
        ++age;
    }
    // On an early end the loop leaves before counting the current sample, though it was read, so
    // one is added. render's own loop counts it the same way.
    st.samplesSinceFrame += ended ? k + 1 : k;
    v.pluckEnvelope = pluck;
    v.age = age;
    v.releaseCounter = releaseCounter;
    v.envelope = envelope;
    return ! ended;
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
        // A stretching voice that stays so plays whole runs from its rings between frames.
        const bool staysStretching = stretchRuns && stretchAvailable && settings.stretch > 0.04f;
        for (int i = 0; i < numSamples; ++i)
        {
            // In mode 0 no fade is running, and above 0.04 a stretching voice does not ask to
            // leave, so the whole run can skip the checks below.
            if (v.mode == 0 && v.stretching && staysStretching)
            {
                if (st.samplesSinceFrame == frameHop)
                {
                    st.advanceHop();
                    stretchWindow (st, v.ratio, v.note, false);
                }
                const int run = std::min (numSamples - i, frameHop - st.samplesSinceFrame);
                if (! stretchRun (v, st, left + i, right + i, run, pluckCoeff))
                {
                    ended = true;
                    break;
                }
                i += run - 1;
                continue;
            }

            // Grains and stretching cross-fade over 6 ms; the thresholds differ to avoid flapping.
            float fade = 1.0f;
            if (v.mode == 0)
            {
                // Moving into the stretch player makes a frame at once. A sweep across the threshold
                // would move a whole chord on one sample, and keep its frames aligned from then on:
                // like starts, only a few go per block and the rest wait for a later one.
                const bool wanted = stretchAvailable && settings.stretch > (v.stretching ? 0.04f : 0.06f);
                // Leaving needs no frame and is free; only entering has to claim one. A refused
                // voice asks again at its next sample. At a stretch of 0.05 a voice stays as it
                // is, whichever way it plays.
                if (wanted != v.stretching && (v.stretching || claimBlockFrame (maxSwitchesPerBlock)))
                {
                    v.mode = 1;
                    v.fadeCounter = fadeLength - 1;
                }
            }
            else if (v.mode == 1)
            {
                // Fades out, swaps the player at the quietest sample, then fades in during mode 2,
                // so the voice needs only one player at a time. At 48 kHz each half takes about
                // 288 samples.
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
                    st.advanceHop();
                    stretchWindow (st, v.ratio, v.note, false);
                }
                // The mask wraps the index round the ring and needs frameSize to be a power of
                // two.
                const auto index = (size_t) ((st.ringPosition + st.samplesSinceFrame) & (frameSize - 1));
                const float norm = frame.hopNormalisation (st)[st.samplesSinceFrame];
                sumLeft = st.leftRing[index] * norm;
                sumRight = st.rightRing[index] * norm;
                ++st.samplesSinceFrame;
            }
            else
            {
                sumLeft = grainSample (v, purity, sumRight);
            }

            const double a = attackFraction ((double) v.age, v.attackLength);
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
            // Only the grain player moves v.position on; while stretching, the place is kept in
            // the stretch state and beginGrains copies it back.
            if (! v.stretching)
                v.position += speed;
            ++v.age;
        }

        if (ended)
            v.active = false;
        v.level = ended ? 0.0f : v.envelope * v.velocity;
    }
}

bool WorldPlayer::claimBlockFrame (int limit) noexcept
{
    // Claims share one count whatever limit each caller passes, and a refusal leaves it unchanged.
    if (startedThisBlock >= limit)
        return false;
    ++startedThisBlock;
    return true;
}

void WorldPlayer::letGo (Voice& v)
{
    v.held = false;
    // Under the pedal the voice goes on sounding and is marked for liftPedal to release.
    if (sustain)
        v.sustained = true;
    else
        release (v);
}

void WorldPlayer::letGoKey (int key)
{
    for (auto& v : voices)
        if (v.active && v.rootKey == key && v.held)
            letGo (v);
}

void WorldPlayer::releaseKey (int key)
{
    for (auto& v : voices)
        if (v.active && v.rootKey == key)
            release (v);
}

void WorldPlayer::releaseHarmony (int key, int slot)
{
    // Sustained ones too: a key the pedal holds must not keep the old harmony beside the new.
    for (auto& v : voices)
        if (v.active && v.rootKey == key && v.harmonySlot == slot && (v.held || v.sustained))
            release (v);
}

void WorldPlayer::liftPedal()
{
    sustain = false;
    for (auto& v : voices)
        if (v.active && v.sustained)
            release (v);
}

void WorldPlayer::stopAll()
{
    // No release and no fade: render skips the voices from its next call. releaseAll lets them die
    // away instead.
    for (auto& v : voices)
        v.active = false;
}

void WorldPlayer::releaseAll()
{
    for (auto& v : voices)
        if (v.active)
            release (v);
}

} // namespace veldrin
