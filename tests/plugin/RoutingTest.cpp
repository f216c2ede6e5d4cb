/*
 * Checks how a key is shared between the synth and world engines: which zone it falls in, how loud
 * each engine plays, and when an engine is switched off. The table and the wide-fade test call
 * routeKey with plain arrays, so they need no processor. The last test sets real parameters and
 * confirms that KeySplit and the processor's routeFor read the same cuts and zones from them.
 */
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

using veldrin::routeKey;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
enum Zone { Both = 0, Synth = 1, World = 2 };

struct Case
{
    const char* what;
    // A split of 0 is no cut, so { 60, 0, 0 } leaves two zones in use.
    float splits[3];
    int zones[4];
    // Fade width as a fraction of an octave: 1/6 is 2 semitones, one on each side of the cut.
    float fade;
    int key;
    float synthLevel, worldLevel;
};
} // namespace

TEST (Routing, ZonesCutsAndFades)
{
    // With a 2-semitone fade, key 59 has h = -0.5, so x = (-0.5 + 1) / 2 = 0.25 and the weights
    // are cos(pi/8) and sin(pi/8). Key 60 gives x = 0.75, which swaps them; 58 and 61 fall outside
    // the band.
    const float c8 = std::cos (pi / 8), s8 = std::sin (pi / 8);
    const Case cases[] = {
        { "no cuts: every key plays both",          { 0, 0, 0 },    { Both, Synth, World, Synth }, 0, 10, 1, 1 },
        { "key below the cut is synth",             { 60, 0, 0 },   { Synth, World, Both, Both }, 0, 59, 1, 0 },
        { "the cut key belongs to the zone above",  { 60, 0, 0 },   { Synth, World, Both, Both }, 0, 60, 0, 1 },
        { "fade band, just below the cut",          { 60, 0, 0 },   { Synth, World, Both, Both }, 1.0f / 6, 59, c8, s8 },
        { "fade band, just above the cut",          { 60, 0, 0 },   { Synth, World, Both, Both }, 1.0f / 6, 60, s8, c8 },
        { "outside the band, unblended below",      { 60, 0, 0 },   { Synth, World, Both, Both }, 1.0f / 6, 58, 1, 0 },
        { "outside the band, unblended above",      { 60, 0, 0 },   { Synth, World, Both, Both }, 1.0f / 6, 61, 0, 1 },
        { "cuts out of order are sorted: low",      { 72, 48, 0 },  { Synth, World, Both, Both }, 0, 47, 1, 0 },
        { "cuts out of order are sorted: middle",   { 72, 48, 0 },  { Synth, World, Both, Both }, 0, 60, 0, 1 },
        { "cuts out of order are sorted: high",     { 72, 48, 0 },  { Synth, World, Both, Both }, 0, 72, 1, 1 },
        { "equal cuts skip the middle zone",        { 60, 60, 0 },  { Synth, Synth, World, Both }, 0, 60, 0, 1 },
        { "zones beyond the cuts are ignored",      { 60, 0, 0 },   { Synth, Both, World, World }, 0, 100, 1, 1 },
        { "same engine on both sides stays at 1",   { 60, 0, 0 },   { Synth, Synth, Both, Both }, 1.0f / 6, 59, 1, 0 },
        { "three cuts, top zone",                   { 30, 60, 90 }, { Both, Both, Both, World }, 0, 127, 0, 1 },
        { "a fade below 0.05 semitones is no fade", { 60, 0, 0 },   { Synth, World, Both, Both }, 0.004f, 59, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = routeKey (c.key, c.splits, c.zones, c.fade);
        EXPECT_NEAR (r.synthLevel, c.synthLevel, 1e-6f);
        EXPECT_NEAR (r.worldLevel, c.worldLevel, 1e-6f);
        // The table's levels are nowhere near 0.01; the threshold itself is tested further down.
        EXPECT_EQ (r.synthOn, c.synthLevel > 0.01f);
        EXPECT_EQ (r.worldOn, c.worldLevel > 0.01f);
    }
}

TEST (Routing, AWideFadeTurnsAnEngineOffBelowOnePercent)
{
    const float splits[3] = { 60, 0, 0 };
    const int zones[4] = { Synth, World, Both, Both };
    // F = 12: key 54 has h = -5.5, x = 0.0417; the world weight sin(x pi/2) = 0.065 starts it.
    const auto inner = routeKey (54, splits, zones, 1.0f);
    EXPECT_TRUE (inner.worldOn);
    EXPECT_NEAR (inner.worldLevel, std::sin ((0.5f / 12.0f) * pi / 2), 1e-6f);

    // F = 11.05: key 54 lies 0.025 semitones inside the band; its world weight is 0.0036.
    const auto edge = routeKey (54, splits, zones, 11.05f / 12.0f);
    // The level is still reported when the engine is off, so a non-zero level alone does not mean
    // that it plays.
    EXPECT_NEAR (edge.worldLevel, std::sin ((0.025f / 11.05f) * pi / 2), 1e-5f);
    EXPECT_FALSE (edge.worldOn);
    EXPECT_TRUE (edge.synthOn);

    // Equal power across the band.
    for (int key = 54; key <= 65; ++key)
    {
        const auto r = routeKey (key, splits, zones, 1.0f);
        EXPECT_NEAR (r.synthLevel * r.synthLevel + r.worldLevel * r.worldLevel, 1.0f, 1e-5f) << key;
    }
}

TEST (Routing, KeySplitReadsTheEditorsView)
{
    VeldrinAudioProcessor p;
    auto set = [&] (const char* id, float v) { auto* q = p.parameters.getParameter (id); q->setValueNotifyingHost (q->convertTo0to1 (v)); };
    set ("split1", 72);
    set ("split2", 0);
    set ("split3", 48);
    set ("zone3", 2);
    const auto split = veldrin::KeySplit::read (p.parameters);
    // The 0 is dropped and the cuts are sorted, but the zones keep their parameter order: zone3 is
    // the range from 72 up, although split1 set that cut.
    EXPECT_EQ (split.cuts, (std::vector<int> { 48, 72 }));
    EXPECT_EQ (split.zones, (std::array<int, 4> { 0, 0, 2, 0 }));

    // The processor's router sees the same parameters.
    set ("zone1", 1);
    set ("zone2", 2);
    // Key 60 lies between the cuts at 48 and 72 and takes zone2; key 47 lies below both and takes
    // zone1.
    EXPECT_FALSE (p.routeFor (60).synthOn);
    EXPECT_TRUE (p.routeFor (47).synthOn);
    EXPECT_FALSE (p.routeFor (47).worldOn);
}
