/*
 * Paints the sand over a cached picture of what lies beneath it. For each frame, paint() has
 * prepare() refresh the cached pictures, turns grains into device-pixel squares with one of four
 * brightness groups, orders them by group, and then adds up and blends each group's coverage in
 * turn, dimmest first. The fast path writes straight into the window's pixels when a software
 * canvas is found; otherwise the sand is composed in a layer that is drawn as an image. The
 * coverage buffers are shared by the groups, so each blend has to leave them at zero for the next.
 */
#include "sand/SandPainter.h"
#include "sand/SandBlend.h"
#include "engine/ExactlyEqual.h"
#include "family/SoftwareCanvas.h"
#include "engine/InstructionSets.h"

#include <cmath>
#include <cstring>

#if VELDRIN_SSE2
 #include <emmintrin.h>
#endif

namespace veldrin
{

// A grain ranks by the larger of its glow and three times its speed. Velocity (0.03, 0.04) has
// speed 0.05 and gives 0.15, so group 1; with a glow of 0.5 the same grain is in group 2.
// placeGrains repeats this arithmetic in vector form, so the two must change together.
int SandPainter::groupOf (const Sim::Grain& grain) noexcept
{
    const float e = juce::jmax (juce::jmin (3.0f * std::sqrt (grain.vx * grain.vx + grain.vy * grain.vy), 1.0f), grain.glow);
    return e > 0.6f ? 3 : e > 0.3f ? 2 : e > 0.08f ? 1 : 0;
}

// Only the two dimmer groups follow the light: the first one's alpha runs from about 0.45 at light
// 0 to 0.62 at light 1. The clamp keeps alpha valid for a light outside that range.
std::array<juce::Colour, 4> SandPainter::colours (float light) noexcept
{
    const float brightness = 0.72f + 0.28f * light;
    return { juce::Colour (0xFF8F8F8A).withAlpha (juce::jlimit (0.0f, 1.0f, 0.62f * brightness)),
             juce::Colour (0xFFBDBDB6).withAlpha (juce::jlimit (0.0f, 1.0f, 0.8f * brightness)),
             juce::Colour (0xEBE4E4DE), juce::Colours::white };
}

juce::Rectangle<int> SandPainter::pixelsWithin (juce::Rectangle<float> area, float scale) noexcept
{
    // As the software renderer rounds a rectangle excluded from its clip.
    const auto r = area.transformedBy (juce::AffineTransform::scale (scale));
    const auto x1 = (int) std::ceil (r.getX()), y1 = (int) std::ceil (r.getY());
    return { x1, y1, (int) std::floor (r.getRight()) - x1, (int) std::floor (r.getBottom()) - y1 };
}

// Scales first and shifts afterwards, so origin is in device pixels and lands on the picture's top
// left corner. It reads pictureScale, which prepare() must have set before.
void SandPainter::drawInto (juce::Image& picture, juce::Point<int> origin, const Underlay& painter) const
{
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (pictureScale).translated ((float) -origin.x, (float) -origin.y));
    painter (g);
}

