#include "GlowChange.h"

#include <algorithm>
#include <cstring>

namespace
{
using Row = const juce::uint32*;

// The first and one past the last column in [x0, x1) where the band's rows differ; empty if none.
std::pair<int, int> changedSpan (const juce::Image::BitmapData& a, const juce::Image::BitmapData& b, int x0,
                                 int x1, int y0, int y1)
{
    auto first = x1, last = x0;
    for (int y = y0; y < y1; ++y)
    {
        const auto* ra = reinterpret_cast<Row> (a.getLinePointer (y));
        const auto* rb = reinterpret_cast<Row> (b.getLinePointer (y));
        // Columns already inside the span need no look.
        auto x = x0;
        while (x < first && ra[x] == rb[x])
            ++x;
        first = std::min (first, x);
        auto end = x1;
        while (end > last && ra[end - 1] == rb[end - 1])
            --end;
        last = std::max (last, end);
    }
    return {first, last};
}
} // namespace

juce::RectangleList<int> findChangedPixels (const juce::Image& before, const juce::Image& after,
                                            const juce::RectangleList<int>& area, int bandHeight)
{
    juce::RectangleList<int> changed;
    jassert (before.getBounds() == after.getBounds() && before.getFormat() == juce::Image::ARGB &&
             after.getFormat() == juce::Image::ARGB);
    if (before.getBounds() != after.getBounds() || before.getFormat() != juce::Image::ARGB ||
        after.getFormat() != juce::Image::ARGB)
        return area;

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
    changed.consolidate();
    return changed;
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
        r = r.getIntersection (from.getBounds()).getIntersection (into.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (dst.getPixelPointer (r.getX(), y), src.getPixelPointer (r.getX(), y),
                         (size_t) (r.getWidth() * src.pixelStride));
    }
}
