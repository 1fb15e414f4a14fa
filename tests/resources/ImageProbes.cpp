/*
 * Measures shapes in an image by scanning pixels and reducing them to a few numbers. Dark shapes
 * are picked by luminance and translucent ones by alpha; PixelTally then gathers bounds and
 * centroid, while medians keep a few stray pixels from shifting a result. Area arguments are
 * clipped to the image before the scan, and nothing matching gives an empty optional or zeros.
 */
#include "ImageProbes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace imageprobes
{
namespace
{
// Takes its own copy because nth_element reorders it. The list must not be empty, which callers
// check beforehand. With an even count the upper of the two middle values is returned, not their
// mean: {1, 2, 3, 4} gives 3.
float median (std::vector<float> values)
{
    jassert (!values.empty());
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

juce::Point<float> pixelCentre (int x, int y) noexcept
{
    return {(float) x + 0.5f, (float) y + 0.5f};
}

// Count, bounding box and centroid of the pixels added to it.
struct PixelTally
{
    int count = 0;
    // Start at the opposite extremes so that the first pixel added replaces all four.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    // Sums of half-pixel coordinates outgrow float, which holds halves exactly only up to 8388608;
    // the x sum over a full 826 by 826 picture is about 282 million.
    double sumX = 0.0, sumY = 0.0;

    void add (int x, int y) noexcept
    {
        ++count;
        minX = std::min (minX, x);
        maxX = std::max (maxX, x);
        minY = std::min (minY, y);
        maxY = std::max (maxY, y);
        sumX += x + 0.5;
        sumY += y + 0.5;
    }

    // The right and bottom edges are exclusive, hence the + 1: columns 10 to 29 give x 10 and
    // width 20. An empty tally gives an empty rectangle instead of the extreme starting values.
    juce::Rectangle<int> bounds() const noexcept
    {
        return count == 0 ? juce::Rectangle<int>()
                          : juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX + 1, maxY + 1);
    }

    // Averages pixel centres, so columns 10 to 29 give 20, the middle of the covered span. An
    // empty tally gives the origin and avoids dividing by zero.
    juce::Point<float> centroid() const noexcept
    {
        return count == 0 ? juce::Point<float>()
                          : juce::Point<float> ((float) (sumX / count), (float) (sumY / count));
    }
};
} // namespace

// Alpha plays no part, so a fully transparent black pixel counts as 0, the darkest value.
float luminance (juce::Colour colour) noexcept
{
    return 0.299f * colour.getRed() + 0.587f * colour.getGreen() + 0.114f * colour.getBlue();
}

// The bounds test does more than guard the read: getPixelAt returns transparent black outside the
// image, which would pass as dark and keep the run searches below going past the edge.
bool isDark (const juce::Image& image, int x, int y, float darkBelow)
{
    return image.getBounds().contains (x, y) && luminance (image.getPixelAt (x, y)) < darkBelow;
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

std::optional<Run> darkRunInRow (const juce::Image& image, int seedX, int y, float darkBelow)
{
    if (!isDark (image, seedX, y, darkBelow))
        return std::nullopt;

    // Starts as the one-pixel run at the seed and grows each way until isDark fails, at a light
    // pixel or at the image edge.
    Run run{seedX, seedX};
    while (isDark (image, run.first - 1, y, darkBelow))
        --run.first;
    while (isDark (image, run.last + 1, y, darkBelow))
        ++run.last;
    return run;
}

std::optional<Run> darkRunInColumn (const juce::Image& image, int x, int seedY, float darkBelow)
{
    if (!isDark (image, x, seedY, darkBelow))
        return std::nullopt;

    Run run{seedY, seedY};
    while (isDark (image, x, run.first - 1, darkBelow))
        --run.first;
    while (isDark (image, x, run.last + 1, darkBelow))
        ++run.last;
    return run;
}

// Dark pixels beyond the search radius are ignored, so a disc larger than that comes out clipped.
// The search radius should therefore exceed the disc's by more than the error in the expected
// centre.
std::optional<Disc> darkDisc (const juce::Image& image, juce::Point<float> expectedCentre, float searchRadius,
                              float darkBelow)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    auto darkInside = [&] (int x, int y)
    {
        // The bounds test comes first because BitmapData reads pixel memory directly and the scan
        // may reach past the image.
        return image.getBounds().contains (x, y) &&
               pixelCentre (x, y).getDistanceFrom (expectedCentre) <= searchRadius &&
               luminance (pixels.getPixelColour (x, y)) < darkBelow;
    };

    const auto cx = (int) std::floor (expectedCentre.x);
    const auto cy = (int) std::floor (expectedCentre.y);
    // A search radius of 36 gives a reach of 36 and a band of 18: 37 rows and 37 columns are
    // examined, each 73 pixels long.
    const auto reach = (int) std::ceil (searchRadius);
    const auto band = reach / 2;

    std::vector<float> rowMidpoints, columnMidpoints;
    float widestHalfChord = 0.0f;

    for (int offset = -band; offset <= band; ++offset)
    {
        PixelTally row, column;
        for (int along = -reach; along <= reach; ++along)
        {
            // One pass serves both directions: the offset picks a row and a column, and the inner
            // loop walks along both.
            if (darkInside (cx + along, cy + offset))
                row.add (cx + along, cy + offset);
            if (darkInside (cx + offset, cy + along))
                column.add (cx + offset, cy + along);
        }

        if (row.count > 0)
        {
            // Only the outermost dark pixels set the bounds, so a light gap between them has no
            // effect. Each row votes for the centre's x and each column for its y.
            rowMidpoints.push_back (row.bounds().toFloat().getCentreX());
            // The row nearest the centre has the longest chord, so the maximum over the rows
            // approaches the radius; columns are not needed for it.
            widestHalfChord = std::max (widestHalfChord, (float) row.bounds().getWidth() * 0.5f);
        }
        if (column.count > 0)
            columnMidpoints.push_back (column.bounds().toFloat().getCentreY());
    }

    // A disc shows in every row and column of the band; a few dark specks do not make one.
    const auto bandSize = (size_t) (2 * band + 1);
    if (rowMidpoints.size() < bandSize || columnMidpoints.size() < bandSize)
        return std::nullopt;

    return Disc{{median (rowMidpoints), median (columnMidpoints)}, widestHalfChord};
}

Region darkRegion (const juce::Image& image, juce::Rectangle<int> area, float darkBelow)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Positions stay in image coordinates, not relative to the area. An area wholly outside the
    // image gives a count of 0.
    area = area.getIntersection (image.getBounds());

    PixelTally tally;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (luminance (pixels.getPixelColour (x, y)) < darkBelow)
                tally.add (x, y);

    return {tally.count, tally.bounds(), tally.centroid()};
}

