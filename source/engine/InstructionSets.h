#pragma once

// Where GCC builds the wider forms (AVX2, AVX-512) of the vector kernels: x86-64 Linux. Elsewhere
// only the plain forms exist.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define VELDRIN_WIDE_KERNELS 1
#else
 #define VELDRIN_WIDE_KERNELS 0
#endif

namespace veldrin
{

/** Set (to anything) in the environment, it keeps the plain forms of the vector kernels in use on
    an AVX2 processor. */
constexpr const char* noAvx2Variable = "VELDRIN_NO_AVX2";

/** Whether this build has AVX2 forms of its kernels (GCC on x86-64 Linux) and this processor runs
    them. */
bool processorRunsAvx2();

/** Whether this build has AVX-512 forms of its kernels and this processor runs AVX-512F. */
bool processorRunsAvx512();

/** processorRunsAvx2(), unless noAvx2Variable is set. */
bool avx2Wanted();

} // namespace veldrin