// Refreshes in two stages: a new box, scale or area redraws the underlay and resizes the buffers,
// while a new overlay look redraws just the backdrop. The underlay painter itself is not compared,
// so a change in what it draws does not by itself cause a redraw here.
void SandPainter::prepare (juce::Rectangle<int> deviceBox, float scale, juce::Rectangle<float> area, const Underlay& underlay,
                           const Overlay& overlay)
{
    if (deviceBox != box || ! exactlyEqual (scale, pictureScale) || area != pictureArea || ! underlayPicture.isValid())
    {
        box = deviceBox;
        pictureScale = scale;
        pictureArea = area;
        underlayPicture = juce::Image (juce::Image::RGB, box.getWidth(), box.getHeight(), true);
        drawInto (underlayPicture, box.getPosition(), underlay);
        // Left uncleared because copyUnderSandIntoLayer() overwrites every pixel before the layer
        // is used.
        layer = juce::Image (juce::Image::RGB, box.getWidth(), box.getHeight(), false);
        coverage.assign ((size_t) (box.getWidth() * box.getHeight()), 0);
        // One counter for each group and row, plus one because sortByGroupAndRow() counts each key
        // one place further on. A height of 10 needs 41.
        rowCounts.resize ((size_t) (4 * box.getHeight()) + 1);
        // The backdrop contains a copy of the old underlay, so it has to be redrawn even if the
        // overlay looks the same.
        backdropDrawn = false;
    }

    // The overlay is drawn into a picture a little larger than the square, so that its shapes are
    // not cut at the square's edge, where cutting would shade the edge pixels differently from
    // the same shapes drawn straight into the window around the square.
    const int margin = overlay.paint != nullptr ? backdropMargin : 0;
    if (overlay.paint != nullptr && (! backdropDrawn || overlay.look != backdropLook))
    {
        backdrop = juce::Image (juce::Image::RGB, box.getWidth() + 2 * margin, box.getHeight() + 2 * margin, true);
        {
            // The braces end this graphics context before drawInto() opens another on the same
            // image.
            juce::Graphics g (backdrop);
            g.drawImageAt (underlayPicture, margin, margin);
        }
        // Moving the origin back by the margin keeps overlay and underlay aligned: the box's first
        // pixel falls on (margin, margin) in both.
        drawInto (backdrop, box.getPosition() - juce::Point<int> (margin, margin), overlay.paint);
        backdropLook = overlay.look;
        backdropDrawn = true;
    }

    const auto& picture = overlay.paint != nullptr ? backdrop : underlayPicture;
    // Images compare by the pixel data they share and not by content, so a redrawn picture, being
    // a new image, counts as different. Emptying opaqueUnderSand makes paintStraightInto() build
    // it again.
    if (picture != underSand || margin != underMargin)
    {
        underSand = picture;
        underMargin = margin;
        opaqueUnderSand.clear();
    }
}

void SandPainter::copyUnderSandIntoLayer()
{
    const juce::Image::BitmapData from (underSand, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (layer, juce::Image::BitmapData::writeOnly);
    // Copied row by row, since the source is wider by the margins and the two images may pad their
    // lines differently. Both are RGB, so one pixel stride serves for both.
    for (int y = 0; y < box.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getPixelPointer (underMargin, y + underMargin), (size_t) (box.getWidth() * to.pixelStride));
}

// Widens the RGB picture to opaque ARGB without its margins, so that blendRow can read it as its
// source row and unsanded stretches can be copied straight into the target.
void SandPainter::makeOpaqueUnderSand()
{
    const int width = box.getWidth(), height = box.getHeight();
    opaqueUnderSand.resize ((size_t) (width * height));
    const juce::Image::BitmapData from (underSand, juce::Image::BitmapData::readOnly);
    auto* to = opaqueUnderSand.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (to++)->set (*reinterpret_cast<const juce::PixelRGB*> (from.getPixelPointer (x + underMargin, y + underMargin)));
}

// Expects the canvas to have four-byte pixels and its area to start where the box does. Every
// pixel of the box is written by the first group, sand or no sand, and later groups touch just
// their own spans.
void SandPainter::paintStraightInto (family::SoftwareCanvas& canvas, const std::array<juce::Colour, 4>& groupColours)
{
    const int width = box.getWidth(), height = box.getHeight(), stride = width + 4;
    // An emptied vector fails this size check, which is how prepare() asks for a rebuild.
    if (opaqueUnderSand.size() != (size_t) (width * height))
        makeOpaqueUnderSand();
    // The buffers are zeroed only on a change of size. Between groups and frames they stay at zero
    // because blendRow clears the amounts it uses and each span is reset after its row.
    if (coverageBytes.size() != (size_t) (stride * height) || rowSpans.size() != (size_t) height)
    {
        coverageBytes.assign ((size_t) (stride * height), 0);
        rowSpans.assign ((size_t) height, {});
    }

    juce::Image::BitmapData target (canvas.image, canvas.area.getX(), canvas.area.getY(), width, height,
                                    juce::Image::BitmapData::readWrite);
    const sandblend::Coverage groupCoverage { coverageBytes.data(), rowSpans.data(), width, height, stride };
    const auto& form = sandblend::sandBlendFormInUse();
    for (int group = 0; group < 4; ++group)
    {
        const auto from = groupStart[(size_t) group], to = groupStart[(size_t) group + 1];
        // The side equals the scale, so a grain is one logical unit wide on screens of any
        // density.
        sandblend::addSquares (orderedX.data() + from, orderedY.data() + from, to - from, pictureScale, groupCoverage);
        const auto source = groupColours[(size_t) group].getPixelARGB();
        // The first group is blended over the picture under the sand on its way into the target;
        // the others over the target where they touch it.
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
            const auto* under = group == 0 ? opaqueUnderSand.data() + (size_t) (y * width) : row;
            auto& span = rowSpans[(size_t) y];
            // An untouched row gets first = end = width, so the first copy below takes the whole
            // row and the second none. With a width of 100 and a span of 20 to 35, the copies take
            // 20 and 65 pixels and the blend the 15 between.
            const int first = span.isEmpty() ? width : span.first, end = span.isEmpty() ? width : span.end;
            if (group == 0)
            {
                std::memcpy (row, under, (size_t) first * sizeof (juce::PixelARGB));
                std::memcpy (row + end, under + end, (size_t) (width - end) * sizeof (juce::PixelARGB));
            }
            if (first < end)
                form.blendRow (under + first, row + first, coverageBytes.data() + (size_t) (y * stride + first), end - first, source);
            // Must follow the blend, which needs the span; a span left over would make the next
            // group visit columns it never touched.
            span = {};
        }
    }
}

