#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veldrin::drawings
{

/** White at alpha factor × brightness (rounded to a byte, clamped). */
juce::Colour white (float factor, float brightness = 1.0f);

/** The pictures of the seven glyphs, centred on (cx, cy). v and s are the main and second values
    (normalised), b the brightness every factor is multiplied by. */
void world (juce::Graphics&, float cx, float cy, float v, float s, float b);
void space (juce::Graphics&, float cx, float cy, float v, float s, float b);
void level (juce::Graphics&, float cx, float cy, float v, float b);
void pulse (juce::Graphics&, float cx, float cy, float v, float s, float b,
            float flash, float flashScale, int step);
void layer (juce::Graphics&, float cx, float cy, int layerIndex, float s, float b);
void tune (juce::Graphics&, float cx, float cy, float v, float b);
void harmony (juce::Graphics&, float cx, float cy, float v, float b);

/** The four small triangles around a glyph that can be dragged both ways. */
void directionHints (juce::Graphics&, float cx, float cy);

/** The ring-out curve a layer draws for a normalised time t in 0…1, as a height above its base
    line (before scaling by 9 px and the amount). Layer index 1…4: tine, bell, glass, wood. */
float layerRingOut (int layerIndex, float t);

} // namespace veldrin::drawings
