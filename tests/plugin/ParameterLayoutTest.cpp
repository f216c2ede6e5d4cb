/*
 * Pins down the processor's parameters as a host sees them. A table lists the expected values in
 * host order and is compared position by position with a fresh processor, so adding, moving or
 * renaming a parameter means changing the matching row. Two further tests cover what the table
 * does not hold: the kinds of parameter with their choice names, and the skew and step of the
 * ranges. Each test builds its own processor and leaves its values alone.
 */
#include "plugin/VeldrinAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table. Choices and switches are given as floats too: a choice runs from 0 to its
// last index, so four waves give 0 to 3, and a switch runs from 0 to 1.
struct Expected
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* label;
};

// Every parameter in host order: ID, name, range ends, default (real value), label.
const Expected table[] = {
    { "tilt", "Tilt", -1, 1, 0, "" },              { "world", "World", 0, 1, 0.5f, "" },
    { "space", "Space", 0, 1, 0.5f, "" },           { "level", "Level", -24, 12, -6, "dB" },
    { "attack", "Bloom", 0.002f, 4, 0.12f, "s" },   { "release", "Linger", 0.1f, 10, 1.2f, "s" },
    { "cutoff", "Light", 250, 14000, 3000, "Hz" },  { "wave", "Tone", 0, 3, 1, "" },
    { "layer", "Layer", 0, 4, 0, "" },              { "layerAmt", "Layer amount", 0, 1, 0.5f, "" },
    { "harmony", "Harmony", 0, 1, 0, "" },
    { "hm2", "2nd", 0, 1, 0, "" }, { "hm3", "3rd", 0, 1, 0, "" }, { "hm5", "5th", 0, 1, 0, "" },
    { "hm6", "6th", 0, 1, 0, "" }, { "hm7", "7th", 0, 1, 0, "" }, { "hm8", "Octave", 0, 1, 0, "" },
    { "scale", "Scale", 0, 5, 1, "" },              { "pulseMix", "Pulse mix", 0, 1, 0.5f, "" },
    { "pulse", "Pulse", 0, 1, 0.5f, "" },           { "rate", "Rate", 0, 3, 1, "" },
    { "pattern", "Rhythm", 0, 31, 3, "" },          { "byNote", "Rhythm by note", 0, 1, 0, "" },
    { "zr1", "Rhythm of C", 0, 31, 3, "" },         { "zr2", "Rhythm of D", 0, 31, 8, "" },
    { "zr3", "Rhythm of E", 0, 31, 1, "" },         { "zr4", "Rhythm of F", 0, 31, 10, "" },
    { "zr5", "Rhythm of G", 0, 31, 3, "" },         { "zr6", "Rhythm of A", 0, 31, 2, "" },
    { "zr7", "Rhythm of B", 0, 31, 12, "" },        { "zr8", "Rhythm of sharps", 0, 31, 13, "" },
    { "mode", "Style", 0, 3, 0, "" },               { "still", "Stretch", 0, 1, 0.5f, "" },
    { "tune", "Tune", 0, 1, 0.5f, "" },             { "purity", "Purity", 0, 1, 0, "" },
    { "sh2", "Synth 2nd", 0, 1, 0, "" }, { "sh3", "Synth 3rd", 0, 1, 0, "" }, { "sh5", "Synth 5th", 0, 1, 0, "" },
    { "sh6", "Synth 6th", 0, 1, 0, "" }, { "sh7", "Synth 7th", 0, 1, 0, "" }, { "sh8", "Synth Octave", 0, 1, 0, "" },
    { "wh2", "World 2nd", 0, 1, 0, "" }, { "wh3", "World 3rd", 0, 1, 0, "" }, { "wh5", "World 5th", 0, 1, 0, "" },
    { "wh6", "World 6th", 0, 1, 0, "" }, { "wh7", "World 7th", 0, 1, 0, "" }, { "wh8", "World Octave", 0, 1, 0, "" },
    { "fade", "Zone fade", 0, 1, 0, "" },
    { "split1", "Split 1", 0, 127, 0, "" }, { "split2", "Split 2", 0, 127, 0, "" }, { "split3", "Split 3", 0, 127, 0, "" },
    { "zone1", "Zone 1", 0, 2, 0, "" }, { "zone2", "Zone 2", 0, 2, 0, "" },
    { "zone3", "Zone 3", 0, 2, 0, "" }, { "zone4", "Zone 4", 0, 2, 0, "" },
    { "pluck", "Pluck", 0, 1, 0.5f, "" },           { "drive", "Drive", 0, 1, 0, "" },
    { "attackW", "Bloom (world)", 0.002f, 4, 0.12f, "s" },  { "releaseW", "Linger (world)", 0.1f, 10, 1.2f, "s" },
    { "cutoffW", "Light (world)", 250, 14000, 3000, "Hz" }, { "pluckW", "Pluck (world)", 0, 1, 0.5f, "" },
    { "driveW", "Drive (world)", 0, 1, 0, "" },     { "lockArcs", "Lock the five rim controls", 0, 1, 1, "" },
    { "depth", "Depth", 0, 1, 0.5f, "" },
};
} // namespace