// Gives each grain its square's corner in box pixels, its group and a sort key. Both axes are
// scaled by the plate's width. Corners may lie outside the box; they are kept as they are and
// clipped when the coverage is added.
void SandPainter::placeGrains (const Sim& sim, float originX, float originY, float width)
{
    const size_t count = sim.grains.size();
    squareX.resize (count);
    squareY.resize (count);
    groups.resize (count);
    sortKeys.resize (count);
    order.resize (count);
    // A square of side s covers at most ceil(s) + 1 pixels each way; one more entry is written
    // (and not counted) after the last.
    const auto perGrain = (size_t) std::ceil (pictureScale) + 1;
    // At scale 1.5 a square can reach 3 x 3 pixels, so 1000 grains need 9001 entries. The loops
    // that fill this list do not check its size.
    touched.resize (count * perGrain * perGrain + 1);

    const int height = box.getHeight();
    const auto* grains = sim.grains.data();
    size_t i = 0;
   #if VELDRIN_SSE2
    // Four grains at a time, with groupOf()'s operations: the same squares and groups. (The reference
    // path places every grain one by one, as the reference.)
    const size_t vectorCount = drawingPath == Path::fast ? count : 0;
    const __m128 vOriginX = _mm_set1_ps (originX), vOriginY = _mm_set1_ps (originY), vWidth = _mm_set1_ps (width),
                 vThree = _mm_set1_ps (3.0f), vOne = _mm_set1_ps (1.0f), vZero = _mm_setzero_ps(),
                 vLastRow = _mm_set1_ps ((float) (height - 1));
    const __m128 bounds[3] = { _mm_set1_ps (0.08f), _mm_set1_ps (0.3f), _mm_set1_ps (0.6f) };
    alignas (16) juce::int32 groupLanes[4], rowLanes[4];
    for (; i + 4 <= vectorCount; i += 4)
    {
        const auto* g = grains + i;
        const __m128 x = _mm_setr_ps (g[0].x, g[1].x, g[2].x, g[3].x), y = _mm_setr_ps (g[0].y, g[1].y, g[2].y, g[3].y);
        const __m128 vx = _mm_setr_ps (g[0].vx, g[1].vx, g[2].vx, g[3].vx), vy = _mm_setr_ps (g[0].vy, g[1].vy, g[2].vy, g[3].vy);
        const __m128 glow = _mm_setr_ps (g[0].glow, g[1].glow, g[2].glow, g[3].glow);
        const __m128 sx = _mm_add_ps (vOriginX, _mm_mul_ps (x, vWidth)), sy = _mm_add_ps (vOriginY, _mm_mul_ps (y, vWidth));
        _mm_storeu_ps (squareX.data() + i, sx);
        _mm_storeu_ps (squareY.data() + i, sy);

        // Keeps groupOf()'s order of operations, so that a grain near a threshold falls in the
        // same group whether it is placed here or in the loop for single grains.
        const __m128 speed = _mm_mul_ps (vThree, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (vx, vx), _mm_mul_ps (vy, vy))));
        const __m128 e = _mm_max_ps (_mm_min_ps (speed, vOne), glow);
        __m128i group = _mm_setzero_si128();
        // A true comparison is -1 in each lane, so subtracting it counts the bounds exceeded. A
        // value of 0.5 passes 0.08 and 0.3 but not 0.6 and gives group 2.
        for (const auto& bound : bounds)
            group = _mm_sub_epi32 (group, _mm_castps_si128 (_mm_cmpgt_ps (e, bound)));
        _mm_store_si128 (reinterpret_cast<__m128i*> (groupLanes), group);
        // floor within [0, height - 1] is a truncation there.
        _mm_store_si128 (reinterpret_cast<__m128i*> (rowLanes), _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (sy, vZero), vLastRow)));
        for (int lane = 0; lane < 4; ++lane)
        {
            groups[i + (size_t) lane] = (juce::uint8) groupLanes[lane];
            // The key orders by group first and row second: with a height of 200, group 2 and row
            // 37 give 437. The row must stay below the height, or the key would run into the next
            // group.
            sortKeys[i + (size_t) lane] = (juce::uint32) (groupLanes[lane] * height + rowLanes[lane]);
        }
    }
   #endif
    // Takes the grains left after the groups of four, or every grain on the reference path and in
    // builds without SSE2.
    for (; i < count; ++i)
    {
        const auto& grain = grains[i];
        squareX[i] = originX + grain.x * width;
        squareY[i] = originY + grain.y * width;
        groups[i] = (juce::uint8) groupOf (grain);
        // Only the sort key uses the clamped row. A grain above or below the box still needs a
        // valid key, while its square keeps its true position.
        const int row = juce::jlimit (0, height - 1, (int) std::floor (squareY[i]));
        sortKeys[i] = (juce::uint32) (groups[i] * height + row);
    }
}

