/*
 * Tests the pulse stepping at two levels. StepRecorder drives a bare Synth one step at a time and
 * keeps the notes of each step, so rhythms, styles and harmony can be compared with exact lists.
 * TransportHarness renders blocks through the processor under a simulated host transport and works
 * out from voice ages the sample on which a pulse voice began. With both, keys are given first,
 * time is advanced afterwards and the results are read last.
 */
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace veldrin::test;
using veldrin::Synth;

namespace
{
/** A synth whose steps are driven by hand; records the notes and velocities each step plays. */
struct StepRecorder
{
    explicit StepRecorder (int pattern, int style, float amount = 0.5f)
    {
        synth.setSampleRate (48000.0);
        synth.samplesPerBeat = 24000.0;
        synth.settings.pattern = pattern;
        synth.settings.style = style;
        synth.settings.pulseAmount = amount;
        synth.settings.rate = 0.5;
        synth.settings.scale = 0;
        // The callback holds this object's address, so a recorder must stay where it was built:
        // after a copy or move, the synth would still write into the old one. It appends to the
        // last entry of played, which exists only once steps() has added one.
        synth.onNote = [this] (int note, float velocity) { played.back().push_back ({ note, velocity }); };
    }

    void hold (std::initializer_list<int> keys)
    {
        for (int k : keys)
            synth.pressKeyState (k, 1.0f);
    }

    void steps (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The empty entry goes in before the step runs, because onNote writes to
            // played.back(). A silent step keeps its place as an empty vector, so the index in
            // played stays the step number, even across several calls.
            played.emplace_back();
            synth.step();
        }
    }

    std::vector<int> stepsWithHits() const
    {
        std::vector<int> result;
        for (size_t i = 0; i < played.size(); ++i)
            if (! played[i].empty())
                result.push_back ((int) i);
        return result;
    }

    std::vector<int> notes() const
    {
        std::vector<int> result;
        for (const auto& step : played)
            for (const auto& [note, velocity] : step)
                result.push_back (note);
        return result;
    }

    Synth synth;
    std::vector<std::vector<std::pair<int, float>>> played;
};

/** A harness with a host transport: tempo, playing flag, position following the rendered samples. */
struct TransportHarness : Harness
{
    struct PlayHead : juce::AudioPlayHead
    {
        double bpm = 120, rate = 48000;
        bool playing = true;
        juce::int64 sample = 0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            // A stopped transport still reports its tempo but no musical position. While playing,
            // sample 12000 at 48000 Hz and 120 bpm is 0.25 s, or 0.5 quarter notes.
            if (playing)
                info.setPpqPosition ((double) sample / rate * bpm / 60.0);
            return info;
        }
    };

    TransportHarness() { p->setPlayHead (&head); }

    /** Renders `blocks` blocks; returns the sample where every pulse voice started. */
    std::vector<juce::int64> pulseOnsets (int blocks, const std::vector<Event>& first)
    {
        std::vector<juce::int64> onsets;
        uint32_t lastOrder = 0;
        for (int b = 0; b < blocks; ++b)
        {
            run (b == 0 ? first : std::vector<Event> {});
            // The head still holds the block's start here, so end is the sample just after the
            // block. Counting a voice's age back from it gives the start: an end of 12288 and an
            // age of 288 mean 12000.
            const juce::int64 end = head.sample + block;
            // lastOrder stays fixed during the scan, since voice slots need not be in starting
            // order. Only voices still active at the end of a block are seen; one that started and
            // finished inside it would be missed.
            std::vector<std::pair<uint32_t, juce::int64>> fresh;
            for (const auto& v : p->synth.voices)
                if (v.active && v.gate >= 0 && v.order > lastOrder)
                    fresh.push_back ({ v.order, end - (juce::int64) v.age });
            std::sort (fresh.begin(), fresh.end());
            for (const auto& [order, start] : fresh)
            {
                onsets.push_back (start);
                lastOrder = order;
            }
            head.sample = end;
        }
        return onsets;
    }

    PlayHead head;
};
} // namespace

