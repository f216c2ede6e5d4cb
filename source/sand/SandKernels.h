#pragma once

#include "sand/SandMotion.h"
#include "sand/Sim.h"

#include <cstddef>
#include <vector>

namespace veldrin::sand
{

/** A tick's normal draws, one array per use, a row per grain, padded to a multiple of `laneBlock`. */
struct GrainDraws
{
    const float *kickX, *kickY;                             // read only while sounding
    const float *trembleX, *trembleY;
};

/** What a tick's pass over the grains needs besides the grains. */
struct PassSettings
{
    bool sounding;
    float level;                                            // min (total, 1)
    const float* cells;                                     // from interleaveCells; read only while sounding
    const RingFront* rings;                                 // oldest first
    size_t numRings;
};

/** The field and its slopes (each 96 x 96, row-major) cell by cell, as the pass reads them: four
    floats a cell (field, slope x, slope y, 0), so that one load takes a cell's three values. */
void interleaveCells (const float* field, const float* gradX, const float* gradY, float* cells);

constexpr size_t floatsPerCell = 4;

constexpr size_t laneBlock = 32;                         // the most grains a form moves at once

/** A tick's whole pass over the grains, a few at a time with each grain's values kept in registers:
    kicks and the push down the slope (while sounding), every ring oldest first, home spring,
    damping, tremble, move, edge, glow decay. Each grain gets the same values, bit for bit, as
    when these steps run grain by grain. */
void passGrains (const PassSettings& settings, Sim::Grain* grains, const GrainDraws& draws, size_t count);

/** One form of the pass per instruction set; all give the same bits. */
struct SandKernelForm
{
    const char* name;                                       // "baseline" (SSE2), "avx2" or "avx512"
    void (*passGrains) (const PassSettings&, Sim::Grain*, const GrainDraws&, size_t);
};

/** The forms this processor runs: "baseline", then "avx2" and "avx512" where the processor has them. */
std::vector<const SandKernelForm*> runnableSandKernelForms();

/** The form passGrains uses, chosen once when the library loads: the last runnable one, unless
    VELDRIN_NO_AVX2 is set. */
const SandKernelForm& sandKernelFormInUse();

} // namespace veldrin::sand
