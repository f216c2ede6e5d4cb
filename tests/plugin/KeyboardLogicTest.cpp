/*
 * Plays notes, pedal moves and parameter changes into a complete processor and checks which voices
 * its two engines then hold. The harness feeds events and runs one block at a time, so a parameter
 * set between two runs takes effect in the next one, and the checks read the state that block left
 * behind. They look straight into the keyboard's key tables, the held-key list and both voice
 * pools. Tests that need world voices publish a sound first, which is adopted ahead of the events
 * of the next run.
 */
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace veldrin::test;

namespace
{
// Matches the pitch a voice sounds, not the key that caused it, so a third above 60 is counted
// under 64. A releasing voice is still active, so calls with true and false split the sounding
// voices of a note into two separate groups.
int countSynth (const VeldrinAudioProcessor& p, int note, bool releasing)
{
    int n = 0;
    for (const auto& v : p.synth.voices)
        n += (v.active && v.note == note && v.releasing == releasing) ? 1 : 0;
    return n;
}

int countWorld (const VeldrinAudioProcessor& p, int note, bool releasing)
{
    int n = 0;
    for (const auto& v : p.world.voices)
        n += (v.active && v.note == note && v.releasing == releasing) ? 1 : 0;
    return n;
}
} // namespace

TEST (KeyboardLogic, VelocityZeroNoteOnIsANoteOff)
{
    Harness a, b;
    a.p->publishSource (sineSource());
    b.p->publishSource (sineSource());
    a.run ({ on (60) });
    b.run ({ on (60) });
    // Both note-offs land at sample 10, so the two instances differ only in the form of the
    // message.
    a.run ({ { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) } });
    b.run ({ off (60, 10) });

    for (auto* h : { &a, &b })
    {
        EXPECT_EQ (h->p->keyboard.keyVelocity[60], 0.0f);
        EXPECT_EQ (h->p->synth.heldCount, 0);
        EXPECT_EQ (countSynth (*h->p, 60, true), 1);
        EXPECT_EQ (countWorld (*h->p, 60, true), 1);
        EXPECT_EQ (countSynth (*h->p, 60, false), 0);
    }
}

TEST (KeyboardLogic, DoublePressStartsTwoVoicesOnEachEngine)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.run ({ on (60, 100, 0), on (60, 80, 100) });
    EXPECT_EQ (countSynth (*h.p, 60, false), 2);
    EXPECT_EQ (countWorld (*h.p, 60, false), 2);
    EXPECT_EQ (h.p->synth.heldCount, 1);   // the held-key list holds a key once
}

TEST (KeyboardLogic, PedalHoldsReleasedKeysUntilPedalUp)
{
    Harness h;
    h.p->publishSource (sineSource());
    // The pedal goes down ahead of the note-off at sample 20, which is what turns key 60 from held
    // to sustained. Key 64 is not let go at all.
    h.run ({ cc (64, 127), on (60), on (64, 90, 5), off (60, 20) });

    // The released key keeps sounding and keeps counting as held.
    const auto* v = h.synthVoice (60);
    ASSERT_NE (v, nullptr);
    EXPECT_TRUE (v->sustained);
    EXPECT_FALSE (v->held);
    EXPECT_FALSE (v->releasing);
    EXPECT_GT (h.p->keyboard.keyVelocity[60], 0.0f);
    EXPECT_TRUE (h.p->keyboard.pedalHeld[60]);
    EXPECT_EQ (h.p->synth.heldCount, 2);
    EXPECT_EQ (countWorld (*h.p, 60, false), 1);

    h.run ({ cc (64, 0) });
    EXPECT_EQ (countSynth (*h.p, 60, true), 1);
    EXPECT_EQ (countWorld (*h.p, 60, true), 1);
    EXPECT_EQ (h.p->keyboard.keyVelocity[60], 0.0f);
    EXPECT_FALSE (h.p->keyboard.pedalHeld[60]);
    // The key still down stays held.
    EXPECT_EQ (countSynth (*h.p, 64, false), 1);
    EXPECT_EQ (h.p->synth.heldCount, 1);
    EXPECT_EQ (h.p->synth.heldKeys[0], 64);
}

