#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace veldrin::test;

TEST (MidiLearn, TargetTableRoundTrips)
{
    const char* ids[] = { "world", "still", "space", "depth", "level", "tilt", "attack", "release", "cutoff", "drive", "pluck",
                          "purity", "layerAmt", "pulse", "pulseMix", "tune", "attackW", "releaseW", "cutoffW", "pluckW", "driveW" };
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ (VeldrinAudioProcessor::learnId (i), ids[i]);
        EXPECT_EQ (VeldrinAudioProcessor::learnIndex (ids[i]), i);
    }
    EXPECT_EQ (VeldrinAudioProcessor::learnIndex ("wave"), -1);
    EXPECT_EQ (VeldrinAudioProcessor::learnIndex (""), -1);
    EXPECT_EQ (VeldrinAudioProcessor::learnId (21), juce::String());
}

TEST (MidiLearn, FreshInstanceHasTheModWheelOnStretchOnly)
{
    Harness h;
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (h.p->learnCC[(size_t) i].load(), i == 1 ? 1 : -1) << i;
    EXPECT_EQ (h.p->learnArmed.load(), -1);

    h.run ({ cc (1, 127), cc (7, 0) });
    EXPECT_FLOAT_EQ (h.get ("still"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("level"), -6.0f);
    h.run ({ cc (1, 0) });
    EXPECT_FLOAT_EQ (h.get ("still"), 0.0f);
}

TEST (MidiLearn, ArmingThenMovingAControllerBindsAndMovesAtOnce)
{
    Harness h;
    h.p->armLearn ("space");
    h.run ({ cc (7, 100) });
    EXPECT_EQ (h.p->learnArmed.load(), -1);
    EXPECT_EQ (h.p->learnCC[2].load(), 7);
    EXPECT_NEAR (h.get ("space"), 100.0f / 127.0f, 0.005f);   // the unit range steps in hundredths
    h.run ({ cc (7, 0) });
    EXPECT_FLOAT_EQ (h.get ("space"), 0.0f);

    // Skewed ranges follow the skew: the middle of the controller gives the middle of the travel.
    h.p->armLearn ("attack");
    h.run ({ cc (20, 64) });
    auto* attack = h.p->parameters.getParameter ("attack");
    EXPECT_NEAR (attack->getValue(), 64.0f / 127.0f, 1e-6f);
}

TEST (MidiLearn, LearningAControllerTakesItFromOtherTargets)
{
    Harness h;
    h.p->armLearn ("level");
    h.run ({ cc (1, 127) });
    EXPECT_EQ (h.p->learnCC[1].load(), -1);
    EXPECT_EQ (h.p->learnCC[4].load(), 1);
    const float still = h.get ("still");
    h.run ({ cc (1, 0) });
    EXPECT_FLOAT_EQ (h.get ("level"), -24.0f);
    EXPECT_FLOAT_EQ (h.get ("still"), still);
}

TEST (MidiLearn, PedalAndChannelModeControllersNeverLearn)
{
    for (int controller : { 64, 120, 121, 123, 127 })
    {
        SCOPED_TRACE (controller);
        Harness h;
        h.p->armLearn ("space");
        h.run ({ cc (controller, 127) });
        EXPECT_EQ (h.p->learnArmed.load(), 2);
        EXPECT_EQ (h.p->learnCC[2].load(), -1);
        if (controller == 64)
        {
            EXPECT_TRUE (h.p->keyboard.pedalDown);   // the pedal still sustains
        }
    }
}

TEST (MidiLearn, ForgetCancelAndArmingUnknownIds)
{
    Harness h;
    h.p->armLearn ("still");
    h.p->forgetLearn ("still");
    EXPECT_EQ (h.p->learnCC[1].load(), -1);
    EXPECT_EQ (h.p->learnArmed.load(), -1);

    h.p->armLearn ("tune");
    h.p->forgetLearn ("space");   // another target: stays armed
    EXPECT_EQ (h.p->learnArmed.load(), 15);
    h.p->cancelLearn();
    EXPECT_EQ (h.p->learnArmed.load(), -1);

    h.p->armLearn ("tune");
    h.p->armLearn ("wave");       // names no target: disarms
    EXPECT_EQ (h.p->learnArmed.load(), -1);

    // A shared controller (as a restored state may carry) drives every target bound to it.
    h.p->learnCC[0].store (9);
    h.p->learnCC[2].store (9);
    h.run ({ cc (9, 127) });
    EXPECT_FLOAT_EQ (h.get ("world"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("space"), 1.0f);
}

TEST (MidiLearn, TheArcsTwinsPairSynthAndWorld)
{
    for (int i = 0; i < 21; ++i)
    {
        const auto id = VeldrinAudioProcessor::learnId (i);
        const int twin = VeldrinAudioProcessor::learnTwin (i);
        const bool isArc = juce::StringArray { "attack", "release", "cutoff", "pluck", "drive" }.contains (id.trimCharactersAtEnd ("W"));
        if (! isArc)
        {
            EXPECT_EQ (twin, -1) << id;
            continue;
        }
        ASSERT_GE (twin, 0) << id;
        EXPECT_EQ (VeldrinAudioProcessor::learnTwin (twin), i) << id;
        EXPECT_EQ (id.endsWith ("W") ? id.dropLastCharacters (1) : id + "W", VeldrinAudioProcessor::learnId (twin)) << id;
    }
    EXPECT_EQ (VeldrinAudioProcessor::learnTwin (-1), -1);
    EXPECT_EQ (VeldrinAudioProcessor::learnTwin (21), -1);
}

TEST (MidiLearn, WhileTheArcsAreLockedATwinKeepsTheSameController)
{
    const auto index = [] (const char* id) { return (size_t) VeldrinAudioProcessor::learnIndex (id); };
    Harness h;
    ASSERT_GT (h.get ("lockArcs"), 0.5f);   // locked out of the box

    // BLOOM learnt: its world twin gets the same knob, and the knob moves both.
    h.p->learnCC[index ("space")].store (20);
    h.p->armLearn ("attack");
    h.run ({ cc (20, 127) });
    EXPECT_EQ (h.p->learnCC[index ("attack")].load(), 20);
    EXPECT_EQ (h.p->learnCC[index ("attackW")].load(), 20);
    EXPECT_EQ (h.p->learnCC[index ("space")].load(), -1);   // still taken from any other target
    EXPECT_FLOAT_EQ (h.get ("attack"), 4.0f);
    EXPECT_FLOAT_EQ (h.get ("attackW"), 4.0f);

    // Then its world twin learnt with another knob: the pair moves to it together, nothing drifts.
    h.p->armLearn ("attackW");
    h.run ({ cc (21, 0) });
    EXPECT_EQ (h.p->learnCC[index ("attack")].load(), 21);
    EXPECT_EQ (h.p->learnCC[index ("attackW")].load(), 21);
    EXPECT_FLOAT_EQ (h.get ("attack"), 0.002f);
    EXPECT_FLOAT_EQ (h.get ("attackW"), 0.002f);
    h.run ({ cc (20, 127) });                    // the old knob is free
    EXPECT_FLOAT_EQ (h.get ("attack"), 0.002f);

    // Learning a twin's knob for another control takes it from both.
    h.p->armLearn ("level");
    h.run ({ cc (21, 64) });
    EXPECT_EQ (h.p->learnCC[index ("attack")].load(), -1);
    EXPECT_EQ (h.p->learnCC[index ("attackW")].load(), -1);

    // Unlocked, each value has its own knob: learning one takes the controller from the other.
    h.set ("lockArcs", 0.0f);
    h.p->armLearn ("cutoff");
    h.run ({ cc (30, 10) });
    h.p->armLearn ("cutoffW");
    h.run ({ cc (30, 20) });
    EXPECT_EQ (h.p->learnCC[index ("cutoff")].load(), -1);
    EXPECT_EQ (h.p->learnCC[index ("cutoffW")].load(), 30);
    h.p->armLearn ("pluck");
    h.run ({ cc (31, 10) });
    EXPECT_EQ (h.p->learnCC[index ("pluck")].load(), 31);
    EXPECT_EQ (h.p->learnCC[index ("pluckW")].load(), -1);
}
