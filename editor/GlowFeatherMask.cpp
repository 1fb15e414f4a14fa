/*
 * Builds and applies a mask of one byte per pixel that fades the glow around a silhouette: 0 cuts
 * a glow pixel, 255 keeps it, and values between fade it. buildGlowFeatherMask makes it from an
 * image's covered pixels, and scaleGlowFeatherMask resizes it. Two functions describe the result
 * as rectangles, one covering whatever is not cut and one listing the largest areas that are.
 * applyGlowFeatherMask then works through a buffer of the mask's exact size, using a lookup table
 * that is built once and shared by later calls.
 */
#include "GlowFeatherMask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
// Coverage of every mask pixel: any alpha above zero counts, whatever the image's format.
std::vector<juce::uint8> readCoverage (const juce::Image& mask)
{
    const auto mw = mask.getWidth();
    const auto mh = mask.getHeight();
    // One byte per pixel, row after row; it starts at 0, so an unknown format counts as uncovered.
    std::vector<juce::uint8> covered ((size_t) mw * (size_t) mh, 0);

    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < mh; ++y)
    {
        const auto* line = data.getLinePointer (y);
        auto* out = covered.data() + (size_t) y * (size_t) mw;

        for (int x = 0; x < mw; ++x)
        {
            const auto* pixel = line + x * data.pixelStride;

            switch (data.pixelFormat)
            {
                case juce::Image::ARGB:
                    out[x] = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() > 0 ? 1 : 0;
                    break;
                case juce::Image::SingleChannel:
                    out[x] = *pixel > 0 ? 1 : 0;
                    break;
                case juce::Image::RGB:
                    out[x] = 1;
                    break;
                case juce::Image::UnknownFormat:
                default:
                    break;
            }
        }
    }

    return covered;
}
}

juce::Image buildGlowFeatherMask (const juce::Image& mask, int width, int height, int offsetX, int offsetY,
                                  int radius)
{
    if (width < 1 || height < 1)
        return {};

    // Software pixels, so the per-frame pass reads plain memory whatever the platform's native images are.
    juce::Image result (juce::Image::SingleChannel, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::readWrite);

    // The image was created uncleared, so each row is set here: 255 everywhere, the answer for an
    // absent mask as well.
    for (int y = 0; y < height; ++y)
        std::memset (out.getLinePointer (y), 255, (size_t) width);

    if (!mask.isValid())
        return result;

    const auto mw = mask.getWidth();
    const auto mh = mask.getHeight();
    const auto covered = readCoverage (mask);
    const auto isCovered = [&] (int x, int y) { return covered[(size_t) y * (size_t) mw + (size_t) x] != 0; };
    // The offsets may place part of the mask outside the buffer.
    const auto inBuffer = [&] (int tx, int ty) { return tx >= 0 && tx < width && ty >= 0 && ty < height; };

    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x)
            if (isCovered (x, y) && inBuffer (x + offsetX, y + offsetY))
                out.getLinePointer (y + offsetY)[x + offsetX] = 0;

    // A hard edge is enough here, and the division by the radius below needs it above zero.
    if (radius <= 0)
        return result;

    // The nearest covered pixel within the (2R + 1)-square, found in two separable passes: first the
    // vertical distance to the nearest covered pixel of each mask column, for every row of the band
    // (R + 1 meaning none within reach), then per pixel the best dx^2 + dy^2 across the 2R + 1 columns.
    // Identical to the full square search, because the nearest pixel of any one column is its
    // vertically nearest one.
    const auto r = radius;
    // Each column's distances lie together, mask row y at index y + r: with r = 8 and a mask 100
    // high there are 116 entries, the first for y = -8.
    const auto bandHeight = mh + 2 * r;
    const auto none = r + 1;
    std::vector<int> columnDistance ((size_t) mw * (size_t) bandHeight, none);

    for (int x = 0; x < mw; ++x)
    {
        auto* column = columnDistance.data() + (size_t) x * (size_t) bandHeight;
        // Far enough to count as none until a covered pixel is met, yet small enough for the
        // subtraction not to overflow an int.
        auto lastCovered = -1000000000;

        for (int y = 0; y < mh; ++y)
        {
            if (isCovered (x, y))
                lastCovered = y;

            column[y + r] = juce::jmin (none, y - lastCovered);
        }

        // Below the mask only pixels above can be near, so the last one seen still serves.
        for (int y = mh; y < mh + r; ++y)
            column[y + r] = juce::jmin (none, y - lastCovered);

        auto nextCovered = 1000000000;

        // The upward pass adds the nearest covered pixel below and keeps the smaller distance.
        // With rows 2 and 9 covered, row 5 has 3 from the first pass, 4 from this one, and keeps
        // 3.
        for (int y = mh - 1; y >= -r; --y)
        {
            if (y >= 0 && isCovered (x, y))
                nextCovered = y;

            column[y + r] = juce::jmin (column[y + r], juce::jmin (none, nextCovered - y));
        }
    }

    const auto radiusF = (float) r;

    for (int y = -r; y < mh + r; ++y)
    {
        const auto ty = y + offsetY;

        if (ty < 0 || ty >= height)
            continue;

        auto* line = out.getLinePointer (ty);

        for (int x = -r; x < mw + r; ++x)
        {
            const auto tx = x + offsetX;

            if (tx < 0 || tx >= width || line[tx] == 0)
                continue;

            auto best = -1;

            // Columns outside the mask hold nothing covered and have no entries, so the range is
            // clipped to it.
            for (int cx = juce::jmax (0, x - r); cx <= juce::jmin (mw - 1, x + r); ++cx)
            {
                const auto dy = columnDistance[(size_t) cx * (size_t) bandHeight + (size_t) (y + r)];

                if (dy <= r)
                {
                    const auto dx = cx - x;
                    const auto d2 = dx * dx + dy * dy;

                    if (best < 0 || d2 < best)
                        best = d2;
                }
            }

            if (best < 0)
                continue;

            // Same float arithmetic as taking the smallest sqrt over every candidate: sqrt is monotonic.
            const auto d = juce::jmin ((float) (r + 1), std::sqrt ((float) best));

            // The square's corners lie beyond the radius and keep 255. With radius 8, an offset of
            // 3 and 4 gives d = 5, and 5 / 8 * 255 = 159.375 is cut to 159.
            if (d <= radiusF)
                line[tx] = (juce::uint8) (int) (d / radiusF * 255.0f);
        }
    }

    return result;
}

