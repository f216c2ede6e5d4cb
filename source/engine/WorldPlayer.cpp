#include "engine/WorldPlayer.h"
#include "engine/VoicePool.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double positiveFmod (double x, double m)
{
    double r = std::fmod (x, m);
    return r < 0.0 ? r + m : r;
}

float catmullRom (const float* data, int size, double position)
{
    const int i1 = (int) position;
    const float t = (float) (position - i1);
    const auto at = [&] (int i) { return data[(i % size + size) % size]; };
    const float y0 = at (i1 - 1), y1 = at (i1), y2 = at (i1 + 1), y3 = at (i1 + 2);
    return y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
}
} // namespace

float WorldPlayer::grainWindow (double offset, double length)
{
    struct Table
    {
        float values[257];
        Table()
        {
            for (int k = 0; k < 256; ++k)
                values[k] = (float) (0.5 - 0.5 * std::cos (twoPi * k / 256.0));
            values[256] = 0.0f;
        }
    };
    static const Table table;
    const double x = std::clamp (offset / length, 0.0, 0.9999) * 255.0;
    const int i = (int) x;
    const float f = (float) (x - i);
    return table.values[i] + (table.values[i + 1] - table.values[i]) * f;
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
    beginGrains (v);
    return &v;
}

void WorldPlayer::beginGrains (Voice& v)
{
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

void WorldPlayer::render (float* left, float* right, int numSamples)
{
    if (! hasPlayableSource() || numSamples <= 0)
        return;

    const double outRate = sampleRate;
    const double rateRatio = source->sampleRate / outRate;
    const int grainLength = std::max (512, (int) (0.12 * outRate));
    const double pluckCoeff = settings.pluck > 0.02f ? std::exp (-1.0 / (6.0 * std::pow (0.0125, (double) settings.pluck) * outRate)) : 1.0;
    const float grainGain = ((1.0f - source->tonalness) * 0.65f + 1.0f) * 0.5f;
    const float purity = std::clamp (settings.purity, 0.0f, 1.0f);
    const double speed = (1.0 - settings.stretch) * (1.0 - settings.stretch) * rateRatio;
    const double loopLength = (double) source->loopA.size();

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        const double readStep = v.ratio * rateRatio;
        bool ended = false;
        for (int i = 0; i < numSamples; ++i)
        {
            if (v.grainCountdown <= 0)
            {
                startGrain (v, grainLength, 0);
                v.grainCountdown = grainLength / 4;
            }
            --v.grainCountdown;

            float sumLeft = 0.0f, sumRight = 0.0f;
            for (auto& g : v.grains)
            {
                if (! g.active)
                    continue;
                const double at = positiveFmod (g.start + (g.offset - g.length / 2) * readStep, loopLength);
                const float s = readLoop (at, purity) * grainWindow (g.offset, g.length);
                sumLeft += s * g.gainLeft;
                sumRight += s * g.gainRight;
                if (++g.offset >= g.length)
                    g.active = false;
            }

            const double a = std::min ((double) v.age / v.attackLength, 1.0);
            double e = a * a * (3.0 - 2.0 * a) * v.pluckEnvelope;
            v.pluckEnvelope *= pluckCoeff;
            if (v.pluckEnvelope < 0.0004)
            {
                ended = true;
                break;
            }
            if (v.releasing)
            {
                const double r = 1.0 - v.releaseCounter / v.releaseLength;
                ++v.releaseCounter;
                if (r <= 0.0)
                {
                    ended = true;
                    break;
                }
                e *= r * r;
            }
            v.envelope = (float) e;

            const float gain = (float) e * v.amplitude * grainGain;
            left[i] += sumLeft * gain;
            right[i] += sumRight * gain;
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
