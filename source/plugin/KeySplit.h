#pragma once

#include <array>
#include <vector>

namespace juce { class AudioProcessorValueTreeState; }

namespace veldrin
{

/** Which engines play one key, and at which levels. */
struct Route
{
    bool synthOn = true;
    bool worldOn = true;
    float synthLevel = 1.0f;
    float worldLevel = 1.0f;
};

/** The keyboard split as the editor shows it: cuts ascending, and the four zone choices
    (0 Both, 1 Synth, 2 World). */
struct KeySplit
{
    std::vector<int> cuts;
    std::array<int, 4> zones {};

    static KeySplit read (juce::AudioProcessorValueTreeState& parameters);
};

/** Cuts from the three split values: truncated, those above 0 kept, ascending. Returns the count. */
int sortedCuts (const float splits[3], int cuts[3]);

/** Routes one key through up to three cuts with an equal-power fade band of 12 × fade semitones. */
Route routeKey (int key, const float splits[3], const int zones[4], float fade);

/** The split settings of one block ("split1..3", "zone1..4", "fade"), asked key by key. */
struct Zones
{
    float splits[3] {};
    int zones[4] {};
    float fade = 0.0f;

    Route routeFor (int key) const { return routeKey (key, splits, zones, fade); }
};

} // namespace veldrin
