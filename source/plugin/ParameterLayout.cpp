/*
 * Builds the plug-in's parameter layout: small helpers each wrap one kind of JUCE parameter, and
 * createLayout calls them with the IDs, ranges and defaults. The IDs are a contract with other
 * code, since RawParameters looks up its slots and the controller learning names its targets by
 * the same strings. Choices are held as indices, so the order of a choice list carries meaning
 * too.
 */
#include "plugin/VeldrinAudioProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Steps of 0.01 give 101 positions, and a skew of 1 keeps the travel linear.
juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.01f, 1.0f }; }

// Skews that put the default in the middle of the control's travel.
constexpr float attackSkew = 0.19675668f;
// A skew here is ln 0.5 / ln ((default - start) / (end - start)). For the release that is (1.2 -
// 0.1) / 9.9 = 0.111, which gives 0.3155. A changed range or default needs a new skew.
constexpr float releaseSkew = 0.31546488f;
// Here (3000 - 250) / 13750 = 0.2, and ln 0.5 / ln 0.2 = 0.4307.
constexpr float cutoffSkew = 0.43067655f;

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue, const juce::String& label = {})
{
    // The 1 is JUCE's version hint for the ID, which it uses to order Audio Unit parameters when
    // some are added later. The layout takes ownership of the parameter.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

void addUnit (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue)
{
    addFloat (layout, id, name, unitRange(), defaultValue);
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    // Hosts see the index scaled to 0..1, so a longer list shifts what they stored: 2/3 is index 2
    // of four choices, but about index 3 of five.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

const char* const harmonySuffixes[6] = { "2", "3", "5", "6", "7", "8" };
const char* const harmonyNames[6] = { "2nd", "3rd", "5th", "6th", "7th", "Octave" };

// The prefix hm gives hm2, hm3, hm5, hm6, hm7 and hm8. The suffixes follow the slot order of
// Keyboard's harmony masks.
void addHarmonySet (Layout& layout, const juce::String& prefix, const juce::String& namePrefix)
{
    for (int k = 0; k < 6; ++k)
        addBool (layout, prefix + harmonySuffixes[k], namePrefix + harmonyNames[k], false);
}

juce::StringArray rhythmList()
{
    // The count is passed by hand, so rhythmNames must hold at least 32 names. Defaults for these
    // lists lie in 0 to 31.
    return juce::StringArray (veldrin::Synth::rhythmNames, 32);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VeldrinAudioProcessor::createLayout()
{
    Layout layout;
    addFloat (layout, "tilt", "Tilt", { -1.0f, 1.0f, 0.01f, 1.0f }, 0.0f);
    addUnit (layout, "world", "World", 0.5f);
    addUnit (layout, "space", "Space", 0.5f);
    addFloat (layout, "level", "Level", { -24.0f, 12.0f, 0.1f, 1.0f }, -6.0f, "dB");
    // An interval of 0 leaves the time continuous, which matters at the short end, where the skew
    // spreads 0.002 to 0.12 s over half the travel.
    addFloat (layout, "attack", "Bloom", { 0.002f, 4.0f, 0.0f, attackSkew }, 0.12f, "s");
    addFloat (layout, "release", "Linger", { 0.1f, 10.0f, 0.0f, releaseSkew }, 1.2f, "s");
    addFloat (layout, "cutoff", "Light", { 250.0f, 14000.0f, 0.0f, cutoffSkew }, 3000.0f, "Hz");
    addChoice (layout, "wave", "Tone", { "Sine", "Triangle", "Saw", "Square" }, 1);
    addChoice (layout, "layer", "Layer", { "None", "Tine", "Bell", "Glass", "Wood" }, 0);
    addUnit (layout, "layerAmt", "Layer amount", 0.5f);
    // The pulse panel's harmony slider: it records where the slider stands, and the panel sets the
    // six switches below from it. Moved by a host, it would change nothing that sounds, so it is
    // kept with the state but not offered for automation.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "harmony", 1 }, "Harmony", unitRange(), 0.0f,
        juce::AudioParameterFloatAttributes().withAutomatable (false)));
    addHarmonySet (layout, "hm", {});
    addChoice (layout, "scale", "Scale",
               { "Major", "Minor", "Dorian", "Lydian", "Pentatonic major", "Pentatonic minor" }, 1);
    addUnit (layout, "pulseMix", "Pulse mix", 0.5f);
    addUnit (layout, "pulse", "Pulse", 0.5f);
    addChoice (layout, "rate", "Rate", { "1/16", "1/8", "1/4", "1/2" }, 1);
    addChoice (layout, "pattern", "Rhythm", rhythmList(), 3);
    addBool (layout, "byNote", "Rhythm by note", false);

    const char* const zoneNames[8] = { "C", "D", "E", "F", "G", "A", "B", "sharps" };
    const int zoneDefaults[8] = { 3, 8, 1, 10, 3, 2, 12, 13 };
    // zr1 is C with rhythm 3 as its default, and zr8 is the sharps with rhythm 13.
    for (int z = 0; z < 8; ++z)
        addChoice (layout, "zr" + juce::String (z + 1), juce::String ("Rhythm of ") + zoneNames[z], rhythmList(), zoneDefaults[z]);

    addChoice (layout, "mode", "Style", { "Weave", "Climb", "Wave", "Stab" }, 0);
    addUnit (layout, "still", "Stretch", 0.5f);
    addUnit (layout, "tune", "Tune", 0.5f);
    addUnit (layout, "purity", "Purity", 0.0f);
    addHarmonySet (layout, "sh", "Synth ");
    addHarmonySet (layout, "wh", "World ");
    addUnit (layout, "fade", "Zone fade", 0.0f);
    // A split at 0 is no cut, since sortedCuts keeps values above 0, so by default the keyboard is
    // undivided.
    for (int i = 1; i <= 3; ++i)
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "split" + juce::String (i), 1 },
                                                               "Split " + juce::String (i), 0, 127, 0));
    for (int i = 1; i <= 4; ++i)
        addChoice (layout, "zone" + juce::String (i), "Zone " + juce::String (i), { "Both", "Synth", "World" }, 0);
    addUnit (layout, "pluck", "Pluck", 0.5f);
    addUnit (layout, "drive", "Drive", 0.0f);
    // The world controls repeat the ranges, skews and defaults of their synth twins. A learnt
    // controller sends one normalised value to both while the arcs are locked, and equal ranges
    // turn it into equal settings.
    addFloat (layout, "attackW", "Bloom (world)", { 0.002f, 4.0f, 0.0f, attackSkew }, 0.12f, "s");
    addFloat (layout, "releaseW", "Linger (world)", { 0.1f, 10.0f, 0.0f, releaseSkew }, 1.2f, "s");
    addFloat (layout, "cutoffW", "Light (world)", { 250.0f, 14000.0f, 0.0f, cutoffSkew }, 3000.0f, "Hz");
    addUnit (layout, "pluckW", "Pluck (world)", 0.5f);
    addUnit (layout, "driveW", "Drive (world)", 0.0f);
    // learnController reads this switch when a learn completes, to decide whether the twin gets
    // the controller too.
    addBool (layout, "lockArcs", "Lock the five rim controls", true);
    addUnit (layout, "depth", "Depth", 0.5f);
    return layout;
}
