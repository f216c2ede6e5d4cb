#pragma once

#include "sand/MersenneTwister.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrin
{

/** Where a run of normal pairs goes: pair p into column p % columns, row p / columns, its first
    normal into firsts[column][row] and its second into seconds[column][row]. */
struct NormalPairColumns
{
    float* firsts[2];
    float* seconds[2];
    int columns;                                             // 1 or 2
};

/** Standard normal draws taken exactly as std::normal_distribution<float> takes them from the same
    generator (libstdc++'s polar method: one pair per accepted attempt of two uniform draws, the
    first normal y × m, the second x × m), but a run of attempts at a time. Only the words of
    attempts that are needed are drawn, so the generator is left where the distribution would
    leave it after 2 × pairs draws. */
class PolarNormals
{
public:
    /** The first step of a run in one form per instruction set (all give the same bits): the
        uniforms and the acceptance test of each attempt, the accepted attempts' x, y and r2 packed
        to the front of xs, ys and r2s (each with room for 8 more than the attempts); returns how
        many were accepted. */
    struct Form
    {
        const char* name;                                   // "baseline" (SSE2) or "avx2"
        size_t (*packAccepted) (const uint32_t* words, size_t attempts, float* xs, float* ys, float* r2s);
    };

    /** The forms this processor runs: "baseline", then "avx2" where the processor has it. */
    static std::vector<const Form*> runnableForms();

    /** The form drawPairs uses unless given one, chosen once when the library loads: the last
        runnable one, unless VELDRIN_NO_AVX2 is set. */
    static const Form& formInUse();

    template <class Generator>
    static void drawPairs (Generator& random, size_t pairs, const NormalPairColumns& out, const Form& form = formInUse())
    {
        uint32_t words[2 * attemptsPerRun];
        Writer writer { out };
        while (writer.written < pairs)
        {
            // Each attempt gives at most one pair, so this many attempts never overdraw.
            const size_t attempts = std::min (pairs - writer.written, attemptsPerRun);
            fillWords (random, words, 2 * attempts);
            acceptAttempts (form, words, attempts, writer);
        }
    }

    /** generate_canonical<float, 24> of one 32-bit draw: the word scaled by 2^-32, kept below 1. */
    static float canonical (uint32_t word)
    {
        // Two exact halves summed: one rounding, as the plain conversion of the whole word.
        const float whole = (float) (int32_t) (word >> 16) * 65536.0f + (float) (int32_t) (word & 0xffffu);
        return std::min (whole * 2.3283064365386963e-10f, 0.99999994f);
    }

private:
    static constexpr size_t attemptsPerRun = 512;

    struct Writer
    {
        const NormalPairColumns& out;
        size_t written = 0;
        int column = 0;
        size_t row = 0;

        void put (const float* firsts, const float* seconds, size_t count)
        {
            if (count == 0)
                return;
            written += count;
            if (out.columns == 1)
            {
                std::copy (firsts, firsts + count, out.firsts[0] + row);
                std::copy (seconds, seconds + count, out.seconds[0] + row);
                row += count;
                return;
            }
            float *const first0 = out.firsts[0], *const first1 = out.firsts[1];
            float *const second0 = out.seconds[0], *const second1 = out.seconds[1];
            size_t k = 0, r = row;
            if (column == 1)
            {
                first1[r] = firsts[0];
                second1[r++] = seconds[0];
                k = 1;
            }
            for (; k + 2 <= count; k += 2, ++r)
            {
                first0[r] = firsts[k];
                second0[r] = seconds[k];
                first1[r] = firsts[k + 1];
                second1[r] = seconds[k + 1];
            }
            column = 0;
            if (k < count)
            {
                first0[r] = firsts[k];
                second0[r] = seconds[k];
                column = 1;
            }
            row = r;
        }
    };

    static void acceptAttempts (const Form& form, const uint32_t* words, size_t attempts, Writer& writer);

    static void fillWords (MersenneTwister& random, uint32_t* words, size_t count) { random.fill (words, count); }

    template <class Generator>
    static void fillWords (Generator& random, uint32_t* words, size_t count)
    {
        for (size_t k = 0; k < count; ++k)
            words[k] = (uint32_t) random();
    }
};

} // namespace veldrin