void SandPainter::sortByGroupAndRow()
{
    // A counting sort on (group, first row): one pass to count, one to place.
    const int height = box.getHeight();
    std::fill (rowCounts.begin(), rowCounts.end(), 0u);
    // Counting one place further on makes the running sum below give each key's start. Keys 2, 0,
    // 2 turn into the sums 0, 1, 1, 3, so key 0 starts at place 0 and key 2 at place 1.
    for (const auto key : sortKeys)
        ++rowCounts[key + 1];
    for (size_t k = 1; k < rowCounts.size(); ++k)
        rowCounts[k] += rowCounts[k - 1];
    // Has to be read before the placing loop, which moves these starts forward. For group 4 the
    // index is the last counter, which holds the number of grains.
    for (int group = 0; group <= 4; ++group)
        groupStart[(size_t) group] = rowCounts[(size_t) (group * height)];
    // Going through the grains in index order keeps those with equal keys in that order.
    for (size_t i = 0; i < sortKeys.size(); ++i)
        order[rowCounts[sortKeys[i]]++] = (juce::uint32) i;
}

// Copies the positions into drawing order, so that consecutive squares lie side by side and can be
// loaded four at a time. Needs order to be filled for every grain.
void SandPainter::gatherInOrder()
{
    orderedX.resize (order.size());
    orderedY.resize (order.size());
    for (size_t k = 0; k < order.size(); ++k)
    {
        orderedX[k] = squareX[order[k]];
        orderedY[k] = squareY[order[k]];
    }
}