juce::Image scaleGlowFeatherMask (const juce::Image& featherMask, int width, int height)
{
    if (!featherMask.isValid() || width < 1 || height < 1)
        return {};

    juce::Image scaled (juce::Image::SingleChannel, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData source (featherMask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (scaled, juce::Image::BitmapData::writeOnly);

    struct Tap
    {
        int first, second;
        float weight; // of the second
    };
    const auto taps = [] (int size, int sourceSize)
    {
        std::vector<Tap> result ((size_t) size);
        const auto step = (float) sourceSize / (float) size;
        for (int i = 0; i < size; ++i)
        {
            // Pixel centres are matched. Going from 2 to 4, step is 0.5 and the positions are
            // -0.25, 0.25, 0.75 and 1.25, clamped to 0 and 1 at the ends, so the edge pixels
            // repeat instead of reading outside.
            const auto at = juce::jlimit (0.0f, (float) (sourceSize - 1), ((float) i + 0.5f) * step - 0.5f);
            const auto first = juce::jmin ((int) at, sourceSize - 1);
            result[(size_t) i] = {first, juce::jmin (first + 1, sourceSize - 1), at - (float) first};
        }
        return result;
    };
    const auto columns = taps (width, source.width);
    const auto rows = taps (height, source.height);

    for (int y = 0; y < height; ++y)
    {
        const auto& row = rows[(size_t) y];
        const auto* above = source.getLinePointer (row.first);
        const auto* below = source.getLinePointer (row.second);
        auto* out = dest.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            const auto& column = columns[(size_t) x];
            const auto at = [&] (const juce::uint8* line, int i)
            { return (float) line[i * source.pixelStride]; };
            // Blends across in both rows, then down: 100 above and 200 below with a row weight of
            // 0.25 give 125.
            const auto top = at (above, column.first) +
                             (at (above, column.second) - at (above, column.first)) * column.weight;
            const auto bottom = at (below, column.first) +
                                (at (below, column.second) - at (below, column.first)) * column.weight;
            out[x * dest.pixelStride] = (juce::uint8) juce::roundToInt (top + (bottom - top) * row.weight);
        }
    }

    return scaled;
}

juce::RectangleList<int> getGlowFeatherMaskShownArea (const juce::Image& featherMask, int bandHeight,
                                                      int margin)
{
    juce::RectangleList<int> area;
    if (!featherMask.isValid())
        return area;

    const juce::Image::BitmapData factors (featherMask, juce::Image::BitmapData::readOnly);
    const auto bounds = featherMask.getBounds();
    bandHeight = juce::jmax (1, bandHeight);
    // Marks the columns with some nonzero factor in the current band. A single such pixel claims
    // the band's full height, so with a margin of zero or more the area may be larger than what
    // shows but misses none of it.
    std::vector<bool> used ((size_t) factors.width);

    for (int top = 0; top < factors.height; top += bandHeight)
    {
        const auto bottom = juce::jmin (factors.height, top + bandHeight);
        std::fill (used.begin(), used.end(), false);
        for (int y = top; y < bottom; ++y)
        {
            const auto* line = factors.getLinePointer (y);
            for (int x = 0; x < factors.width; ++x)
                if (line[x * factors.pixelStride] != 0)
                    used[(size_t) x] = true;
        }

        for (int x = 0; x < factors.width;)
        {
            if (!used[(size_t) x])
            {
                ++x;
                continue;
            }
            const auto start = x;
            while (x < factors.width && used[(size_t) x])
                ++x;
            // Widened rectangles can overlap; add keeps the list free of overlaps, which
            // addWithoutMerging would not.
            area.add (juce::Rectangle<int> (start, top, x - start, bottom - top)
                          .expanded (margin)
                          .getIntersection (bounds));
        }
    }

    area.consolidate();
    return area;
}

juce::RectangleList<int> getGlowFeatherMaskCutRectangles (const juce::Image& featherMask, int maxRectangles)
{
    juce::RectangleList<int> cut;

    if (!featherMask.isValid())
        return cut;

    const juce::Image::BitmapData factors (featherMask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < factors.height; ++y)
    {
        const auto* line = factors.getLinePointer (y);

        for (int x = 0; x < factors.width;)
        {
            if (line[x * factors.pixelStride] != 0)
            {
                ++x;
                continue;
            }

            const auto start = x;
            while (x < factors.width && line[x * factors.pixelStride] == 0)
                ++x;

            // Runs of zeros in one row cannot overlap each other or another row's.
            cut.addWithoutMerging ({start, y, x - start, 1});
        }
    }

    // Joins the one-row runs into taller rectangles first, since the ranking by area below would
    // otherwise compare single rows.
    cut.consolidate();

    std::vector<juce::Rectangle<int>> largest (cut.begin(), cut.end());
    std::sort (
        largest.begin(), largest.end(),
        [] (auto a, auto b)
        { return (juce::int64) a.getWidth() * a.getHeight() > (juce::int64) b.getWidth() * b.getHeight(); });
    // A negative limit counts as 0. Rectangles past the limit are dropped, so the result may cover
    // only part of the cut area.
    largest.resize (juce::jmin (largest.size(), (size_t) juce::jmax (0, maxRectangles)));

    juce::RectangleList<int> result;
    for (auto r : largest)
        result.addWithoutMerging (r);
    return result;
}

const juce::uint8* getGlowUnpremultiplyTable() noexcept
{
    // Built on the first call and kept. Alpha picks a block of 256 and the channel value the
    // entry: alpha 128 with 64 is at 32832. Only red is filled and read, as the conversion is the
    // same for each colour channel.
    static const auto table = []
    {
        std::array<juce::uint8, 256 * 256> t{};
        for (int alpha = 0; alpha < 256; ++alpha)
        {
            for (int c = 0; c < 256; ++c)
            {
                juce::PixelARGB p;
                p.setARGB ((juce::uint8) alpha, (juce::uint8) c, 0, 0);
                p.unpremultiply();
                t[(size_t) alpha * 256 + (size_t) c] = p.getRed();
            }
        }
        return t;
    }();
    return table.data();
}

void applyGlowFeatherMask (juce::Image& buffer, const juce::Image& featherMask)
{
    if (!buffer.isValid() || !featherMask.isValid())
        return;

    jassert (buffer.getFormat() == juce::Image::ARGB &&
             featherMask.getFormat() == juce::Image::SingleChannel);
    jassert (buffer.getBounds() == featherMask.getBounds());

    // Checked in release builds too, as the loop below uses one pair of coordinates for both
    // images; a mismatch leaves the buffer unfeathered.
    if (buffer.getFormat() != juce::Image::ARGB || featherMask.getFormat() != juce::Image::SingleChannel ||
        buffer.getBounds() != featherMask.getBounds())
        return;

    const juce::Image::BitmapData pixels (buffer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData factors (featherMask, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelStride == (int) sizeof (juce::PixelARGB) && factors.pixelStride == 1);

    const auto* unpremultiplyTable = getGlowUnpremultiplyTable();
    // Eight factor bytes fill one 64-bit value, so a run can be tested with one comparison.
    constexpr int run = 8;
    constexpr juce::uint64 allKept = ~(juce::uint64) 0;

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto* factorLine = factors.getLinePointer (y);
        int x = 0;

        while (x < pixels.width)
        {
            // Most of the buffer is either wholly kept or wholly cut: step over such runs at once.
            const auto runEnd = [&] (int from, juce::uint64 pattern)
            {
                while (from + run <= pixels.width)
                {
                    juce::uint64 eight;
                    // The copy permits a start that is not aligned to eight bytes.
                    std::memcpy (&eight, factorLine + from, sizeof (eight));
                    if (eight != pattern)
                        break;
                    from += run;
                }
                return from;
            };

            if (const auto keptEnd = runEnd (x, allKept); keptEnd > x)
            {
                x = keptEnd;
                continue;
            }

            if (const auto cutEnd = runEnd (x, 0); cutEnd > x)
            {
                std::memset (line + x, 0, (size_t) (cutEnd - x) * sizeof (juce::PixelARGB));
                x = cutEnd;
                continue;
            }

            // Neither run started here, so one pixel is handled and both runs are tried again from
            // the next one. That is how a run at an odd position is still found.
            const auto m = (juce::uint32) factorLine[x];
            auto& pixel = line[x++];

            if (m == 255)
                continue;

            if (m == 0)
            {
                pixel.setARGB (0, 0, 0, 0);
                continue;
            }

            // Only factors from 1 to 254 get here.
            pixel = featherGlowPixel (pixel, (juce::uint8) m, unpremultiplyTable);
        }
    }
}