TEST (ParameterLayout, SixtyFourParametersInOrderWithNamesRangesDefaultsAndLabels)
{
    VeldrinAudioProcessor p;
    const auto& params = p.getParameters();
    // Both sizes are asserted first, because the loop indexes the two lists with the same i and
    // would run past the shorter one.
    ASSERT_EQ (params.size(), 64);
    ASSERT_EQ (std::size (table), 64u);

    for (int i = 0; i < 64; ++i)
    {
        SCOPED_TRACE (table[i].id);
        // The list holds base-class pointers; the ID and the range can only be reached through a
        // derived type.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), table[i].id);
        // 100 is the length limit for the returned name, more than the longest name in the table,
        // so nothing is cut short.
        EXPECT_EQ (ranged->getName (100), table[i].name);
        EXPECT_EQ (ranged->getLabel(), table[i].label);
        const auto range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, table[i].start);
        EXPECT_FLOAT_EQ (range.end, table[i].end);
        // The tolerance grows with the value to allow for float rounding: 1e-6 for a default of 0,
        // about 0.003 for 3000 Hz.
        EXPECT_NEAR (p.parameters.getRawParameterValue (table[i].id)->load(), table[i].defaultValue, 1e-6f * (1.0f + std::abs (table[i].defaultValue)));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // "Harmony" only records where the pulse panel's slider stands (the switches are what
        // sound), so a host is not offered it for automation; every other parameter it is.
        EXPECT_EQ (ranged->isAutomatable(), juce::String (table[i].id) != "harmony");
    }
}

TEST (ParameterLayout, KindsAndChoiceLists)
{
    VeldrinAudioProcessor p;
    // Gives null when the parameter is of another kind, so the lookup checks the kind as well.
    auto choice = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter (id)); };

    ASSERT_NE (choice ("wave"), nullptr);
    // The order counts, not just the names: the value is an index into the list, and the default
    // of 1 has to give Triangle.
    EXPECT_EQ (choice ("wave")->choices, juce::StringArray ({ "Sine", "Triangle", "Saw", "Square" }));
    EXPECT_EQ (choice ("wave")->getCurrentChoiceName(), "Triangle");
    EXPECT_EQ (choice ("rate")->getCurrentChoiceName(), "1/8");
    EXPECT_EQ (choice ("scale")->getCurrentChoiceName(), "Minor");
    EXPECT_EQ (choice ("pattern")->getCurrentChoiceName(), "Rain");
    EXPECT_EQ (choice ("zone1")->choices, juce::StringArray ({ "Both", "Synth", "World" }));

    const auto& rhythms = choice ("pattern")->choices;
    // Must match the range of 0 to 31 in the table, and has to hold before index 31 is read.
    ASSERT_EQ (rhythms.size(), 32);
    EXPECT_EQ (rhythms[0], "Sparse");
    EXPECT_EQ (rhythms[9], "Bell");
    EXPECT_EQ (rhythms[9], choice ("layer")->choices[2]);
    EXPECT_EQ (rhythms[31], "Swell");
    // The rhythms by note share the main list, so an index means the same rhythm in zr1 to zr8 as
    // in pattern.
    for (int z = 1; z <= 8; ++z)
        EXPECT_EQ (choice (("zr" + juce::String (z)).toRawUTF8())->choices, rhythms);

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p.parameters.getParameter ("lockArcs")), nullptr);
    EXPECT_TRUE (p.parameters.getRawParameterValue ("lockArcs")->load() > 0.5f);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p.parameters.getParameter ("split2")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p.parameters.getParameter ("depth")), nullptr);
}

TEST (ParameterLayout, SkewedRangesPutTheDefaultAtMidTravel)
{
    VeldrinAudioProcessor p;
    const struct { const char* id; float middle; } cases[] = {
        { "attack", 0.12f }, { "release", 1.2f }, { "cutoff", 3000.0f },
        { "attackW", 0.12f }, { "releaseW", 1.2f }, { "cutoffW", 3000.0f },
    };
    for (const auto& c : cases)
    {
        auto* param = p.parameters.getParameter (c.id);
        // Without the skew the middle of the cutoff range would be (250 + 14000) / 2 = 7125 Hz
        // instead of 3000.
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), c.middle, c.middle * 1e-4f) << c.id;
        // getDefaultValue is normalised to 0 to 1, unlike the raw value read in the table test, so
        // mid travel is 0.5.
        EXPECT_NEAR (param->getDefaultValue(), 0.5f, 1e-4f) << c.id;
    }
    // The unit ranges step in hundredths, the level in tenths of a dB.
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("world")->getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("level")->getNormalisableRange().interval, 0.1f);
    // An interval of 0 means no steps: the attack time moves continuously.
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("attack")->getNormalisableRange().interval, 0.0f);
}
