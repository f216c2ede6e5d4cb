#include "engine/InstructionSets.h"

#include <cstdlib>

namespace veldrin
{

bool processorRunsAvx2()
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

bool processorRunsAvx512()
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
#else
    return false;
#endif
}

bool avx2Wanted() { return processorRunsAvx2() && std::getenv (noAvx2Variable) == nullptr; }

} // namespace veldrin