float medianLuminance (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());

    std::vector<float> values;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            values.push_back (luminance (pixels.getPixelColour (x, y)));
    // An area without pixels gives 0, the same value as solid black.
    return values.empty() ? 0.0f : median (std::move (values));
}

AlphaRegion alphaRegion (const juce::Image& image, int minAlpha)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    PixelTally tally;
    std::vector<float> alphas;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto alpha = pixels.getPixelColour (x, y).getAlpha(); alpha >= minAlpha)
            {
                tally.add (x, y);
                alphas.push_back ((float) alpha);
            }

    // Alphas are whole numbers up to 255, which float holds exactly, so the cast back loses
    // nothing.
    return {tally.count, tally.bounds(), tally.centroid(),
            alphas.empty() ? 0 : (int) median (std::move (alphas))};
}

Spoke spoke (const juce::Image& image, juce::Point<float> pivot, int minAlpha)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    std::vector<juce::Point<float>> offsets;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() >= minAlpha)
                offsets.push_back (pixelCentre (x, y) - pivot);

    Spoke result;
    result.count = (int) offsets.size();
    if (offsets.empty())
        return result;

    // The sum points the same way as the mean, so there is no need to divide by the count. Pixels
    // spread evenly around the pivot cancel out and leave no meaningful direction.
    juce::Point<float> sum;
    for (auto offset : offsets)
        sum += offset;

    const auto angle = std::atan2 (sum.y, sum.x);
    const juce::Point<float> along{std::cos (angle), std::sin (angle)};

    // atan2 returns -180 to 180 degrees, so a direction of 300 arrives as -60 and has 360 added.
    // Since y grows downwards, angles increase clockwise on screen.
    result.angleDegrees =
        juce::radiansToDegrees (angle < 0.0f ? angle + juce::MathConstants<float>::twoPi : angle);
    result.nearest = std::numeric_limits<float>::max();
    for (auto offset : offsets)
    {
        const auto distance = offset.getDistanceFromOrigin();
        result.nearest = std::min (result.nearest, distance);
        result.farthest = std::max (result.farthest, distance);
        // The cross product with a unit vector is the distance from the line: offset (30, 2) along
        // (1, 0) gives 2.
        result.offAxis = std::max (result.offAxis, std::abs (offset.x * along.y - offset.y * along.x));
    }
    return result;
}

int countAlphaAtMost (const juce::Image& image, juce::Rectangle<int> area, int maxAlpha)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Parts of the area beyond the image are not counted as transparent pixels.
    area = area.getIntersection (image.getBounds());

    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() <= maxAlpha)
                ++count;
    return count;
}
} // namespace imageprobes
