/*
 * Turns notes, pedal moves and zone changes into calls on the synth and the world player, with the
 * per-key arrays as the shared record of what sounds. A keyVelocity above zero marks a key as
 * held; the upkeep methods walk the held keys, compare what is wanted with what is applied, and
 * start or release the difference. Synth notes start directly, while world notes go through
 * startWorldNote, which starts them at once or queues them for drainWorldQueue. Upkeep comes
 * before the events of a block, because noteOn takes its harmony from the masks followHarmony
 * applied.
 */
#include "plugin/Keyboard.h"

#include <algorithm>

namespace veldrin
{

void Keyboard::reset()
{
    keyVelocity.fill (0.0f);
    keySynthGain.fill (1.0f);
    keyWorldGain.fill (1.0f);
    appliedSynthHarmony = 0;
    appliedWorldHarmony = 0;
    pedalHeld.fill (false);
    pedalDown = false;
    keyOnSynth.fill (false);
    keyOnWorld.fill (false);
    clearQueue();
    world.startedThisBlock = 0;
}

//==============================================================================
bool Keyboard::adoptWorldSound (const TonalSource* newest)
{
    // The pointer is the identity of the sound, so the same one again leaves the voices and the
    // queue alone. The key state is kept after a change, and restartWorldNotes rebuilds the world
    // notes from it.
    if (newest == world.source)
        return false;
    world.stopAll();
    world.sustain = false;
    clearQueue();
    world.source = newest;
    return true;
}

void Keyboard::drainWorldQueue()
{
    world.startedThisBlock = 0;
    int walked = 0;
    while (walked < queueCount && world.startedThisBlock < maxWorldStartsPerBlock)
    {
        // The entry is copied out and counted as walked even when it starts nothing: without a
        // source it is dropped, not kept for a later block.
        const auto entry = queue[(size_t) walked++];
        if (world.source == nullptr)
            continue;

        world.claimBlockFrame (maxWorldStartsPerBlock);
        auto* voice = world.startVoice (entry.note, entry.velocity, entry.key, entry.harmonySlot);
        if (voice != nullptr && entry.releasedWhileQueued)
            world.letGo (*voice);
    }
    // What was not reached moves to the front in its old order. With ten entries of which four
    // were walked, queueCount becomes 6.
    std::move (queue.begin() + walked, queue.begin() + queueCount, queue.begin());
    queueCount -= walked;
}

int Keyboard::followLowestHeldKey()
{
    if (synth.heldCount > 0)
        lowestHeldKey = synth.lowestHeldKey();
    return lowestHeldKey;
}

void Keyboard::restartWorldNotes()
{
    for (int j = 0; j < numKeys; ++j)
    {
        if (! isHeld (j) || ! keyOnWorld[(size_t) j])
            continue;
        // keyVelocity holds the value before routing, so the gain is applied here. Velocity 0.8
        // with gain 0.5 gives 0.4 for the key and 0.4 × 0.7 = 0.28 for its harmony.
        const float level = keyVelocity[(size_t) j] * keyWorldGain[(size_t) j];
        startWorldKey (j, level, level * worldHarmonyLevel);
    }
}

// The stored gain changes only when a key enters an engine, so a key that stays where it is keeps
// the gain it started with, even if a cut or the fade moves.
void Keyboard::followZones (const Zones& zones)
{
    for (int j = 0; j < numKeys; ++j)
    {
        if (! isHeld (j))
            continue;
        const float velocity = keyVelocity[(size_t) j];
        const auto route = zones.routeFor (j);

        if (route.synthOn && ! keyOnSynth[(size_t) j])
        {
            keySynthGain[(size_t) j] = route.synthLevel;
            synth.pressKey (j, velocity * route.synthLevel);
            for (int k = 0; k < 6; ++k)
                if (appliedSynthHarmony & (1 << k))
                    synth.startHarmony (j, k, velocity * synthHarmonyLevel * route.synthLevel);
            keyOnSynth[(size_t) j] = true;
            // The key itself is already up and sends no further note-off, so the notes just
            // started are let go here.
            if (pedalHeld[(size_t) j])
                synth.letGoKey (j);
        }
        else if (! route.synthOn && keyOnSynth[(size_t) j])
        {
            synth.releaseKey (j);
            keyOnSynth[(size_t) j] = false;
        }

        if (route.worldOn && ! keyOnWorld[(size_t) j])
        {
            keyWorldGain[(size_t) j] = route.worldLevel;
            startWorldKey (j, velocity * route.worldLevel, velocity * worldHarmonyLevel * route.worldLevel);
            keyOnWorld[(size_t) j] = true;
        }
        else if (! route.worldOn && keyOnWorld[(size_t) j])
        {
            // An entry left in the queue would start a note in a later block for a key that has
            // already left the world.
            removeQueued (j, anySlot);
            world.releaseKey (j);
            keyOnWorld[(size_t) j] = false;
        }
    }
}

void Keyboard::followScale (int scale)
{
    if (scale == appliedScale)
        return;

    for (int j = 0; j < numKeys; ++j)
    {
        if (! isHeld (j))
            continue;
        for (int k = 0; k < 6; ++k)
        {
            synth.releaseHarmony (j, k);
            removeQueued (j, k);
            world.releaseHarmony (j, k);
        }
    }
    // With the applied masks at zero, followHarmony takes every wanted slot as newly added and
    // starts it again. It has to run after this method, or held keys would stay without harmony.
    appliedSynthHarmony = 0;
    appliedWorldHarmony = 0;
    appliedScale = scale;
}

void Keyboard::followHarmony (HarmonyMasks desired)
{
    if (desired.synth == appliedSynthHarmony && desired.world == appliedWorldHarmony)
        return;

    // Applied 0b0011 and desired 0b0110 give added 0b0100 and removed 0b0001; slot 1 is in neither
    // and sounds on untouched.
    const int synthAdded = desired.synth & ~appliedSynthHarmony;
    const int synthRemoved = appliedSynthHarmony & ~desired.synth;
    const int worldAdded = desired.world & ~appliedWorldHarmony;
    const int worldRemoved = appliedWorldHarmony & ~desired.world;

    for (int j = 0; j < numKeys; ++j)
    {
        if (! isHeld (j))
            continue;
        const float velocity = keyVelocity[(size_t) j];
        for (int k = 0; k < 6; ++k)
        {
            const int bit = 1 << k;
            if (keyOnSynth[(size_t) j])
            {
                if (synthAdded & bit)
                    synth.startHarmony (j, k, velocity * synthHarmonyLevel * keySynthGain[(size_t) j]);
                else if (synthRemoved & bit)
                    synth.releaseHarmony (j, k);
            }
            if (keyOnWorld[(size_t) j])
            {
                if (worldAdded & bit)
                    startWorldNote (harmonyNote (j, k), velocity * worldHarmonyLevel * keyWorldGain[(size_t) j], j, k);
                else if (worldRemoved & bit)
                {
                    removeQueued (j, k);
                    world.releaseHarmony (j, k);
                }
            }
        }
        // Done once per key after its six slots, so that harmony added to a key already up does
        // not wait for a note-off that has been and gone.
        letGoIfPedalHeld (j);
    }
    appliedSynthHarmony = desired.synth;
    appliedWorldHarmony = desired.world;
}

//==============================================================================
void Keyboard::noteOn (int key, float velocity, Route route)
{
    // isHeld tests for a value above zero, so a note-on with velocity 0 is stored as 0.01 and
    // still counts as held. The engines get the velocity as it came.
    keyVelocity[(size_t) key] = std::max (velocity, 0.01f);
    // A key struck again under the pedal is down once more; if it stayed marked, pedal-up would
    // forget it while it is still pressed.
    pedalHeld[(size_t) key] = false;
    keyOnSynth[(size_t) key] = route.synthOn;
    keyOnWorld[(size_t) key] = route.worldOn;
    keySynthGain[(size_t) key] = route.synthLevel;
    keyWorldGain[(size_t) key] = route.worldLevel;

    if (route.synthOn)
        synth.pressKey (key, velocity * route.synthLevel);
    if (route.worldOn)
        startWorldNote (key, velocity * route.worldLevel, key, -1);

    for (int k = 0; k < 6; ++k)
    {
        if (route.synthOn && (appliedSynthHarmony & (1 << k)))
            synth.startHarmony (key, k, velocity * synthHarmonyLevel * route.synthLevel);
        if (route.worldOn && (appliedWorldHarmony & (1 << k)))
            startWorldNote (harmonyNote (key, k), velocity * worldHarmonyLevel * route.worldLevel, key, k);
    }
}

void Keyboard::noteOff (int key)
{
    if (pedalDown)
    {
        // The velocity and the engine flags stay, so the upkeep goes on treating the key as held
        // until pedal() clears them.
        pedalHeld[(size_t) key] = true;
    }
    else
    {
        keyVelocity[(size_t) key] = 0.0f;
        keyOnSynth[(size_t) key] = false;
        keyOnWorld[(size_t) key] = false;
    }
    synth.letGoKey (key);
    // A start still waiting is not dropped: drainWorldQueue starts it and lets go of it straight
    // away, so a key press shorter than the wait still gives a note.
    markQueuedReleased (key);
    world.letGoKey (key);
}

void Keyboard::pedal (bool down)
{
    if (down)
    {
        pedalDown = true;
        synth.pedalDown = true;
        world.sustain = true;
        return;
    }

    pedalDown = false;
    // Keys still pressed are not marked, so they keep their state and end with their own note-off.
    for (int k = 0; k < numKeys; ++k)
    {
        if (! pedalHeld[(size_t) k])
            continue;
        pedalHeld[(size_t) k] = false;
        keyVelocity[(size_t) k] = 0.0f;
        keyOnSynth[(size_t) k] = false;
        keyOnWorld[(size_t) k] = false;
    }
    synth.liftPedal();
    world.liftPedal();
}

void Keyboard::allNotesOff (bool soundOff)
{
    keyOnSynth.fill (false);
    keyOnWorld.fill (false);
    keyVelocity.fill (0.0f);
    pedalHeld.fill (false);
    synth.allOff (soundOff);
    if (soundOff)
        world.stopAll();
    else
        world.releaseAll();
    world.sustain = false;
    // Queued starts would otherwise sound in later blocks. The applied harmony masks stay, so the
    // next note-on still gets its harmony.
    clearQueue();
}

//==============================================================================
void Keyboard::startWorldKey (int key, float keyLevel, float harmonyLevel)
{
    startWorldNote (key, keyLevel, key, -1);
    for (int k = 0; k < 6; ++k)
        if (appliedWorldHarmony & (1 << k))
            startWorldNote (harmonyNote (key, k), harmonyLevel, key, k);
    // Some of the notes just asked for may be sounding and others queued, so both the queue and
    // the voices are told of the release.
    if (pedalHeld[(size_t) key])
    {
        markQueuedReleased (key);
        world.letGoKey (key);
    }
}

void Keyboard::startWorldNote (int note, float velocity, int key, int slot)
{
    // Harmony above a high key can pass 127; that note is left out and the key's other notes still
    // start.
    if (! world.hasPlayableSource() || note < 0 || note > 127)
        return;
    // A note starts directly only when nothing is waiting, or it would overtake older ones. The
    // queue is tested first, so a note bound for the queue claims nothing from the block's count.
    if (queueCount == 0 && world.claimBlockFrame (maxWorldStartsPerBlock))
        world.startVoice (note, velocity, key, slot);
    else
    {
        enqueue ({ note, velocity, key, slot, false });
    }
}

void Keyboard::letGoIfPedalHeld (int key)
{
    if (! pedalHeld[(size_t) key])
        return;
    if (keyOnSynth[(size_t) key])
        synth.letGoKey (key);
    if (keyOnWorld[(size_t) key])
    {
        markQueuedReleased (key);
        world.letGoKey (key);
    }
}

//==============================================================================
void Keyboard::enqueue (const PendingStart& entry)
{
    // At 96 entries the shift leaves 95, and the new entry lands at index 95, the last place.
    if (queueCount == queueCapacity)
    {
        std::move (queue.begin() + 1, queue.end(), queue.begin());
        --queueCount;
    }
    queue[(size_t) queueCount++] = entry;
}

void Keyboard::removeQueued (int key, int harmonySlot)
{
    // remove_if keeps the remaining entries in order; what lies past the new queueCount is left
    // over and not read.
    auto end = std::remove_if (queue.begin(), queue.begin() + queueCount, [&] (const PendingStart& p) {
        return p.key == key && (harmonySlot == anySlot || p.harmonySlot == harmonySlot);
    });
    queueCount = (int) (end - queue.begin());
}

void Keyboard::markQueuedReleased (int key)
{
    for (int i = 0; i < queueCount; ++i)
        if (queue[(size_t) i].key == key)
            queue[(size_t) i].releasedWhileQueued = true;
}

} // namespace veldrin