TEST (PulseTables, DensitiesAndPageOrderMatchTheRhythmList)
{
    const float density[32] = { 0.2506f, 0.3842f, 0.6118f, 0.4073f, 0.5417f, 0.5597f, 0.2512f, 0.8146f,
                                0.4062f, 0.4583f, 0.3125f, 0.3125f, 0.6562f, 0.0990f, 0.3750f, 0.6875f,
                                0.2500f, 0.2266f, 0.2656f, 0.3542f, 0.3750f, 0.4167f, 0.3125f, 0.4127f,
                                0.2188f, 0.3125f, 0.2053f, 0.3125f, 0.2812f, 0.3958f, 0.3542f, 0.1317f };
    const int place[32] = { 2, 7, 13, 9, 11, 12, 3, 16, 8, 10, 4, 5, 14, 1, 6, 15,
                            5, 4, 6, 11, 13, 16, 8, 15, 3, 9, 2, 10, 7, 14, 12, 1 };
    for (int i = 0; i < 32; ++i)
    {
        // The listed densities are rounded to four decimals, an error of up to 5e-5, which the
        // tolerance just covers.
        EXPECT_NEAR (Synth::rhythmDensity (i), density[i], 6e-5f) << Synth::rhythmNames[i];
        const int* page = Synth::pageOrder (i < 16 ? 0 : 1);
        // place counts from 1 and is the inverse of the page: place[0] is 2, so rhythm 0 must be
        // at index 1 of the first page. The second page holds rhythms 16 to 31 by their full
        // index.
        EXPECT_EQ (page[place[i] - 1], i) << Synth::rhythmNames[i];
    }
    for (int g = 0; g < 16; ++g)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ ((int) std::strlen (Synth::grooves[g].steps[t]), Synth::grooves[g].lengths[t]);
    EXPECT_STREQ (Synth::grooves[5].name, "Phase");
    EXPECT_TRUE (Synth::grooves[5].phase[1]);
}

TEST (PulseClock, OnsetsLandOnTheHostGridToTheSample)
{
    TransportHarness h;
    h.set ("pulse", 1.0f);
    h.set ("pattern", 7);    // "Dense" at full pulse plays every step
    h.set ("rate", 1);       // 1/8 at 120 bpm: every 0.25 s
    h.set ("zone1", 1);
    const auto onsets = h.pulseOnsets (200, { on (60) });
    // Without this minimum, a run with no onsets would pass the loop below unnoticed.
    ASSERT_GE (onsets.size(), 8u);
    // The key goes down at the start of the render, yet the first onset expected is the next grid
    // line, 0.25 s × 48000 = 12000, not sample 0.
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_EQ (onsets[i], (juce::int64) (i + 1) * 12000) << i;
}

TEST (PulseClock, WithTheTransportStoppedTheFirstStepFallsOneStepAfterTheFirstKey)
{
    TransportHarness h;
    h.head.playing = false;
    h.set ("pulse", 1.0f);
    h.set ("pattern", 7);
    h.set ("zone1", 1);
    // The key arrives 300 samples into the first block. With no host grid the steps count from it,
    // so the first onset is at 12300 and the second at 24300.
    const auto onsets = h.pulseOnsets (200, { on (60, 100, 300) });
    ASSERT_GE (onsets.size(), 8u);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_EQ (onsets[i], 300 + (juce::int64) (i + 1) * 12000) << i;
}

TEST (PulseClock, PulseZeroChangesNothing)
{
    auto renderWith = [] (float mix) {
        Harness h;
        h.set ("pulse", 0.0f);
        h.set ("pulseMix", mix);
        h.set ("zone1", 1);
        auto out = h.render (1.5, { on (60) });
        for (const auto& v : h.p->synth.voices)
            EXPECT_FALSE (v.active && v.gate >= 0);
        return out;
    };
    // Each render builds its own harness, so nothing carries over, and the outputs must be equal
    // exactly: at zero pulse, the mix setting may not alter a single sample.
    EXPECT_EQ (renderWith (0.0f), renderWith (1.0f));
}

TEST (PulseStep, GateLengths)
{
    const struct { int rate; double bpm; double gate; } cases[] = { { 0, 120, 0.3 }, { 3, 60, 1.4 }, { 1, 120, 0.55 } };
    for (const auto& c : cases)
    {
        StepRecorder r (7, 1, 1.0f);
        r.synth.settings.rate = Synth::stepLengthForRate (c.rate);
        // Samples per beat follow the tempo: 24000 at 120 bpm and 48000 at 60 bpm.
        r.synth.samplesPerBeat = 60.0 / c.bpm * 48000.0;
        r.hold ({ 60 });
        r.steps (1);
        ASSERT_EQ (r.played[0].size(), 1u);
        EXPECT_NEAR (r.synth.voices[0].gate, c.gate, 1e-12);
    }
}

TEST (PulseStep, BreathClimbTurnsOneStepEarlierEachCycle)
{
    StepRecorder r (13, 1);
    r.hold ({ 60 });
    r.steps (36);
    // Counted in groups of eight steps, the later hits are 8 + 7, 16 + 6 and 24 + 5: the place in
    // the group moves back by one each time.
    EXPECT_EQ (r.stepsWithHits(), (std::vector<int> { 0, 15, 22, 29 }));
    // This comes to 0.45, so the hit at step 15 is expected at 0.36.
    const float base = 0.5f * 0.5f + 0.2f;
    EXPECT_FLOAT_EQ (r.played[0][0].second, base);           // first step of the cycle: factor 1
    EXPECT_FLOAT_EQ (r.played[15][0].second, base * 0.8f);
}

