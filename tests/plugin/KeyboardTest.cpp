// The keyboard logic on its own: two engines and a keyboard, no processor and no parameter tree.
#include "plugin/Keyboard.h"
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

using veldrin::Keyboard;
using veldrin::Route;

namespace
{
// No audio is rendered here, so a released voice does not fade away and can still be counted as
// releasing.
struct Rig
{
    Rig()
    {
        synth.setSampleRate (48000.0);
        world.prepare (48000.0);
        world.source = sound.get();
        world.settings.stretch = 0.0f;
        keyboard.reset();
    }

    /** Everything a block does before its events, with these zones and harmony switches. */
    void upkeep (const veldrin::Zones& zones = {}, Keyboard::HarmonyMasks harmony = {}, int scale = 1)
    {
        // Waiting starts go first, so that those from earlier blocks are not overtaken by the ones
        // that zone, scale and harmony changes add.
        keyboard.drainWorldQueue();
        keyboard.followZones (zones);
        keyboard.followScale (scale);
        keyboard.followHarmony (harmony);
    }

    int sounding (bool releasing) const
    {
        int n = 0;
        for (const auto& v : synth.voices)
            n += v.active && v.releasing == releasing ? 1 : 0;
        for (const auto& v : world.voices)
            n += v.active && v.releasing == releasing ? 1 : 0;
        return n;
    }

    // The world is handed a raw pointer to this, so the rig has to keep it alive. Declared ahead
    // of the engines, it is also destroyed after them.
    std::shared_ptr<veldrin::TonalSource> sound = veldrin::test::sineSource();
    veldrin::Synth synth;
    veldrin::WorldPlayer world;
    Keyboard keyboard { synth, world };
};

// No split is set, so the first zone covers the keys used here: 0 plays both engines, 1 the synth,
// 2 the world.
veldrin::Zones onlyZone (int choice)
{
    veldrin::Zones z;
    z.zones[0] = choice;
    return z;
}
} // namespace

TEST (Keyboard, WhatTheUpkeepStartsForAPedalHeldKeyEndsAtPedalUp)
{
    const struct { const char* name; veldrin::Zones before, after; Keyboard::HarmonyMasks harmonyAfter; int scaleAfter; } cases[] {
        { "synth enters", onlyZone (2), onlyZone (1), {}, 1 },
        { "world enters", onlyZone (1), onlyZone (2), {}, 1 },
        { "harmony on both", onlyZone (0), onlyZone (0), { 0b10, 0b10 }, 1 },
        { "scale", onlyZone (0), onlyZone (0), { 0b10, 0b10 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // Bit 1 of each mask is on and the scale is 1, so the key starts with one harmony voice on
        // each engine of its route.
        rig.upkeep (c.before, { 0b10, 0b10 });
        rig.keyboard.pedal (true);
        rig.keyboard.noteOn (60, 0.8f, c.before.routeFor (60));
        rig.keyboard.noteOff (60);
        // The key is up by now and only the pedal holds it. Voices started here get no note-off of
        // their own, so pedal-up has to find them too.
        rig.upkeep (c.after, c.harmonyAfter, c.scaleAfter);
        EXPECT_GT (rig.sounding (false), 0);

        rig.keyboard.pedal (false);
        EXPECT_EQ (rig.sounding (false), 0);   // everything that still sounds is releasing
        EXPECT_EQ (rig.synth.heldCount, 0);
        EXPECT_FALSE (rig.keyboard.isHeld (60));
    }
}

TEST (Keyboard, WorldStartsAreSpreadFourPerBlockAndAReleasedQueuedKeyStartsReleasing)
{
    Rig rig;
    rig.upkeep (onlyZone (2), { 0, 0b101 });
    // Two mask bits and the root make three starts a key: 4 * 3 = 12, of which four run and eight
    // wait.
    for (int k = 0; k < 4; ++k)
        rig.keyboard.noteOn (48 + 2 * k, 1.0f, onlyZone (2).routeFor (48 + 2 * k));
    EXPECT_EQ (rig.world.startedThisBlock, 4);
    EXPECT_EQ (rig.keyboard.queueCount, 8);

    rig.keyboard.noteOff (54);
    rig.upkeep (onlyZone (2), { 0, 0b101 });
    rig.upkeep (onlyZone (2), { 0, 0b101 });
    EXPECT_EQ (rig.keyboard.queueCount, 0);
    for (const auto& v : rig.world.voices)
        if (v.active)
        {
            EXPECT_EQ (v.releasing, v.rootKey == 54) << v.note;
        }
}

TEST (Keyboard, QueueDropsItsOldestEntryBeyondNinetySix)
{
    Rig rig;
    for (int i = 0; i < 100; ++i)
        rig.keyboard.enqueue ({ i, 1.0f, i, -1, false });
    EXPECT_EQ (rig.keyboard.queueCount, 96);
    // Entries 0 to 3 made room, so the queue runs from 4 to 99 in order of arrival.
    EXPECT_EQ (rig.keyboard.queue[0].note, 4);
    EXPECT_EQ (rig.keyboard.queue[95].note, 99);
}

TEST (Keyboard, LeavingAZoneReleasesEveryVoiceOfTheKeyOnThatEngineOnly)
{
    Rig rig;
    rig.upkeep (onlyZone (0), { 0b1, 0b1 });
    rig.keyboard.noteOn (60, 1.0f, onlyZone (0).routeFor (60));
    // Its pitch is 64 but its root is 60, so the release has to go by the root key.
    auto& pulse = rig.synth.start (64, 0.5f, 0.5, 0.0f, 0.3, 60, -1);   // a pulse voice of the key
    rig.upkeep (onlyZone (2), { 0b1, 0b1 });
    for (const auto& v : rig.synth.voices)
        if (v.active)
        {
            EXPECT_TRUE (v.releasing);
        }
    EXPECT_TRUE (pulse.releasing);
    EXPECT_FALSE (rig.synth.isHeld (60));
    for (const auto& v : rig.world.voices)
        if (v.active)
        {
            EXPECT_FALSE (v.releasing);
        }
}