TEST (KeyboardLogic, MovingASplitUnderAHeldKeyMovesItBetweenEngines)
{
    Harness h;
    h.p->publishSource (sineSource());
    // Split 1 is still at its default of 0, which makes no cut: zone 1 covers key 60 and the world
    // stays silent.
    h.set ("zone1", 1);   // Synth
    h.set ("zone2", 2);   // World
    h.run ({ on (60) });
    EXPECT_EQ (countSynth (*h.p, 60, false), 1);
    EXPECT_EQ (h.activeWorldVoices(), 0);

    h.set ("split1", 50);   // key 60 now lies in the world zone
    h.run();
    EXPECT_EQ (countSynth (*h.p, 60, true), 1);
    EXPECT_EQ (countWorld (*h.p, 60, false), 1);
    EXPECT_FALSE (h.p->keyboard.keyOnSynth[60]);
    EXPECT_TRUE (h.p->keyboard.keyOnWorld[60]);

    // With a fade band the re-entered engine starts at the new zone level.
    h.set ("fade", 0.25f);     // a band of 3 semitones
    // The angle is a third of the quarter turn, so the synth enters at cos = 0.866 and the world's
    // share would be sin = 0.5.
    h.set ("split1", 61);      // key 60 sits just below the cut: synth cos(pi/6), world sin(pi/6)
    h.run();
    EXPECT_TRUE (h.p->keyboard.keyOnSynth[60]);
    EXPECT_NEAR (h.p->keyboard.keySynthGain[60], std::cos (juce::MathConstants<float>::pi / 6), 1e-5f);
    EXPECT_EQ (countSynth (*h.p, 60, false), 1);
    for (const auto& v : h.p->synth.voices)
    {
        // The voice released by the first move may still be fading with its old level, so only the
        // new one is compared: 100/127 * 0.866 = 0.682.
        if (v.active && v.note == 60 && ! v.releasing)
        {
            EXPECT_NEAR (v.velocity, 100.0f / 127.0f * std::cos (juce::MathConstants<float>::pi / 6), 1e-5f);
        }
    }
    // The world keeps the level it started with.
    EXPECT_TRUE (h.p->keyboard.keyOnWorld[60]);
    // Not lowered to 0.5, because a zone level is applied when a key enters an engine, and this
    // key did not leave the world.
    EXPECT_FLOAT_EQ (h.p->keyboard.keyWorldGain[60], 1.0f);
}

TEST (KeyboardLogic, SynthHarmonySwitchAddsAndRemovesOnlyItsVoices)
{
    Harness h;
    h.set ("scale", 0);   // Major
    h.set ("pulse", 0.0f);
    h.run ({ on (60, 127), on (67, 127) });

    h.set ("sh3", 1);
    h.run();
    // Thirds above both keys at 0.6 of the key's level, on the scale rooted at the lowest key.
    const auto* third = h.synthVoice (64);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->rootKey, 60);
    EXPECT_EQ (third->harmonySlot, 1);
    EXPECT_NEAR (third->velocity, 0.6f, 1e-6f);
    EXPECT_NE (h.synthVoice (71), nullptr);

    // A gated (pulse) voice of the same key and slot is left alone by the switch.
    auto& pulseVoice = h.p->synth.start (64, 0.5f, 0.5, 0.0f, 0.3, 60, 1);
    h.set ("sh3", 0);
    h.run();
    // One, not two: the gated voice also sounds 64 and would be counted if it had been released as
    // well.
    EXPECT_EQ (countSynth (*h.p, 64, true), 1);
    EXPECT_EQ (countSynth (*h.p, 71, true), 1);
    EXPECT_TRUE (pulseVoice.active);
    EXPECT_FALSE (pulseVoice.releasing);
    EXPECT_EQ (countSynth (*h.p, 60, false), 1);
    EXPECT_EQ (countSynth (*h.p, 67, false), 1);
}

TEST (KeyboardLogic, ScaleChangeRebuildsHarmonyInTheSameBlock)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.set ("pulse", 0.0f);
    h.set ("scale", 1);   // Minor: the third above 60 is 63
    h.set ("sh3", 1);
    h.set ("wh3", 1);
    h.run ({ on (60) });
    EXPECT_EQ (countSynth (*h.p, 63, false), 1);
    EXPECT_EQ (countWorld (*h.p, 63, false), 1);

    // Only the scale moves; the switches stay on. A single run has to release the old third and
    // start the new one on both engines.
    h.set ("scale", 0);   // Major: 64
    h.run();
    EXPECT_EQ (countSynth (*h.p, 63, true), 1);
    EXPECT_EQ (countSynth (*h.p, 64, false), 1);
    EXPECT_EQ (countWorld (*h.p, 63, true), 1);
    EXPECT_EQ (countWorld (*h.p, 64, false), 1);
    EXPECT_EQ (h.p->keyboard.appliedScale, 0);
}