// Adds one square to the coverage, clipped to the box, and lists each pixel that it is the first
// to touch, so that blendTouched() need not search the whole box.
void SandPainter::splat (float x0, float y0, float side)
{
    // Without branches inside: whether a pixel is touched for the first time, or at all, is as good
    // as random from grain to grain, and mispredicted branches cost more than the arithmetic.
    const int width = box.getWidth();
    auto* const list = touched.data();
    size_t count = numTouched;
    sandblend::coverSquare (x0, y0, side, width, box.getHeight(), [this, list, &count, width] (int row, int column, int amount)
    {
        auto& at = coverage[(size_t) (row * width + column)];
        const int was = at;
        // Row and column share 32 bits, 16 each: row 3, column 5 is stored as 196613. Box sides
        // must therefore stay within 65536 pixels.
        list[count] = ((juce::uint32) row << 16) | (juce::uint32) column;
        // The entry above is written regardless, and this decides whether it stays. A pixel that
        // already has coverage is in the list, so it is not counted again; the single & avoids a
        // branch.
        count += (was == 0) & (amount > 0);
        // Holding the sum at 65535 keeps it from wrapping round to 0, which would make a covered
        // pixel look untouched and list it twice. The result does not depend on the order of the
        // squares, so both paths may order them differently.
        at = (juce::uint16) juce::jmin (0xffff, was + amount);
    });
    numTouched = count;
}

void SandPainter::splatAll (size_t from, size_t to, float side)
{
    size_t k = from;
   #if VELDRIN_SSE2
    // Four grains at a time, each square's covered widths and its pixels' amounts worked out side
    // by side with the very operations splat() does (so the very same amounts), then added into
    // the coverage one pixel after another. A square spans at most `span` pixels each way.
    const int span = (int) std::ceil (side) + 1;
    // Squares too wide for the amounts array all go through splat() at the end. With a side of 1.5
    // the span is 3: a square from 0.9 to 2.4 touches pixels 0, 1 and 2.
    if (span <= maxVectorSpan)
    {
        const int width = box.getWidth(), height = box.getHeight();
        const __m128 vSide = _mm_set1_ps (side), vOne = _mm_set1_ps (1.0f), vFull = _mm_set1_ps (255.0f),
                     vHalf = _mm_set1_ps (0.5f), vZero = _mm_setzero_ps();
        // The furthest corner from which a full span still fits: a width of 100 and a span of 3
        // give 97, for columns 97 to 99. In a box narrower than the span this is negative, and no
        // square counts as inside.
        const __m128 vLastX = _mm_set1_ps ((float) (width - span)), vLastY = _mm_set1_ps ((float) (height - span));
        alignas (16) juce::int32 columns[4], rows[4];
        alignas (16) juce::int32 amounts[maxVectorSpan * maxVectorSpan][4];
        auto* const list = touched.data();
        for (; k + 4 <= to; k += 4)
        {
            const __m128 x0 = _mm_loadu_ps (orderedX.data() + k), y0 = _mm_loadu_ps (orderedY.data() + k);
            // Squares wholly inside the layer, at non-negative positions (where floor is a
            // truncation); the others take splat()'s clamped way.
            const __m128 inside = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (x0, vZero), _mm_cmpge_ps (y0, vZero)),
                                              _mm_and_ps (_mm_cmple_ps (x0, vLastX), _mm_cmple_ps (y0, vLastY)));
            // One square outside sends all four through splat(), which comes to the same amounts
            // and clips them.
            if (_mm_movemask_ps (inside) != 0xf)
            {
                for (size_t j = k; j < k + 4; ++j)
                    splat (orderedX[j], orderedY[j], side);
                continue;
            }
            const __m128 x1 = _mm_add_ps (x0, vSide), y1 = _mm_add_ps (y0, vSide);
            const __m128i ix0 = _mm_cvttps_epi32 (x0), iy0 = _mm_cvttps_epi32 (y0);
            __m128 across[maxVectorSpan], down[maxVectorSpan];
            for (int c = 0; c < span; ++c)
            {
                const __m128 at = _mm_cvtepi32_ps (_mm_add_epi32 (ix0, _mm_set1_epi32 (c)));
                // A column or row past the square's end comes out negative: none of it is covered
                // (two negatives must not multiply into a covered corner).
                across[c] = _mm_max_ps (_mm_sub_ps (_mm_min_ps (x1, _mm_add_ps (at, vOne)), _mm_max_ps (x0, at)), vZero);
                const __m128 atY = _mm_cvtepi32_ps (_mm_add_epi32 (iy0, _mm_set1_epi32 (c)));
                down[c] = _mm_max_ps (_mm_sub_ps (_mm_min_ps (y1, _mm_add_ps (atY, vOne)), _mm_max_ps (y0, atY)), vZero);
            }
            for (int r = 0; r < span; ++r)
                for (int c = 0; c < span; ++c)
                {
                    // Adding a half before truncating rounds to the nearest: half a column by half
                    // a row gives 63.75 + 0.5 and so 64.
                    const __m128i amount = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (across[c], down[r]), vFull), vHalf));
                    // The mask replaces anything not above zero by 0, standing in for the 32-bit
                    // maximum that SSE2 lacks.
                    _mm_store_si128 (reinterpret_cast<__m128i*> (amounts[r * span + c]),
                                     _mm_and_si128 (amount, _mm_cmpgt_epi32 (amount, _mm_setzero_si128())));
                }
            _mm_store_si128 (reinterpret_cast<__m128i*> (columns), ix0);
            _mm_store_si128 (reinterpret_cast<__m128i*> (rows), iy0);

            size_t count = numTouched;
            // Squares in the four lanes may overlap, so they are added one after another; each
            // must see the coverage the previous one left, both for the sum and for the
            // first-touch test.
            for (int lane = 0; lane < 4; ++lane)
            {
                for (int r = 0; r < span; ++r)
                {
                    const int iy = rows[lane] + r, ix = columns[lane];
                    auto* row = coverage.data() + (size_t) (iy * width + ix);
                    const auto key = ((juce::uint32) iy << 16) | (juce::uint32) ix;
                    for (int c = 0; c < span; ++c)
                    {
                        const int amount = amounts[r * span + c][lane];
                        const int was = row[c];
                        // Adding the column cannot carry into the row bits, because the whole span
                        // lies inside the box.
                        list[count] = key + (juce::uint32) c;
                        count += (was == 0) & (amount > 0);
                        row[c] = (juce::uint16) juce::jmin (0xffff, was + amount);
                    }
                }
            }
            // Written back after each four, since a later splat() carries on from this count.
            numTouched = count;
        }
    }
   #endif
    // Takes up to three squares left over, or the whole run where the vector loop did not apply.
    for (; k < to; ++k)
        splat (orderedX[k], orderedY[k], side);
}

