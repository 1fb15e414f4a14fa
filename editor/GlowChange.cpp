/*
 * Compares two pictures pixel by pixel, turns the differences into rectangles, merges rectangles
 * to cut their number, and copies chosen rectangles between pictures. The row scans at the top
 * work inward from either end of a row, four pixels a time under SSE2 and singly otherwise.
 * findChangedPixels runs them over bands of rows, while findChangedColumns offers them for a
 * single pair of rows. joinForRepaint works on rectangles alone and reads no pixels, so it accepts
 * any list, overlapping or not. No state is kept between calls.
 */
#include "GlowChange.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using Row = const juce::uint32*;

// Four pixels a time: most of what is compared is unchanged.
int firstDifference (Row a, Row b, int x, int end) noexcept
{
#if defined(__SSE2__)
    // Whole groups of four only, so nothing at or past end is read; the loop below takes the up to
    // three columns left over.
    for (; x + 4 <= end; x += 4)
    {
        const auto same =
            _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + x)),
                                                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + x))));
        // The mask has four bits per pixel, so the lowest differing bit divided by 4 is the pixel.
        // If only the third of four differs, ~same is 0x0f00, the count of trailing zeros is 8,
        // and the result is x + 2.
        if (same != 0xffff)
            return x + (__builtin_ctz ((unsigned) ~same & 0xffffu) >> 2);
    }
#endif
    while (x < end && a[x] == b[x])
        ++x;
    return x;
}

// One past the last column in [begin, end) where the rows differ, or begin.
int endOfDifferences (Row a, Row b, int begin, int end) noexcept
{
#if defined(__SSE2__)
    for (; end - 4 >= begin; end -= 4)
    {
        const auto same = _mm_movemask_epi8 (
            _mm_cmpeq_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + end - 4)),
                             _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + end - 4))));
        // The highest differing bit this time: for 0x0f00 that is bit 11, pixel 2, and the + 1
        // makes the result exclusive, end - 4 + 3.
        if (same != 0xffff)
            return end - 4 + ((31 - __builtin_clz ((unsigned) ~same & 0xffffu)) >> 2) + 1;
    }
#endif
    while (end > begin && a[end - 1] == b[end - 1])
        --end;
    return end;
}

// The first and one past the last column in [x0, x1) where the band's rows differ; empty if none.
std::pair<int, int> changedSpan (const juce::Image::BitmapData& a, const juce::Image::BitmapData& b, int x0,
                                 int x1, int y0, int y1)
{
    // Starts inside out, so that any difference pulls both ends in the right direction. Without
    // one, the result stays {x1, x0}, which callers recognise by last not exceeding first.
    auto first = x1, last = x0;
    for (int y = y0; y < y1; ++y)
    {
        const auto* ra = reinterpret_cast<Row> (a.getLinePointer (y));
        const auto* rb = reinterpret_cast<Row> (b.getLinePointer (y));
        // Columns already inside the span need no look.
        first = std::min (first, firstDifference (ra, rb, x0, first));
        // Scans from the right down to last at the lowest, so the span can only grow from row to
        // row.
        last = std::max (last, endOfDifferences (ra, rb, last, x1));
    }
    return {first, last};
}
} // namespace

std::pair<int, int> findChangedColumns (const juce::uint32* a, const juce::uint32* b, int begin,
                                        int end) noexcept
{
    const auto first = firstDifference (a, b, begin, end);
    if (first == end)
        return {begin, begin};
    // Column first is known to differ, so the backward scan may stop just after it.
    return {first, endOfDifferences (a, b, first + 1, end)};
}

juce::RectangleList<int> findChangedPixels (const juce::Image& before, const juce::Image& after,
                                            const juce::RectangleList<int>& area, int bandHeight)
{
    juce::RectangleList<int> changed;
    jassert (before.getBounds() == after.getBounds() && before.getFormat() == juce::Image::ARGB &&
             after.getFormat() == juce::Image::ARGB);
    // Pictures that can't be compared count as changed throughout: the whole area comes back,
    // unclipped.
    if (before.getBounds() != after.getBounds() || before.getFormat() != juce::Image::ARGB ||
        after.getFormat() != juce::Image::ARGB)
        return area;

    // A height of 0 would keep the band loop from ever advancing.
    bandHeight = std::max (1, bandHeight);
    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);

    for (auto r : area)
    {
        r = r.getIntersection (before.getBounds());
        for (int y = r.getY(); y < r.getBottom(); y += bandHeight)
        {
            const auto bottom = std::min (y + bandHeight, r.getBottom());
            const auto [first, last] = changedSpan (a, b, r.getX(), r.getRight(), y, bottom);
            if (last > first)
                changed.addWithoutMerging ({first, y, last - first, bottom - y});
        }
    }
    // Disjoint already: bands of disjoint rectangles.
    return changed;
}

