// The sand's byte coverage and row blend against the framework's pixel blend and the plain
// coverage of a square: every instruction-set form, every tail length, in place and copied.
#include "sand/SandBlend.h"
#include "sand/SandPainter.h"

#include <gtest/gtest.h>

#include <random>

using namespace veldrin;
using namespace veldrin::sandblend;

namespace
{
// The expected pixel: the framework's RGB blend of source over under, weighted by amount out of
// 255. PixelRGB drops the alpha of under and the result is given alpha 0xff, so it can be compared
// with a form's output only when the background is opaque.
juce::uint32 reference (juce::PixelARGB under, juce::uint8 amount, juce::PixelARGB source)
{
    juce::PixelRGB pixel;
    pixel.set (under);
    if (amount > 0)
        pixel.blend (source, amount);
    return juce::PixelARGB (0xff, pixel.getRed(), pixel.getGreen(), pixel.getBlue()).getNativeARGB();
}
} // namespace

TEST (SandBlend, EveryFormBlendsAsThePixelBlendOverEveryLengthInPlaceAndCopied)
{
    std::mt19937 rng (5);
    std::vector<juce::Colour> sources;
    for (float light : { 0.0f, 1.0f })
        for (const auto c : SandPainter::colours (light))
            sources.push_back (c);
    // Source colours at half alpha and at alpha 1 of 255, so the blend is also checked where full
    // coverage still lets much of the background through.
    sources.push_back (juce::Colour (0x80ff2010));
    sources.push_back (juce::Colour (0x01ffffff));

    const auto forms = runnableSandBlendForms();
    // With no runnable form the loops below would compare nothing and still pass.
    ASSERT_GE (forms.size(), 1u);
    // The lengths are 1, 4, 7 and so on up to 37. A step of 3 meets each remainder modulo 4 and
    // modulo 8, so each possible tail after vectors of those sizes occurs.
    for (const auto* form : forms)
        for (const auto& colour : sources)
            for (int count = 1; count <= 37; count += 3)
                for (bool inPlace : { false, true })
                {
                    SCOPED_TRACE (juce::String (form->name) + " " + colour.toString() + " " + juce::String (count) + (inPlace ? " in place" : " copied"));
                    std::vector<juce::PixelARGB> under ((size_t) count), out ((size_t) count);
                    std::vector<juce::uint8> amounts ((size_t) count);
                    for (int i = 0; i < count; ++i)
                    {
                        // Alpha is fixed at 0xff because the reference returns opaque pixels.
                        under[(size_t) i] = juce::PixelARGB (0xff, (juce::uint8) rng(), (juce::uint8) rng(), (juce::uint8) rng());
                        // Runs of zeros (whole vectors of them), full and partial coverage.
                        const auto pick = rng() % 4;
                        amounts[(size_t) i] = pick == 0 ? 0 : pick == 1 ? 255 : (juce::uint8) rng();
                    }
                    // Bytes 2 to 10 become zero in the longer rows. That run holds the whole block
                    // 4 to 7, with room for coverage on both sides of it.
                    if (count > 12)
                        std::fill (amounts.begin() + 2, amounts.begin() + 11, (juce::uint8) 0);
                    // blendRow has to clear the coverage as it goes, so the amounts it was given
                    // are kept here for the comparison.
                    const auto wanted = amounts;
                    // In place, out is both input and output, while under keeps the original
                    // background for the reference.
                    if (inPlace)
                        out = under;
                    form->blendRow (inPlace ? out.data() : under.data(), out.data(), amounts.data(), count, colour.getPixelARGB());
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ (out[(size_t) i].getNativeARGB(), reference (under[(size_t) i], wanted[(size_t) i], colour.getPixelARGB()))
                            << "pixel " << i << ", amount " << (int) wanted[(size_t) i];
                    // The whole row of coverage must be zero afterwards, so that the next drawing
                    // can add to it from nothing.
                    EXPECT_EQ (std::count (amounts.begin(), amounts.end(), (juce::uint8) 0), count);
                }
}

TEST (SandBlend, SquaresAddAsTheirCoverageHeldAtFull)
{
    // Squares inside, on and across every edge, at the sides of scales below 1 to above 3 (where the
    // squares are added one pixel at a time); piled up so that pixels pass full coverage.
    constexpr int width = 37, height = 23, stride = width + 2;
    std::mt19937 rng (11);
    for (float side : { 0.7f, 1.0f, 1.25f, 2.0f, 2.5f, 3.0f, 4.5f })
    {
        SCOPED_TRACE (side);
        std::vector<float> xs, ys;
        for (int i = 0; i < 600; ++i)
        {
            // The range runs from squares wholly off the plate on one side to squares wholly off
            // it on the other, with each partial overlap between.
            xs.push_back (std::uniform_real_distribution<float> (-side - 1.0f, (float) width + 1.0f) (rng));
            ys.push_back (std::uniform_real_distribution<float> (-side - 1.0f, (float) height + 1.0f) (rng));
        }
        // Exact fits: flush with the top left corner, flush with the bottom right corner, and half
        // a pixel down between two rows.
        xs.push_back (0.0f);  ys.push_back (0.0f);
        xs.push_back ((float) width - side);  ys.push_back ((float) height - side);
        xs.push_back (5.0f);  ys.push_back (7.5f);
        for (float x : { 20.5f, 3.25f, 30.0f, 11.0f })   // one after another from one row, as sorted
        {
            xs.push_back (x);
            ys.push_back (12.4f);
        }

        // Plain integer sums that are not held at 255, so the overlap of many squares stays
        // visible.
        std::vector<int> sums ((size_t) (width * height));
        for (size_t i = 0; i < xs.size(); ++i)
            coverSquare (xs[i], ys[i], side, width, height, [&] (int row, int column, int amount) { sums[(size_t) (row * width + column)] += amount; });

        std::vector<juce::uint8> amounts ((size_t) (stride * height));
        std::vector<RowSpan> spans ((size_t) height);
        addSquares (xs.data(), ys.data(), xs.size(), side, { amounts.data(), spans.data(), width, height, stride });
        int full = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const int sum = sums[(size_t) (y * width + x)];
                // Holding at 255 after each square gives the same as holding the final sum, since
                // coverage is only added: 200 + 100 + 50 stops at 255, and min (255, 350) is 255
                // too.
                ASSERT_EQ ((int) amounts[(size_t) (y * stride + x)], std::min (255, sum)) << x << ", " << y;
                full += sum > 255 ? 1 : 0;
                // A span is half open, from first up to but not including end. It must contain
                // each covered column, though it may be wider.
                if (sum > 0)
                {
                    ASSERT_GE (x, spans[(size_t) y].first) << "row " << y;
                    ASSERT_LT (x, spans[(size_t) y].end) << "row " << y;
                }
            }
            ASSERT_LE (spans[(size_t) y].end, width);
            // The two spare bytes that stride leaves after each row must stay zero; a square cut
            // off at the right edge would show here if it spilled over.
            for (int x = width; x < stride; ++x)
                ASSERT_EQ (amounts[(size_t) (y * stride + x)], 0) << "past the row's end";
        }
        // Some pixels must really pass 255, or the hold at full coverage would go unchecked.
        EXPECT_GT (full, 0);
    }
}