TEST (PulseStep, WeaveFifthKeyReadsTrackOneEightStepsAhead)
{
    StepRecorder r (3, 0, 0.5f);   // "Rain": track 1 is 6 hits in 16 steps
    r.hold ({ 60, 62, 64, 65, 67 });
    r.steps (8);
    auto hitBy = [&] (int step, int key) {
        // A note an octave up still counts for its key. That is unambiguous here because the held
        // keys lie within one octave, so no key plus 12 equals another.
        for (const auto& [note, velocity] : r.played[(size_t) step])
            if (note == key || note == key + 12)
                return true;
        return false;
    };
    StepRecorder single (3, 0, 0.5f);
    single.hold ({ 60 });
    // Sixteen steps are needed because the comparison reads up to p + 8 = 15.
    single.steps (16);
    auto singleHit = [&] (int step) { return ! single.played[(size_t) step].empty(); };
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ (hitBy (p, 67), singleHit (p + 8)) << p;
        EXPECT_EQ (hitBy (p, 60), singleHit (p)) << p;
    }
}

TEST (PulseStep, WaveGoesUpAndDownAndEveryThirdPassRunsAnOctaveUp)
{
    StepRecorder r (7, 2, 1.0f);   // every step hits
    r.hold ({ 67, 60, 64 });
    r.steps (12);
    // The keys are pressed out of order but play in pitch order. One pass is four notes, 60 64 67
    // 64, with neither end repeated, so twelve steps make three passes and the last is raised by
    // 12.
    EXPECT_EQ (r.notes(), (std::vector<int> { 60, 64, 67, 64, 60, 64, 67, 64, 72, 76, 79, 76 }));
    // Pan alternates with the hit counter.
    r.steps (1);
    // On a fresh synth one voice slot is taken per hit, so index 12 is the thirteenth note and
    // index 11 the one before it.
    EXPECT_FLOAT_EQ (r.synth.voices[12].panOffset, -1.0f);
    EXPECT_FLOAT_EQ (r.synth.voices[11].panOffset, 1.0f);
}

TEST (PulseStep, StabPlaysTheLowestSixKeys)
{
    StepRecorder r (7, 3, 1.0f);
    r.hold ({ 70, 50, 52, 72, 55, 57, 59, 60 });
    r.steps (1);
    auto notes = r.notes();
    EXPECT_EQ (notes, (std::vector<int> { 50, 52, 55, 57, 59, 60 }));
}

TEST (PulseStep, HarmonyWalksTheOffBeats)
{
    StepRecorder r (7, 1, 1.0f);
    // The intervals are indexed by the hit count modulo two, so hit 1 takes the second one, the
    // 5th (67), before hit 2 takes the 3rd (64).
    r.synth.settings.pulseHarmonyMask = (1 << 1) | (1 << 2);   // 3rd and 5th
    r.hold ({ 60 });
    r.steps (4);
    // The first step of the cycle plays the key; then the enabled intervals in turn by hit count (3rd, 5th).
    EXPECT_EQ (r.notes(), (std::vector<int> { 60, 67, 64, 67 }));
}

TEST (PulseStep, ByNoteFollowsThePitchZoneRhythm)
{
    // The octave does not matter: 48, 60 and 72 share zone 0. B is zone 6, and 61 falls in zone 7,
    // apart from the white keys.
    EXPECT_EQ (Synth::zoneOfNote (60), 0);
    EXPECT_EQ (Synth::zoneOfNote (61), 7);
    EXPECT_EQ (Synth::zoneOfNote (48), 0);
    EXPECT_EQ (Synth::zoneOfNote (72), 0);
    EXPECT_EQ (Synth::zoneOfNote (71), 6);

    StepRecorder r (0, 0, 1.0f);
    r.synth.settings.byNote = true;
    r.synth.settings.zoneRhythms.fill (13);   // everything "Breath"
    r.synth.settings.zoneRhythms[0] = 7;      // C plays "Dense": every step at full pulse
    r.synth.settings.zoneRhythms[7] = 31;     // sharps play "Swell": X at step 0 only in its first 8
    r.hold ({ 61, 72 });
    r.steps (8);
    int c = 0, sharp = 0;
    for (const auto& step : r.played)
        for (const auto& [note, velocity] : step)
            (note == 61 || note == 73 ? sharp : c) += 1;
    EXPECT_EQ (c, 8);
    EXPECT_EQ (sharp, 1);
}
