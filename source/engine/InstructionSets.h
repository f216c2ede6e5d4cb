#pragma once

// Where GCC builds the wider forms (AVX2, AVX-512) of the vector kernels: x86-64 Linux. Elsewhere
// only the baseline forms exist. The Windows build (MinGW-w64's GCC) is left out on purpose: on
// 64-bit Windows that compiler does not align the stack to 32 bytes for the AVX registers it
// spills there (GCC bug 54412), so a wide kernel compiled with it may fault on an aligned move.
// The baseline forms are what the Windows build measures and ships.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define VELDRIN_WIDE_KERNELS 1
#else
 #define VELDRIN_WIDE_KERNELS 0
#endif

// SSE2 is part of every x86-64 processor: its intrinsics are used wherever the compiler targets it.
#if defined(__SSE2__) || defined(_M_X64)
 #define VELDRIN_SSE2 1
#else
 #define VELDRIN_SSE2 0
#endif

#include <vector>

namespace veldrin
{

/** Set (to anything) in the environment, it keeps the baseline forms of the vector kernels in use on
    an AVX2 processor. */
constexpr const char* noAvx2Variable = "VELDRIN_NO_AVX2";

/** Whether this build has AVX2 forms of its kernels (GCC on x86-64 Linux) and this processor runs
    them. */
bool processorRunsAvx2();

/** Whether this build has AVX-512 forms of its kernels and this processor runs AVX-512F. */
bool processorRunsAvx512();

/** processorRunsAvx2(), unless noAvx2Variable is set. */
bool avx2Wanted();

/** The forms of one vector kernel: the baseline one (SSE2) always, the wider ones where this build has them. */
template <class Form>
struct KernelForms
{
    const Form* baseline;
    const Form* avx2 = nullptr;
    const Form* avx512 = nullptr;

    /** The baseline form, then each wider one this processor runs. */
    std::vector<const Form*> runnable() const
    {
        std::vector<const Form*> forms { baseline };
        if (avx2 != nullptr && processorRunsAvx2())
            forms.push_back (avx2);
        if (avx512 != nullptr && processorRunsAvx512())
            forms.push_back (avx512);
        return forms;
    }

    /** The widest form this processor runs, or the baseline one where noAvx2Variable is set. */
    const Form& chosen() const
    {
        if (avx2 != nullptr && avx2Wanted())
            return avx512 != nullptr && processorRunsAvx512() ? *avx512 : *avx2;
        return *baseline;
    }
};

} // namespace veldrin