TEST (KeyboardLogic, WorldStartsAreSpreadFourPerBlock)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.run();   // adopt the sound
    h.set ("zone1", 2);   // world only
    h.set ("wh3", 1);
    h.set ("wh5", 1);
    h.run();

    // Eight keys from 48 to 62, each with its root, third and fifth, ask for 8 * 3 = 24 world
    // starts. Four run in this block and 20 wait.
    std::vector<Event> chord;
    for (int k = 0; k < 8; ++k)
        chord.push_back (on (48 + 2 * k));
    h.run (chord);
    EXPECT_EQ (h.p->world.startedThisBlock, 4);
    EXPECT_EQ (h.p->keyboard.queueCount, 20);

    // Release the last key before its queued starts run: they start and release at once.
    h.run ({ off (62) });
    EXPECT_EQ (h.p->keyboard.queueCount, 16);
    for (int expected : { 12, 8, 4, 0 })
    {
        h.run();
        EXPECT_EQ (h.p->world.startedThisBlock, 4);
        EXPECT_EQ (h.p->keyboard.queueCount, expected);
    }
    for (const auto& v : h.p->world.voices)
    {
        EXPECT_TRUE (v.active);
        // Its voices began after the note-off, so they must go into release on their own; no
        // further note-off would come to end them.
        if (v.rootKey == 62)
        {
            EXPECT_TRUE (v.releasing);
        }
    }
}

TEST (KeyboardLogic, AllSoundOffStopsAtOnceAllNotesOffReleases)
{
    for (int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        Harness h;
        h.p->publishSource (sineSource());
        h.run ({ cc (64, 127), on (60), on (64) });
        h.run ({ cc (controller, 0) });
        EXPECT_EQ (h.p->keyboard.keyVelocity[60], 0.0f);
        EXPECT_EQ (h.p->synth.heldCount, 0);
        EXPECT_TRUE (h.p->keyboard.pedalDown);   // the pedal itself stays down
        EXPECT_FALSE (h.p->world.sustain);
        if (controller == 120)
        {
            EXPECT_EQ (h.activeSynthVoices(), 0);
            EXPECT_EQ (h.activeWorldVoices(), 0);
        }
        else
        {
            EXPECT_EQ (countSynth (*h.p, 60, true) + countSynth (*h.p, 64, true), 2);
            EXPECT_EQ (countWorld (*h.p, 60, true) + countWorld (*h.p, 64, true), 2);
        }
        // Whatever was sounding ends within its release.
        h.render (1.5);
        EXPECT_EQ (h.activeSynthVoices(), 0);
        EXPECT_EQ (h.activeWorldVoices(), 0);
    }
}

TEST (KeyboardLogic, EventsAtTheSamePositionKeepTheirOrder)
{
    Harness onThenOff, offThenOn;
    // If note-offs were sorted ahead of note-ons, the off would find no key down and the note
    // would hang.
    onThenOff.run ({ on (60, 100, 50), off (60, 50) });
    EXPECT_EQ (onThenOff.p->keyboard.keyVelocity[60], 0.0f);
    EXPECT_EQ (countSynth (*onThenOff.p, 60, true), 1);

    offThenOn.run ({ off (60, 50), on (60, 100, 50) });
    EXPECT_GT (offThenOn.p->keyboard.keyVelocity[60], 0.0f);
    EXPECT_EQ (countSynth (*offThenOn.p, 60, false), 1);
}

