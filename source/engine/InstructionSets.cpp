/*
 * Decides at run time whether wider kernels may be called: the build must contain them and the
 * processor must support them.
 */
#include "engine/InstructionSets.h"

#include <cstdlib>

#if VELDRIN_WIDE_KERNELS
 // A macro because the builtin accepts only a string literal.
 #define VELDRIN_PROCESSOR_RUNS(feature) (__builtin_cpu_init(), __builtin_cpu_supports (feature) != 0)
#else
 #define VELDRIN_PROCESSOR_RUNS(feature) false
#endif

namespace veldrin
{

bool processorRunsAvx2() { return VELDRIN_PROCESSOR_RUNS ("avx2"); }

bool processorRunsAvx512() { return VELDRIN_PROCESSOR_RUNS ("avx512f"); }

bool avx2Wanted() { return processorRunsAvx2() && std::getenv (noAvx2Variable) == nullptr; }

} // namespace veldrin