juce::RectangleList<int> joinForRepaint (const juce::RectangleList<int>& pieces, int rectangleCost)
{
    // 64-bit, as are the sums below.
    const auto area = [] (juce::Rectangle<int> r) { return (long long) r.getWidth() * r.getHeight(); };
    std::vector<juce::Rectangle<int>> joined;
    joined.reserve ((size_t) pieces.getNumRectangles());
    std::vector<char> in;

    // Joins r, which overlaps none of the joined rectangles, with the partner that saves most, for as long
    // as one saves anything; a box that reaches over other rectangles takes them in too.
    const auto insert = [&] (juce::Rectangle<int> r)
    {
        for (;;)
        {
            auto best = joined.size();
            auto bestBox = r;
            auto bestGain = 0ll;
            for (size_t i = 0; i < joined.size(); ++i)
            {
                auto box = joined[i].getUnion (r);
                auto parts = area (r), taken = 0ll;
                in.assign (joined.size(), 0);
                // Repeats until nothing more is taken in, because a grown box may reach rectangles
                // already passed over.
                for (auto grew = true; grew;)
                {
                    grew = false;
                    for (size_t j = 0; j < joined.size(); ++j)
                        if (in[j] == 0 && joined[j].intersects (box))
                        {
                            in[j] = 1;
                            box = box.getUnion (joined[j]);
                            parts += area (joined[j]);
                            ++taken;
                            grew = true;
                        }
                }
                // Pixels covered separately, plus the cost of the rectangles saved, minus the box.
                // Two 10 x 10 squares 2 pixels apart have a 22 x 10 box: at a cost of 50 the gain
                // is 200 + 50 - 220 = 30 and they join; at 10 it is -10 and they stay apart.
                const auto gain = parts + taken * (long long) rectangleCost - area (box);
                if (gain >= 0 && (best == joined.size() || gain > bestGain))
                {
                    best = i;
                    bestBox = box;
                    bestGain = gain;
                }
            }
            if (best == joined.size())
                break;

            // Removes exactly what the box took in, at least one rectangle, so the rounds come to
            // an end and the rest stay clear of r.
            joined.erase (std::remove_if (joined.begin(), joined.end(),
                                          [&] (auto j) { return j.intersects (bestBox); }),
                          joined.end());
            r = bestBox;
        }
        joined.push_back (r);
    };

    // Only what no box covers yet goes in: a box may already have taken in pixels of a piece to come.
    std::vector<juce::Rectangle<int>> pending (pieces.begin(), pieces.end());
    // Pieces are taken from the back, so reversing keeps their given order.
    std::reverse (pending.begin(), pending.end());
    while (!pending.empty())
    {
        const auto r = pending.back();
        pending.pop_back();
        if (r.isEmpty())
            continue;

        juce::RectangleList<int> uncovered (r);
        for (const auto& j : joined)
            uncovered.subtract (j);
        // Several fragments go back on the stack instead of straight in, since joining one may
        // produce a box that covers part of the others. A fully covered piece leaves none and is
        // dropped.
        if (uncovered.getNumRectangles() == 1)
            insert (uncovered.getRectangle (0));
        else
            for (int i = uncovered.getNumRectangles(); --i >= 0;)
                pending.push_back (uncovered.getRectangle (i));
    }

    juce::RectangleList<int> result;
    for (const auto& r : joined)
        result.addWithoutMerging (r);
    return result;
}

void copyPixels (juce::Image& into, const juce::Image& from, const juce::RectangleList<int>& area)
{
    jassert (into.getFormat() == from.getFormat());
    if (into.getFormat() != from.getFormat())
        return;

    const juce::Image::BitmapData src (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (into, juce::Image::BitmapData::writeOnly);
    for (auto r : area)
    {
        // Clipping to both pictures keeps each row copy within their bounds; a rectangle outside
        // either becomes empty and copies nothing.
        r = r.getIntersection (from.getBounds()).getIntersection (into.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (dst.getPixelPointer (r.getX(), y), src.getPixelPointer (r.getX(), y),
                         (size_t) (r.getWidth() * src.pixelStride));
    }
}
