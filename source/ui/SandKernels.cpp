/*
 * Builds the same grain pass in up to two widths and sends each call to one of them. Each
 * namespace defines the same set of types and helpers over its own vector registers and then
 * includes the pass, so both forms compile from one text and a helper added to one namespace is
 * needed in the other. runnableSandKernelForms lists the forms this processor can run, chooseForm
 * picks one while the library loads, and passGrains forwards through the stored pointer from then
 * on.
 */
#include "ui/SandKernels.h"

#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>

// Where the toolchain can build it, the pass gets a second, AVX2 form, chosen once when the library
// loads. Neither form may fuse a multiply and an add (its rounding differs from the two steps'):
// the AVX2 form is built for "avx2" alone, which does not include FMA.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define VELDRIN_SAND_AVX2 1
 #include <immintrin.h>
#else
 #define VELDRIN_SAND_AVX2 0
#endif

namespace veldrin::sand
{

namespace plain
{
using V = __m128;
using VI = __m128i;
constexpr size_t width = 4;

inline V splat (float a) { return _mm_set1_ps (a); }
inline V zero() { return _mm_setzero_ps(); }
inline V load (const float* p) { return _mm_loadu_ps (p); }
inline void store (float* p, V a) { _mm_storeu_ps (p, a); }
inline V minOf (V a, V b) { return _mm_min_ps (a, b); }
inline V maxOf (V a, V b) { return _mm_max_ps (a, b); }
inline V root (V a) { return _mm_sqrt_ps (a); }
inline V absOf (V a) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
inline V above (V a, V b) { return _mm_cmpgt_ps (a, b); }
// Differs from above() for NaN: "not at most" is set when either side is NaN, while "above" is
// clear. The AVX2 predicates keep the same distinction.
inline V notAtMost (V a, V b) { return _mm_cmpnle_ps (a, b); }
inline V both (V a, V mask) { return _mm_and_ps (a, mask); }
// Needs lanes that are all ones or all zeros, as the comparisons give; a partly set lane would mix
// the bits of both values.
inline V select (V mask, V ifSet, V ifClear) { return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear)); }
inline bool anySet (V mask) { return _mm_movemask_ps (mask) != 0; }
inline VI truncated (V a) { return _mm_cvttps_epi32 (a); }
inline V toFloat (VI a) { return _mm_cvtepi32_ps (a); }
inline VI plusInt (VI a, int b) { return _mm_add_epi32 (a, _mm_set1_epi32 (b)); }
// SSE2 has no low 32-bit multiply, so j * 96 is built as j * 64 + j * 32. For j = 2, i = 5 that is
// 128 + 64 + 5 = 197. The shifts hold only for rows of 96 cells and must change with gridSize.
inline VI cellOf (VI i, VI j) { return _mm_add_epi32 (_mm_add_epi32 (_mm_slli_epi32 (j, 6), _mm_slli_epi32 (j, 5)), i); }
// Makes 2^n by writing n + 127 into the exponent bits: n = -1 gives 0.5. Valid for n from -126 to
// 127; beyond that the bits no longer spell a power of two.
inline V exponentScale (VI n) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)); }

// Reads four grid cells one by one, as SSE2 has no gather. The indices are not checked, so they
// must already lie within the grid.
inline V gather (const float* grid, VI cells)
{
    alignas (16) int32_t c[4];
    _mm_store_si128 ((__m128i*) c, cells);
    return _mm_setr_ps (grid[c[0]], grid[c[1]], grid[c[2]], grid[c[3]]);
}

#include "ui/SandGrainPass.inl"
} // namespace plain

#if VELDRIN_SAND_AVX2
#pragma GCC push_options
#pragma GCC target ("avx2")
namespace avx2
{
using V = __m256;
using VI = __m256i;
constexpr size_t width = 8;

inline V splat (float a) { return _mm256_set1_ps (a); }
inline V zero() { return _mm256_setzero_ps(); }
inline V load (const float* p) { return _mm256_loadu_ps (p); }
inline void store (float* p, V a) { _mm256_storeu_ps (p, a); }
inline V minOf (V a, V b) { return _mm256_min_ps (a, b); }
inline V maxOf (V a, V b) { return _mm256_max_ps (a, b); }
inline V root (V a) { return _mm256_sqrt_ps (a); }
inline V absOf (V a) { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
inline V above (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
inline V notAtMost (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_NLE_UQ); }
inline V both (V a, V mask) { return _mm256_and_ps (a, mask); }
// The blend looks only at the top bit of each lane, which agrees with the plain form as long as
// masks come from comparisons.
inline V select (V mask, V ifSet, V ifClear) { return _mm256_blendv_ps (ifClear, ifSet, mask); }
inline bool anySet (V mask) { return _mm256_movemask_ps (mask) != 0; }
inline VI truncated (V a) { return _mm256_cvttps_epi32 (a); }
inline V toFloat (VI a) { return _mm256_cvtepi32_ps (a); }
inline VI plusInt (VI a, int b) { return _mm256_add_epi32 (a, _mm256_set1_epi32 (b)); }
inline VI cellOf (VI i, VI j) { return _mm256_add_epi32 (_mm256_mullo_epi32 (j, _mm256_set1_epi32 (gridSize)), i); }
inline V exponentScale (VI n) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23)); }
// The 4 is the byte size of a float, which turns cell indices into offsets.
inline V gather (const float* grid, VI cells) { return _mm256_i32gather_ps (grid, cells, 4); }

#include "ui/SandGrainPass.inl"
} // namespace avx2
#pragma GCC pop_options
#endif

namespace
{
constexpr SandKernelForm plainForm { "plain", plain::passGrains };
#if VELDRIN_SAND_AVX2
constexpr SandKernelForm avx2Form { "avx2", avx2::passGrains };
#endif

bool processorRunsAvx2()
{
#if VELDRIN_SAND_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

// The variable counts as soon as it is set, whatever its value. The returned reference outlives
// the temporary list because the list holds pointers to constants.
const SandKernelForm& chooseForm()
{
    return std::getenv ("VELDRIN_NO_AVX2") == nullptr ? *runnableSandKernelForms().back() : plainForm;
}

// Chosen once, when the library loads.
const SandKernelForm* const formInUse = &chooseForm();
} // namespace

// The order matters: the plain form comes first and the widest last, and chooseForm takes the
// last.
std::vector<const SandKernelForm*> runnableSandKernelForms()
{
    std::vector<const SandKernelForm*> forms { &plainForm };
#if VELDRIN_SAND_AVX2
    if (processorRunsAvx2())
        forms.push_back (&avx2Form);
#endif
    return forms;
}

const SandKernelForm& sandKernelFormInUse() { return *formInUse; }

void passGrains (const PassSettings& settings, const GrainColumns& grains, size_t count)
{
    formInUse->passGrains (settings, grains, count);
}

} // namespace veldrin::sand
