#pragma once

#include "engine/InstructionSets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrin::stretchKernels
{

// sumOfSquares, blendSnapshots, overlapAdd, readStepped and placeAtRandomPhases come in one form
// per instruction set (see KernelForm); every form gives the same results bit for bit.

/** Σ x², in eight float lanes the compiler can vectorise, then summed in double. */
double sumOfSquares (const float* x, int n);

/** The serial reference form of `sumOfSquares`, in double throughout. */
double sumOfSquaresReference (const float* x, int n);

/** Two neighbouring snapshots of bank A and, optionally, of the purified bank B. */
struct SnapshotPair
{
    const float *a0, *a1, *b0, *b1;   // b0 and b1 may be null: no purified bank mixed in
};

struct BlendResult
{
    float largest;
    double energy;   // Σ m²
};

/** One pass over the bins: m = the magnitudes at fraction t between two snapshots of bank A,
    mixed with bank B × pureGain by `purity` when B is given; written to m and floorCopy. Runs in
    eight lanes the compiler can vectorise. */
BlendResult blendSnapshots (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n);

/** The serial reference form of `blendSnapshots`: the same magnitudes, the largest and Σ m² in double. */
BlendResult blendSnapshotsReference (const SnapshotPair& s, float t, float purity, float pureGain, float* m, float* floorCopy, int n);

/** The first index in [from, end) whose value is at least `threshold`, or `end`. Blocks of eight
    below it are passed over with one comparison each (most of a spectrum lies below it). */
int firstAtLeast (const float* x, int from, int end, float threshold);

/** The serial reference form of `firstAtLeast`. */
int firstAtLeastReference (const float* x, int from, int end, float threshold);

/** out[l] = x[l × step] × gain for l in [0, count), read linearly between neighbours; positions
    beyond the last of the `size` values give 0. The position runs in 32.32 fixed point: exact
    steps and no float-to-int conversions in the loop. */
void readStepped (const float* x, int size, double step, float gain, float* out, int count);

/** The serial reference form of `readStepped`, one position at a time. */
void readSteppedReference (const float* x, int size, double step, float gain, float* out, int count);

/** One frame of both sides and the window for their samples. */
struct FrameRun
{
    const float *left, *right, *window;
};

/** The rings a frame is added into. */
struct RingRun
{
    float *left, *right;
};

/** rings.left = frame.left × window, likewise right, over n samples: written when `first`, else
    added. */
void overlapAdd (const FrameRun& frame, const RingRun& rings, int n, bool first);

/** Entries of the interleaved (cos, sin) phase table the placing kernels read. */
constexpr int phaseTableBits = 12;
constexpr int phaseTableSize = 1 << phaseTableBits;

/** The phase table index a draw selects: its low 24 bits scaled to 0 .. phaseTableSize − 1. */
inline size_t phaseIndex (uint32_t draw) noexcept
{
    return (draw >> (24 - phaseTableBits)) & (uint32_t) (phaseTableSize - 1);
}

/** Bin b of an interleaved complex spectrum: its magnitude at the phase `state` selects from the
    interleaved (cos, sin) table. */
inline void placeOne (const float* magnitudes, uint32_t state, const float* rotation, float* data, int b)
{
    const float* pair = rotation + 2 * phaseIndex (state);
    data[2 * b] = magnitudes[b] * pair[0];
    data[2 * b + 1] = magnitudes[b] * pair[1];
}

/** Bins [b, b + 4) of an interleaved complex spectrum: each magnitude at the phase its state
    selects from the interleaved (cos, sin) table; `placeOne` four times over, in vector lanes. */
void placeFour (const float* magnitudes, const uint32_t* states, const float* rotation, float* data, int b);

/** Bins [1, end) of an interleaved complex spectrum at random phases: the generator advances once
    per bin, in bin order, from `random`, which is left at the last state drawn. The states are
    drawn a few at a time and used at once, never stored for the whole frame. */
void placeAtRandomPhases (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end);

/** The serial reference form of `placeAtRandomPhases`: one xorshift32 step and one `placeOne` per bin. */
void placeAtRandomPhasesReference (const float* magnitudes, uint32_t& random, const float* rotation, float* data, int end);

/** One form of the kernels that have one per instruction set. */
struct KernelForm
{
    const char* name;   // "baseline" (SSE2) or "avx2"
    double (*sumOfSquares) (const float*, int);
    BlendResult (*blendSnapshots) (const SnapshotPair&, float, float, float, float*, float*, int);
    void (*overlapAdd) (const FrameRun&, const RingRun&, int, bool);
    void (*readStepped) (const float*, int, double, float, float*, int);
    void (*placeAtRandomPhases) (const float*, uint32_t&, const float*, float*, int);
};

/** Set (to anything) in the environment, it keeps the baseline form in use on an AVX2 processor. */
constexpr const char* noAvx2Variable = veldrin::noAvx2Variable;

/** The forms this processor runs: "baseline", then "avx2" where the processor has it. */
std::vector<const KernelForm*> runnableKernelForms();

/** The form the functions above use, chosen once when the library loads: the last runnable one,
    unless `noAvx2Variable` is set. */
const KernelForm& kernelFormInUse();

} // namespace veldrin::stretchKernels