TEST (KeyboardLogic, NotesStartOnTheirSampleAndLateEventsAreClampedToTheBlockEnd)
{
    Harness h;
    h.set ("wave", 0);
    h.set ("attack", 0.002f);
    h.set ("space", 0.0f);
    // Without drive the output is late by the limiter's look-ahead only.
    const int delay = h.p->output.limiter.lookAhead();
    const auto& b = h.run ({ on (69, 127, 300) });
    // Index 300 + delay, where the note begins, is included and still zero. ASSERT stops at the
    // first bad sample instead of reporting hundreds.
    for (int i = 0; i < 300 + delay + 1; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.0f) << i;
    EXPECT_NE (b.getSample (0, 300 + delay + 2), 0.0f);

    Harness late;
    late.run ({ on (69, 127, 5000) });   // beyond a 512-sample block
    EXPECT_EQ (late.activeSynthVoices(), 1);
    EXPECT_EQ (late.p->synth.voices[0].age, 0.0);   // started at the block's end, nothing rendered yet
}

TEST (KeyboardLogic, DisplayValuesFollowTheVoices)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.set ("zone1", 1);
    h.set ("zone2", 2);
    h.set ("split1", 72);
    h.run ({ on (60, 127), on (80, 127) });

    EXPECT_EQ (h.p->getNoteStarts(), 1);            // the world-only key does not count as a synth start
    EXPECT_EQ (h.p->getNoteRingWrite(), 2);
    // An entry packs the note into the low eight bits and the velocity above them: 60 + 127 * 256
    // = 32572.
    EXPECT_EQ (h.p->getNoteRingEntry (0), 60 | (127 << 8));
    EXPECT_EQ (h.p->getNoteRingEntry (1), 80 | (127 << 8));
    EXPECT_FLOAT_EQ (h.p->getLastNoteVelocity(), 1.0f);
    EXPECT_EQ (h.p->getVoiceNote (0), 60);
    EXPECT_GT (h.p->getVoiceLevel (0), 0.0f);
    EXPECT_EQ (h.p->getVoiceNote (1), -1);
    // Slots 0 to 31 belong to the synth and the world's follow from 32.
    EXPECT_EQ (h.p->getVoiceNote (32), 80);
    EXPECT_EQ (h.p->getVoiceNote (33), -1);
    EXPECT_EQ (h.p->getVoiceLevel (33), 0.0f);
}

TEST (KeyboardLogic, MonoBlocksAreSilentAndChangeNothing)
{
    Harness h;
    juce::AudioBuffer<float> mono (1, 256);
    // A sample that is not zero, so that silence afterwards proves the buffer was cleared.
    mono.setSample (0, 3, 0.7f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    h.p->processBlock (mono, midi);
    EXPECT_EQ (mono.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (h.activeSynthVoices(), 0);
    EXPECT_EQ (h.p->keyboard.keyVelocity[60], 0.0f);
}

TEST (KeyboardLogic, PreparingAgainSilencesEverythingAndForgetsKeys)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.run ({ cc (64, 127), on (60), on (62) });
    // A host may prepare again while notes sound. The pedal and key states have to go too, or a
    // note-off that does not arrive would leave keys held.
    h.p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (h.activeSynthVoices(), 0);
    EXPECT_EQ (h.activeWorldVoices(), 0);
    EXPECT_FALSE (h.p->keyboard.pedalDown);
    EXPECT_EQ (h.p->keyboard.keyVelocity[60], 0.0f);
    EXPECT_EQ (h.p->synth.heldCount, 0);
    EXPECT_FALSE (h.p->keyboard.keyOnSynth[62]);
    // The latency is reported as a whole number of samples, so the saturator's share is rounded
    // before it is added.
    EXPECT_EQ (h.p->getLatencySamples(), 66 + (int) std::lround (h.p->output.synthSaturator.latencyInSamples()));
}

TEST (KeyboardLogic, NewWorldSoundCutsVoicesAndRestartsHeldKeys)
{
    Harness h;
    h.p->publishSource (sineSource());
    h.run ({ on (60), on (64) });
    h.run ({ off (64) });
    EXPECT_EQ (countWorld (*h.p, 64, true), 1);

    h.p->publishSource (sineSource (220.0));
    h.run();
    EXPECT_EQ (h.activeWorldVoices(), 1);   // the released key does not come back
    EXPECT_EQ (countWorld (*h.p, 60, false), 1);
    // The new sound's 220 Hz is note 57, so key 60 plays it 3 semitones up, at 2^(3/12) = 1.189.
    // The ratio shows that the restarted voice reads the new sound.
    EXPECT_NEAR (h.p->world.voices[0].ratio, std::pow (2.0, (60 - 57) / 12.0), 1e-9);
}
