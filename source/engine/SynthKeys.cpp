// The synth's key state and what the keyboard does to its voices, key by key.
#include "engine/Synth.h"

#include <algorithm>

namespace veldrin
{

void Synth::pressKeyState (int key, float velocity)
{
    keyDown[(size_t) key] = true;
    keySustained[(size_t) key] = false;
    keyVelocity[(size_t) key] = velocity;

    // The key is not in the list yet, so a zero count here means the first key of a new phrase,
    // and the rhythm restarts from its first step. While the host plays, position and nextStep are
    // left as they are and only the counters go back to zero.
    if (heldCount == 0)
    {
        stepCounter = 0;
        if (! hostPlaying)
        {
            position = 0.0;
            nextStep = settings.rate;
        }
        rotation.fill (0);
        hits.fill (0);
    }
    // A key already listed keeps its place, so a repeated press makes no duplicate. Beyond
    // maxHeldKeys the key is left out of the list, but its flags above are still set.
    if (! isHeld (key) && heldCount < maxHeldKeys)
        heldKeys[(size_t) heldCount++] = key;
}

bool Synth::isHeld (int key) const
{
    return std::find (heldKeys.begin(), heldKeys.begin() + heldCount, key) != heldKeys.begin() + heldCount;
}

void Synth::removeHeldKey (int key)
{
    auto end = heldKeys.begin() + heldCount;
    auto it = std::find (heldKeys.begin(), end, key);
    if (it == end)
        return;
    // Shifts the later keys down by one, which keeps the order of pressing. The pulse uses list
    // positions as slots, so those keys also change slot.
    std::move (it + 1, end, it);
    --heldCount;
}

int Synth::lowestHeldKey() const
{
    return heldCount > 0 ? *std::min_element (heldKeys.begin(), heldKeys.begin() + heldCount) : -1;
}

void Synth::pressKey (int key, float velocity)
{
    pressKeyState (key, velocity);
    start (key, velocity, -1.0, 0.0f, settings.release, -1, -1);
    if (onNote)
        onNote (key, velocity);
}

void Synth::startHarmony (int key, int slot, float velocity)
{
    const int note = stepsAbove (key, harmonySteps (slot));
    if (note >= 0 && note <= 127)
        start (note, velocity, -1.0, 0.0f, settings.release, key, slot);
}

void Synth::letGoKey (int key)
{
    keyDown[(size_t) key] = false;
    // With the pedal down the key stays in heldKeys, so the pulse goes on playing it and
    // harmonyRoot still counts it, until liftPedal removes it.
    if (pedalDown)
    {
        keySustained[(size_t) key] = true;
        for (auto& v : voices)
        {
            if (v.active && v.rootKey == key && v.held && v.gate < 0)
            {
                v.held = false;
                v.sustained = true;
            }
        }
    }
    else
    {
        for (auto& v : voices)
            if (v.active && v.rootKey == key && v.held && v.gate < 0)
                release (v);
        removeHeldKey (key);
    }
}

void Synth::releaseKey (int key)
{
    for (auto& v : voices)
        if (v.active && v.rootKey == key)
            release (v);
    keyDown[(size_t) key] = false;
    keySustained[(size_t) key] = false;
    removeHeldKey (key);
}

void Synth::releaseHarmony (int key, int slot)
{
    // Sustained ones too: a key the pedal holds must not keep the old harmony beside the new.
    for (auto& v : voices)
        if (v.active && v.rootKey == key && v.harmonySlot == slot && (v.held || v.sustained) && v.gate < 0)
            release (v);
}

void Synth::liftPedal()
{
    pedalDown = false;
    for (auto& v : voices)
        if (v.active && v.sustained)
            release (v);
    for (int k = 0; k < 128; ++k)
    {
        // A key pressed again under the pedal had its flag cleared by pressKeyState, so it is
        // skipped here and stays listed.
        if (! keySustained[(size_t) k])
            continue;
        keySustained[(size_t) k] = false;
        if (! keyDown[(size_t) k])
            removeHeldKey (k);
    }
}

} // namespace veldrin
