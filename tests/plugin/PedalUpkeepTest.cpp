// Keys released under the sustain pedal stay in the block's upkeep (zones, harmony, scale, a new
// world sound). Whatever that upkeep starts for them must stop when the pedal comes up.
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veldrin::test;

namespace
{
struct UpkeepCase
{
    const char* name;
    std::function<void (Harness&)> before;   // settings in place when the key is played
    std::function<void (Harness&)> change;   // the upkeep that runs while the pedal holds the key
};

/** Plays key 60 with the pedal down, releases it, runs the change, lifts the pedal, and returns
    (the level after the change while the pedal was still down, the peak after the release time). */
std::pair<double, float> pedalScenario (const UpkeepCase& c)
{
    Harness h;
    h.p->publishSource (sineSource (220.0));
    // Voices that never fade by themselves and short releases, no reverb tail, no pulse.
    h.set ("pluck", 0.0f);
    h.set ("pluckW", 0.0f);
    h.set ("release", 0.1f);
    h.set ("releaseW", 0.1f);
    h.set ("space", 0.0f);
    h.set ("pulse", 0.0f);
    h.set ("still", 0.0f);
    h.set ("scale", 1);
    c.before (h);
    h.run();

    h.render (0.05, { cc (64, 127), on (60, 110) });
    h.render (0.05, { off (60) });
    c.change (h);
    const auto held = h.render (0.2);
    h.render (0.4, { cc (64, 0) });   // four times the longest release
    const auto after = h.render (0.3);
    return { rms (held), peak (after) };
}
} // namespace

TEST (PedalUpkeep, PedalUpSilencesEverythingTheUpkeepStartedForReleasedKeys)
{
    const std::vector<UpkeepCase> cases {
        { "synth harmony switched on", [] (Harness& h) { h.set ("zone1", 1); }, [] (Harness& h) { h.set ("sh3", 1); } },
        { "world harmony switched on", [] (Harness& h) { h.set ("zone1", 2); }, [] (Harness& h) { h.set ("wh3", 1); } },
        { "scale change, synth harmony", [] (Harness& h) { h.set ("zone1", 1); h.set ("sh3", 1); }, [] (Harness& h) { h.set ("scale", 0); } },
        { "scale change, world harmony", [] (Harness& h) { h.set ("zone1", 2); h.set ("wh3", 1); }, [] (Harness& h) { h.set ("scale", 0); } },
        { "zone turns the synth on", [] (Harness& h) { h.set ("zone1", 2); }, [] (Harness& h) { h.set ("zone1", 1); } },
        { "zone turns the world on", [] (Harness& h) { h.set ("zone1", 1); }, [] (Harness& h) { h.set ("zone1", 2); } },
        { "split moves the key to the synth", [] (Harness& h) { h.set ("zone1", 1); h.set ("zone2", 2); h.set ("split1", 50); },
          [] (Harness& h) { h.set ("split1", 70); } },
        { "split moves the key to the world, harmony on", [] (Harness& h) { h.set ("zone1", 1); h.set ("zone2", 2); h.set ("split1", 70); h.set ("wh5", 1); },
          [] (Harness& h) { h.set ("split1", 50); } },
        { "new world sound", [] (Harness& h) { h.set ("zone1", 2); h.set ("wh3", 1); },
          [] (Harness& h) { h.p->publishSource (sineSource (330.0)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [heldLevel, peakAfter] = pedalScenario (c);
        // The change was heard. (A new world sound also clears the world's sustain, so what it
        // restarts for a released key releases at once.)
        EXPECT_GT (heldLevel, 1.0e-3);
        EXPECT_LT (peakAfter, 1.0e-5f);
    }
}

TEST (PedalUpkeep, SynthReEntryLeavesTheKeyOutOfThePulseOncePedalIsUp)
{
    Harness h;
    h.set ("zone1", 2);
    h.run ({ cc (64, 127), on (60) });
    h.run ({ off (60) });
    h.set ("zone1", 1);
    h.run();
    // The key re-entered the synth as a note-off under the pedal would have left it.
    EXPECT_FALSE (h.p->synth.keyDown[60]);
    EXPECT_TRUE (h.p->synth.keySustained[60]);
    h.run ({ cc (64, 0) });
    EXPECT_EQ (h.p->synth.heldCount, 0);
}

TEST (PedalUpkeep, ScaleChangeUnderThePedalReleasesTheOldHarmonyAtOnce)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.set ("pulse", 0.0f);
    h.set ("scale", 1);   // Minor: the third above 60 is 63
    h.set ("sh3", 1);
    h.set ("wh3", 1);
    h.run ({ cc (64, 127), on (60) });
    h.run ({ off (60) });
    h.set ("scale", 0);   // Major: 64
    h.run();

    for (const auto& v : h.p->synth.voices)
        if (v.active && v.note == 63)
        {
            EXPECT_TRUE (v.releasing);
        }
    for (const auto& v : h.p->world.voices)
        if (v.active && v.note == 63)
        {
            EXPECT_TRUE (v.releasing);
        }
    ASSERT_NE (h.synthVoice (64), nullptr);
    EXPECT_TRUE (h.synthVoice (64)->sustained);
}
