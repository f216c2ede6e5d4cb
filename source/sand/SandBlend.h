#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace veldrin::sandblend
{

/** Calls `add (row, column, amount)` for each pixel of a `width` x `height` picture that the square
    [x0, x0 + side) x [y0, y0 + side) touches, row by row, with its exact area coverage in 1/255ths:
    the product of the covered widths of its column and its row, rounded. A square spans at most 16
    pixels each way. */
template <class Add>
inline void coverSquare (float x0, float y0, float side, int width, int height, Add&& add)
{
    constexpr int maxSpan = 16;
    const float x1 = x0 + side, y1 = y0 + side;
    const int ix0 = std::max (0, (int) std::floor (x0)), ix1 = std::min (width - 1, (int) std::ceil (x1) - 1);
    const int iy0 = std::max (0, (int) std::floor (y0)), iy1 = std::min (height - 1, (int) std::ceil (y1) - 1);
    const int columns = std::min (ix1 - ix0 + 1, maxSpan), rows = std::min (iy1 - iy0 + 1, maxSpan);
    float across[maxSpan];
    for (int c = 0; c < columns; ++c)
        across[c] = std::min (x1, (float) (ix0 + c) + 1.0f) - std::max (x0, (float) (ix0 + c));
    for (int r = 0; r < rows; ++r)
    {
        const int iy = iy0 + r;
        const float down = std::min (y1, (float) iy + 1.0f) - std::max (y0, (float) iy);
        for (int c = 0; c < columns; ++c)
            add (iy, ix0 + c, std::max (0, (int) (across[c] * down * 255.0f + 0.5f)));
    }
}

/** The columns [first, end) of a row that squares touched; empty where none did. */
struct RowSpan
{
    int first = std::numeric_limits<int>::max(), end = 0;

    bool isEmpty() const noexcept { return first >= end; }
    void take (int from, int to) noexcept { first = std::min (first, from); end = std::max (end, to); }
};

/** A group's coverage, a byte per pixel: coverage summed and held at 255 (as the blend takes it),
    with the span of columns squares touched in each row. Rows are `stride` bytes, at least two
    more than the width: a square is added four columns at a time. */
struct Coverage
{
    juce::uint8* amounts;
    RowSpan* rows;
    int width, height, stride;
};

/** Adds the squares of side `side` at (xs[i], ys[i]) to the coverage, as coverSquare() gives them. */
void addSquares (const float* xs, const float* ys, size_t count, float side, const Coverage& coverage);

/** One form of the row blend per instruction set; all give the same bytes. */
struct SandBlendForm
{
    const char* name;                                       // "baseline" (SSE2) or "avx2"
    /** to[i] = from[i] with `source` blended over it by amounts[i] (0 leaves it as it is), as
        juce::PixelRGB::blend has it, made opaque; then amounts[i] = 0. `from` may be `to`. */
    void (*blendRow) (const juce::PixelARGB* from, juce::PixelARGB* to, juce::uint8* amounts, int count,
                      juce::PixelARGB source);
};

/** The forms this processor runs: "baseline", then "avx2" where the processor has it. */
std::vector<const SandBlendForm*> runnableSandBlendForms();

/** The form in use, chosen once when the library loads (see KernelForms). */
const SandBlendForm& sandBlendFormInUse();

} // namespace veldrin::sandblend
