/*
 * Decides how loudly a key sounds in the synth and in the world, from up to three split points and
 * a choice for each zone between them. Raw splits become sorted cuts, the cuts give each zone a
 * weight for the key, and the weights add up to one level per part. The processor's methods fill
 * the same Zones struct from live values for a starting note and from the snapshot for a block.
 */
#include "plugin/KeySplit.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{

// Splits of 0 or below are off and left out: 60, 0, 48 give cuts 48, 60 and a count of 2.
int sortedCuts (const float splits[3], int cuts[3])
{
    int count = 0;
    for (int i = 0; i < 3; ++i)
    {
        const int c = (int) splits[i];
        if (c > 0)
            cuts[count++] = c;
    }
    std::sort (cuts, cuts + count);
    return count;
}

Route routeKey (int key, const float splits[3], const int zones[4], float fade)
{
    int cuts[3];
    const int count = sortedCuts (splits, cuts);

    float w[4] = { 0, 0, 0, 0 };
    int zone = 0;
    for (int i = 0; i < count; ++i)
        if (key >= cuts[i])
            ++zone;
    w[std::min (zone, 3)] = 1.0f;

    // The width of the crossfade in keys: a fade of 0.5 gives 6, three to each side of a cut.
    const float band = 12.0f * fade;
    if (count > 0 && band > 0.05f)
    {
        for (int i = 0; i < count; ++i)
        {
            // The half puts the cut between two keys: for cut 60, key 59 lies at -0.5 and key 60
            // at 0.5. With a band of 6, key 60 has x = 3.5 / 6 = 0.58 and weights of about 0.61
            // and 0.79, whose squares add up to 1.
            const float h = (float) (key - cuts[i]) + 0.5f;
            if (std::abs (h) < band / 2.0f)
            {
                const float x = (h + band / 2.0f) / band;
                w[i] = std::cos (x * juce::MathConstants<float>::halfPi);
                w[i + 1] = std::sin (x * juce::MathConstants<float>::halfPi);
            }
        }
    }

    // Choice 0 feeds both parts, 1 the synth, 2 the world. Adding squares keeps a part at full
    // level across a cut when both neighbouring zones feed it.
    float synthPower = 0.0f, worldPower = 0.0f;
    for (int z = 0; z <= count; ++z)
    {
        const int choice = zones[z];
        if (choice == 0 || choice == 1)
            synthPower += w[z] * w[z];
        if (choice == 0 || choice == 2)
            worldPower += w[z] * w[z];
    }

    Route route;
    route.synthLevel = std::sqrt (synthPower);
    route.worldLevel = std::sqrt (worldPower);
    route.synthOn = route.synthLevel > 0.01f;
    route.worldOn = route.worldLevel > 0.01f;
    return route;
}

KeySplit KeySplit::read (juce::AudioProcessorValueTreeState& parameters)
{
    // The parameters must exist under these names, as a missing one gives a null pointer.
    const float splits[3] = { parameters.getRawParameterValue ("split1")->load(),
                              parameters.getRawParameterValue ("split2")->load(),
                              parameters.getRawParameterValue ("split3")->load() };
    int cuts[3];
    const int count = sortedCuts (splits, cuts);

    KeySplit split;
    split.cuts.assign (cuts, cuts + count);
    for (int z = 0; z < 4; ++z)
        split.zones[(size_t) z] = (int) parameters.getRawParameterValue ("zone" + juce::String (z + 1))->load();
    return split;
}

} // namespace veldrin

veldrin::Route VeldrinAudioProcessor::routeFor (int key) const
{
    veldrin::Zones now;
    for (int i = 0; i < 3; ++i)
        now.splits[i] = raw.live (P::split1 + i);
    for (int i = 0; i < 4; ++i)
        now.zones[i] = (int) raw.live (P::zone1 + i);
    now.fade = raw.live (P::fade);
    return now.routeFor (key);
}

veldrin::Zones VeldrinAudioProcessor::zonesFrom (const P::Snapshot& values)
{
    veldrin::Zones block;
    for (int i = 0; i < 3; ++i)
        block.splits[i] = values[P::split1 + i];
    for (int i = 0; i < 4; ++i)
        block.zones[i] = values.asInt (P::zone1 + i);
    block.fade = values[P::fade];
    return block;
}
