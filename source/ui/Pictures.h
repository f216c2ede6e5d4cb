#pragma once

#include <juce_graphics/juce_graphics.h>

/** The small drawn pictures of the pulse panel: white dots and lines whose alphas are scaled by
    the caller's alpha. */
namespace veldrin::pictures
{

/** A ring of dots showing track 1 of rhythm `index` (0…31), dot 0 at the top, clockwise.
    Drifting rhythms (below 16) turn with `phase` (radians); grooves stay still. */
void rhythm (juce::Graphics&, float cx, float cy, float radius, int index, float phase, float alpha);

/** A row of upright ticks across 32 px: 9, 7, 5 or 3 ticks for rate 0 ("1/16") to 3 ("1/2"). */
void rate (juce::Graphics&, float cx, float cy, int rate, float alpha);

/** Five dots sketching a style: 0 Weave, 1 Climb, 2 Wave, 3 Stab. */
void style (juce::Graphics&, float cx, float cy, int style, float alpha);

} // namespace veldrin::pictures