// Visits each touched pixel once and passes on its coverage, held at 255 because overlapping
// squares can add up to more. Zeroing the pixel and the list on the way readies both for the next
// group without clearing the whole buffer.
template <class Blend>
void SandPainter::blendTouched (juce::Image::BitmapData& pixels, Blend&& blend)
{
    const int width = box.getWidth();
    for (size_t t = 0; t < numTouched; ++t)
    {
        const auto at = touched[t];
        const int x = (int) (at & 0xffff), y = (int) (at >> 16);
        auto& c = coverage[(size_t) (y * width + x)];
        blend (*reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y)), (juce::uint32) juce::jmin (255, (int) c));
        c = 0;
    }
    numTouched = 0;
}

// Blends the coverage gathered for one group and empties it. The fast path looks up products
// worked out beforehand, the other one computes them for each pixel.
void SandPainter::compose (juce::Image::BitmapData& pixels, int group, juce::Colour colour)
{
    if (drawingPath == Path::fast)
    {
        const auto& table = tableFor (group, colour);
        blendTouched (pixels, [&table] (juce::PixelRGB& pixel, juce::uint32 amount) { table.blend (pixel, amount); });
    }
    else
    {
        const auto source = colour.getPixelARGB();
        blendTouched (pixels, [source] (juce::PixelRGB& pixel, juce::uint32 amount) { pixel.blend (source, amount); });
    }
}

void SandPainter::BlendTable::fill (juce::Colour newColour) noexcept
{
    // The source's scaled channels and what is kept of the pixel below, as the blend has them.
    colour = newColour;
    filled = true;
    const auto source = colour.getPixelARGB();
    for (juce::uint32 c = 0; c < 256; ++c)
    {
        // Alpha and green are multiplied together in one 32-bit word, 16 bits apart. The largest
        // product, 255 * 255 = 65025, fits in 16 bits, so neither spills into the other.
        const auto ag = juce::maskPixelComponents (c * source.getOddBytes());
        redBlue[c] = juce::maskPixelComponents (c * source.getEvenBytes());
        green[c] = ag & 0xff;
        // Out of 256: amount 0 keeps 256, which leaves the pixel unchanged, while full coverage
        // with an opaque colour gives 256 - 254 = 2.
        kept[c] = 0x100 - (ag >> 16);
    }
}

