#pragma once

namespace veldrin
{

/** The world's per-block settings, written by the block processor from the parameters. */
struct WorldSettings
{
    float attack = 0.12f;
    float release = 1.2f;
    float pluck = 0.5f;
    float stretch = 0.5f;
    int scale = 1;
    int tuningRoot = 57;
    float tune = 0.5f;
    float purity = 0.0f;
    bool pitchLock = true;
};

} // namespace veldrin
