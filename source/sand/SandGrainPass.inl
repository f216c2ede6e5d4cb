// The pass over the grains, written once and included by each form of SandKernels.cpp inside its
// own namespace, after it has defined for its lane width:
//   V (floats), VI (32-bit ints), width, GrainLanes; splat, load, store, zero, loadGrains, storeGrains;
//   minOf (a, b) = a < b ? a : b, maxOf (a, b) = a > b ? a : b, root, absOf;
//   above (a, b), notAtMost (a, b), both, select (mask, ifSet, ifClear), anySet;
//   truncated, toFloat, cellOf (i, j) = j * 96 + i, exponentScale (n), sample (cells, cell, tx, ty).
// Every operation is the one the grain-by-grain steps take, in the same order.

/** std::clamp (v, lo, hi), NaN and signed zeros included. */
inline V clamped (V v, V lo, V hi) { return minOf (hi, maxOf (lo, v)); }

inline V expOfNegative (V x)
{
    const VI n = truncated (x * splat (log2e) - splat (0.5f));
    const V nf = toFloat (n);
    const V r = x - nf * splat (ln2High) + nf * splat (ln2Low);
    V p = splat (expCoefficients[0]);
    for (int c = 1; c < 6; ++c)
        p = p * r + splat (expCoefficients[c]);
    return (p * r * r + r + splat (1.0f)) * exponentScale (n);
}

inline void sweep (const RingFront& ring, V x, V y, V& fx, V& fy, V& glow)
{
    const V dx = x - splat (ring.cx), dy = y - splat (ring.cy);
    const V dist = root (dx * dx + dy * dy) + splat (0.00001f);
    const V u = (dist - splat (ring.front)) / splat (ring.width);
    const V u2 = u * u;
    const V near = above (splat (farFromFront), u2);
    const V e = both (expOfNegative (zero() - minOf (u2, splat (farFromFront))), near);
    const V lit = both (splat (ring.glowScale) * e, above (e, splat (0.1f)));
    glow = maxOf (glow, lit);
    const V push = splat (ring.pushScale) * u * e / dist;
    fx = fx + dx * push;
    fy = fy + dy * push;
}

inline void keepOnPlate (V& x, V& y, V& vx, V& vy)
{
    const V half = splat (0.5f);
    const V qx = x - half, qy = y - half;
    const V r2 = qx * qx + qy * qy;
    const V outside = notAtMost (r2, splat (edgeRadiusSquared));
    if (! anySet (outside))
        return;
    const V r = root (r2);
    const V nx = qx / r, ny = qy / r;
    x = select (outside, half + nx * splat (edgeRadius), x);
    y = select (outside, half + ny * splat (edgeRadius), y);
    const V outward = vx * nx + vy * ny;
    const V reflected = both (outside, above (outward, zero()));
    vx = select (reflected, vx - splat (2.0f) * outward * nx, vx);
    vy = select (reflected, vy - splat (2.0f) * outward * ny, vy);
}

/** The kicks and the push down the slope of the vibration. */
inline void shake (const PassSettings& s, GrainLanes& g, V& fx, V& fy, const GrainDraws& draws, size_t k)
{
    const V sx = clamped (g.x * splat (cellsPerUnit), zero(), splat (lastCellStart));
    const V sy = clamped (g.y * splat (cellsPerUnit), zero(), splat (lastCellStart));
    const VI i = truncated (sx), j = truncated (sy);
    const V tx = sx - toFloat (i), ty = sy - toFloat (j);
    const Samples at = sample (s.cells, cellOf (i, j), tx, ty);
    const V a = absOf (at.field);
    const V kick = (minOf (splat (1.0f), a) * splat (0.05f) + splat (0.03f)) * splat (s.level);
    g.vx = g.vx + kick * load (draws.kickX + k);
    g.vy = g.vy + kick * load (draws.kickY + k);
    const V slope = splat (-slopePush * s.level);
    fx = slope * at.gradX;
    fy = slope * at.gradY;
}

/** Home spring, damping, tremble, move, edge and the glow's decay. */
inline void move (const PassSettings& s, GrainLanes& g, V fx, V fy, const GrainDraws& draws, size_t k)
{
    const V home = splat ((1.0f - s.level) * homePull);
    V vx = ((g.homeX - g.x) * home + fx + g.vx) * splat (damping);
    V vy = ((g.homeY - g.y) * home + fy + g.vy) * splat (damping);
    vx = vx + splat (tremble) * load (draws.trembleX + k);
    vy = vy + splat (tremble) * load (draws.trembleY + k);
    V x = g.x + clamped (vx * splat (stepScale), splat (-maxStep), splat (maxStep));
    V y = g.y + clamped (vy * splat (stepScale), splat (-maxStep), splat (maxStep));
    keepOnPlate (x, y, vx, vy);
    g.x = x;
    g.y = y;
    g.vx = vx;
    g.vy = vy;
    g.glow = g.glow * splat (glowDecay);
}

/** A few blocks of grains side by side, so that one block's long chain of operations per ring
    (a square root, two divisions, the exponential) overlaps the others'. */
constexpr size_t blocksAtOnce = 2, grainsAtOnce = blocksAtOnce * width;

inline void passBlocks (const PassSettings& s, GrainLanes (&g)[blocksAtOnce], const GrainDraws& draws, size_t k)
{
    V fx[blocksAtOnce], fy[blocksAtOnce];
    for (size_t b = 0; b < blocksAtOnce; ++b)
    {
        fx[b] = fy[b] = zero();
        if (s.sounding)
            shake (s, g[b], fx[b], fy[b], draws, k + b * width);
    }
    for (size_t r = 0; r < s.numRings; ++r)
        for (size_t b = 0; b < blocksAtOnce; ++b)
            sweep (s.rings[r], g[b].x, g[b].y, fx[b], fy[b], g[b].glow);
    for (size_t b = 0; b < blocksAtOnce; ++b)
        move (s, g[b], fx[b], fy[b], draws, k + b * width);
}

/** Grains [k, k + grainsAtOnce), the first of them at `first`. */
inline void passGroup (const PassSettings& settings, Sim::Grain* first, const GrainDraws& draws, size_t k)
{
    GrainLanes lanes[blocksAtOnce];
    for (size_t b = 0; b < blocksAtOnce; ++b)
        lanes[b] = loadGrains (first + b * width);
    passBlocks (settings, lanes, draws, k);
    for (size_t b = 0; b < blocksAtOnce; ++b)
        storeGrains (first + b * width, lanes[b]);
}

void passGrains (const PassSettings& settings, Sim::Grain* grains, const GrainDraws& draws, size_t count)
{
    size_t k = 0;
    for (; k + grainsAtOnce <= count; k += grainsAtOnce)
        passGroup (settings, grains + k, draws, k);
    if (k == count)
        return;

    // The last few grains in a full group, beside grains at rest in the middle whose results are
    // dropped (the draws are padded to whole groups).
    Sim::Grain group[grainsAtOnce];
    for (size_t i = 0; i < grainsAtOnce; ++i)
        group[i] = k + i < count ? grains[k + i] : Sim::Grain { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f };
    passGroup (settings, group, draws, k);
    std::copy (group, group + (count - k), grains + k);
}