// Adds the colour's share to what is kept of the pixel, with red and blue handled in one word.
// Opaque white at amount 128 over a channel of 100 gives 127 + (100 * 129 >> 8) = 127 + 50 = 177.
void SandPainter::BlendTable::blend (juce::PixelRGB& pixel, juce::uint32 amount) const noexcept
{
    const auto keep = kept[amount];
    const auto rb = juce::clampPixelComponents (redBlue[amount] + juce::maskPixelComponents (pixel.getEvenBytes() * keep));
    const auto g = juce::clampPixelComponents (green[amount] + ((pixel.getGreen() * keep) >> 8));
    pixel.setARGB (0xff, (juce::uint8) (rb >> 16), (juce::uint8) (g & 0xff), (juce::uint8) (rb & 0xff));
}

// Each group has its own table, so groups with different colours do not evict one another, and a
// table is refilled only when its group's colour changes.
const SandPainter::BlendTable& SandPainter::tableFor (int group, juce::Colour colour) noexcept
{
    auto& table = tables[(size_t) group];
    if (! table.filled || table.colour != colour)
        table.fill (colour);
    return table;
}

void SandPainter::paint (juce::Graphics& g, const Sim& sim, juce::Rectangle<float> plate, juce::Rectangle<float> area,
                         float light, const Underlay& underlay, const Overlay& overlay)
{
    // The lower bound keeps the divisions by scale at the end finite.
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Comes before placeGrains(), which relies on the box and the scale set here.
    prepare (pixelsWithin (area, scale), scale, area, underlay, overlay);
    // The plate's corner is made relative to the box, in device pixels: a plate at 20 with scale 2
    // and a box at 41 gives -1, just outside the layer.
    placeGrains (sim, plate.getX() * scale - (float) box.getX(), plate.getY() * scale - (float) box.getY(),
                 plate.getWidth() * scale);

    if (drawingPath == Path::fast)
    {
        sortByGroupAndRow();
    }
    else
    {
        // One pass over the grains per group fills order and groupStart as the sort would, except
        // that grains within a group stay in index order and not by row.
        size_t next = 0;
        for (int group = 0; group < 4; ++group)
        {
            groupStart[(size_t) group] = next;
            for (size_t i = 0; i < groups.size(); ++i)
                if (groups[i] == group)
                    order[next++] = (juce::uint32) i;
        }
        groupStart[4] = next;
    }

    gatherInOrder();
    const auto groupColours = colours (light);
    if (drawingPath == Path::fast)
    {
        // Without a canvas that matches the box, the squares already placed and ordered go on to
        // the layer below.
        if (auto canvas = family::SoftwareCanvas::find (g, box, scale))
        {
            paintStraightInto (*canvas, groupColours);
            drewStraight = true;
            return;
        }
    }
    drewStraight = false;

    // Every frame starts again from the clean picture, which wipes the previous frame's sand from
    // the layer.
    copyUnderSandIntoLayer();
    {
        // The enclosing braces release the pixel access before the layer is drawn further down.
        juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
        for (int group = 0; group < 4; ++group)
        {
            const auto from = groupStart[(size_t) group], to = groupStart[(size_t) group + 1];
            if (drawingPath == Path::fast)
                splatAll (from, to, scale);
            else
                for (size_t k = from; k < to; ++k)
                    splat (orderedX[k], orderedY[k], scale);
            // Has to run before the next group is added, as the groups share one coverage buffer
            // and would otherwise take on each other's pixels.
            compose (pixels, group, groupColours[(size_t) group]);
        }
    }

    // The layer maps onto device pixels one to one; nearest-pixel sampling keeps it so where the
    // inverse scale is not exact in floating point.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);   // images are drawn at the current colour's opacity
    // Undoes the context's scale: with scale 2 and the box at 40, layer pixel 3 is placed at 1.5 +
    // 20 = 21.5, which the context turns into device pixel 43.
    g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale).translated ((float) box.getX() / scale, (float) box.getY() / scale));
}

} // namespace veldrin
