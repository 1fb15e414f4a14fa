/*
 * Checks the pixel helpers behind the glow's repaints: findChangedPixels turns two pictures and an
 * area into one rectangle for each band that changed, joinForRepaint then merges such rectangles,
 * and copyPixels copies an area from one picture to another. Hand-written cases pin down the
 * edges, and a slow search over random pictures serves as a second opinion on the band spans.
 * Results are mostly compared as sets of pixels, by subtracting expected from found and found from
 * expected, because the same region can be cut into rectangles in more than one way. The last test
 * chains the two steps, feeding the bands of a changed ring into the join.
 */
#include "GlowChange.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::string describe (const juce::RectangleList<int>& list)
{
    std::string s;
    for (const auto& r : list)
        s += "(" + r.toString().toStdString() + ") ";
    return s;
}

// Fills with one colour that is not zero, so a pixel copied from here can be told from one in a
// freshly cleared image.
juce::Image picture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (0x80402010));
    return image;
}

// The new colour differs from the fill of picture(), so a touched point counts as changed.
// Touching the same point twice still leaves one changed pixel, which matters when points are
// drawn at random.
void touch (juce::Image& image, juce::Point<int> p)
{
    image.setPixelAt (p.x, p.y, juce::Colour (0xff00ff00));
}
} // namespace

// The changed rectangles cover every changed pixel, lie within the area, stay inside the bands that hold a
// change, and reach no further than the band's first and last changed columns.
TEST (GlowChange, FindsTheChangedColumnsOfEachBand)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Point<int>> changes;
        juce::RectangleList<int> area;
        int band;
        juce::RectangleList<int> expected;
    };
    const juce::Rectangle<int> whole (0, 0, 40, 30);
    // Spans run from the first to the last changed column, both included: changes at columns 10, 3
    // and 30 in rows 17 to 23 share the band 16..23 and give x 3, width 28. In the clipped case
    // the area 30,20 50x50 shrinks to the 40x30 picture, so its band of 16 rows ends after 10.
    const Case cases[] = {
        {"nothing changed", {}, whole, 8, {}},
        {"one pixel", {{5, 3}}, whole, 8, juce::Rectangle<int> (5, 0, 1, 8)},
        {"first and last column", {{0, 9}, {39, 12}}, whole, 8, juce::Rectangle<int> (0, 8, 40, 8)},
        {"the widest row of a band sets its span",
         {{10, 17}, {3, 20}, {30, 23}},
         whole,
         8,
         juce::Rectangle<int> (3, 16, 28, 8)},
        {"a change only inside the span so far",
         {{3, 0}, {30, 1}, {12, 2}},
         whole,
         8,
         juce::Rectangle<int> (3, 0, 28, 8)},
        {"the last band is shorter", {{7, 29}}, whole, 8, juce::Rectangle<int> (7, 24, 1, 6)},
        {"bands of single rows",
         {{4, 2}, {6, 3}},
         whole,
         1,
         []
         {
             // With a band height of 1, the neighbouring rows 2 and 3 keep their own columns
             // instead of sharing a span from 4 to 6.
             juce::RectangleList<int> r;
             r.add ({4, 2, 1, 1});
             r.add ({6, 3, 1, 1});
             return r;
         }()},
        {"outside the area is not looked at",
         {{2, 2}, {25, 25}},
         juce::Rectangle<int> (10, 10, 20, 20),
         8,
         juce::Rectangle<int> (25, 18, 1, 8)},
        {"bands start at each rectangle's top",
         {{12, 12}, {31, 2}},
         []
         {
             // The first rectangle starts at row 11, so its bands are 11..14, 15..18 and 19..20,
             // and the change at (12, 12) is reported from row 11. Bands counted from the
             // picture's top would have given row 12.
             juce::RectangleList<int> r;
             r.add ({10, 11, 10, 10});
             r.add ({30, 0, 10, 5});
             return r;
         }(),
         4,
         []
         {
             juce::RectangleList<int> r;
             r.add ({12, 11, 1, 4});
             r.add ({31, 0, 1, 4});
             return r;
         }()},
        {"an area past the picture is clipped",
         {{39, 29}},
         juce::Rectangle<int> (30, 20, 50, 50),
         16,
         juce::Rectangle<int> (39, 20, 1, 10)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = picture (whole.getWidth(), whole.getHeight());
        // A juce::Image is a handle to shared pixels, so a plain assignment would let touch()
        // change the before picture as well and nothing would differ.
        auto after = before.createCopy();
        for (const auto p : c.changes)
            touch (after, p);

        const auto found = findChangedPixels (before, after, c.area, c.band);
        // Subtracting in both directions separates the two ways to fail: extra holds pixels
        // reported without need, missing holds pixels that a repaint would leave stale.
        auto extra = found;
        extra.subtract (c.expected);
        auto missing = c.expected;
        missing.subtract (found);
        EXPECT_TRUE (extra.isEmpty() && missing.isEmpty()) << "found " << describe (found);
    }
}

// Random pictures, areas and changes against the band spans worked out pixel by pixel: every column of
// every row, so that a change in any of the pixels compared together, or past them, is seen.
TEST (GlowChange, MatchesAPixelByPixelSearch)
{
    // The fixed seed repeats the same trials on each run with the same standard library, so a
    // failing trial number can be looked at again.
    std::mt19937 random (7);
    // Both bounds can come up, which is why callers pass width - 1 and height - 1 for coordinates.
    const auto pick = [&random] (int lo, int hi)
    { return std::uniform_int_distribution<int> (lo, hi) (random); };

    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        // A band may be taller than the picture, for example 9 rows over a height of 3, and then
        // the whole rectangle is one short band.
        const auto width = pick (1, 41), height = pick (1, 20), band = pick (1, 9);
        const auto before = picture (width, height);
        auto after = before.createCopy();
        // Runs n times; a draw of 0 leaves the pictures equal, and the result must then be empty.
        for (int n = pick (0, 6); --n >= 0;)
            touch (after, {pick (0, width - 1), pick (0, height - 1)});

        // Two side by side, so that a band of one never reaches into the other.
        const auto split = pick (0, width);
        // When split is 0 or the full width, one of the two rectangles is empty and the list drops
        // it.
        juce::RectangleList<int> area ({0, 0, split, height});
        const auto top = pick (0, height - 1);
        // Starting the right part at its own top puts its bands out of step with those on the
        // left, so counting bands from a shared row would show up as a difference.
        area.add ({split, top, width - split, height - top});

        juce::RectangleList<int> expected;
        for (const auto& r : area)
            for (int y = r.getY(); y < r.getBottom(); y += band)
            {
                const auto bottom = std::min (y + band, r.getBottom());
                // The span starts inside out, first at the right edge and last at the left, so a
                // band without a change fails last > first and adds nothing. last is one past the
                // changed column: columns 3 and 30 give 3 and 31, a width of 28.
                int first = r.getRight(), last = r.getX();
                for (int yy = y; yy < bottom; ++yy)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        if (before.getPixelAt (x, yy) != after.getPixelAt (x, yy))
                        {
                            first = std::min (first, x);
                            last = std::max (last, x + 1);
                        }
                if (last > first)
                    expected.add ({first, y, last - first, bottom - y});
            }

        const auto found = findChangedPixels (before, after, area, band);
        auto extra = found;
        extra.subtract (expected);
        auto missing = expected;
        missing.subtract (found);
        ASSERT_TRUE (extra.isEmpty() && missing.isEmpty()) << "found " << describe (found);
        long pixels = 0;
        for (const auto& r : found)
            pixels += (long) r.getWidth() * r.getHeight();
        auto merged = found;
        merged.consolidate();
        long mergedPixels = 0;
        for (const auto& r : merged)
            mergedPixels += (long) r.getWidth() * r.getHeight();
        ASSERT_EQ (pixels, mergedPixels) << "the rectangles overlap";
    }
}

TEST (GlowChange, CopiesOnlyTheGivenPixels)
{
    // The source has no zero pixel and the target starts all zero, so each target pixel tells
    // whether it was written. The second rectangle asks for columns 15..24 and rows 6..15, of
    // which 15..19 and 6..9 exist.
    const auto from = picture (20, 10);
    juce::Image into (juce::Image::ARGB, 20, 10, true, juce::SoftwareImageType());
    juce::RectangleList<int> area ({2, 1, 5, 3});
    area.add ({15, 6, 10, 10}); // clipped to the pictures
    copyPixels (into, from, area);

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ (into.getPixelAt (x, y).getARGB(),
                       area.containsPoint ({x, y}) ? from.getPixelAt (x, y).getARGB() : 0u)
                << x << ", " << y;
}

// Joined for a repaint, the rectangles still cover every pixel they covered and never overlap; two are
// joined only where their box adds no more pixels than a rectangle costs, and bands of a changed ring
// come out as far fewer rectangles.
TEST (GlowChange, JoinsRectanglesWhereTheBoxCostsLessThanARectangle)
{
    const auto pixels = [] (const juce::RectangleList<int>& list)
    {
        long n = 0;
        for (const auto& r : list)
            n += (long) r.getWidth() * r.getHeight();
        return n;
    };
    // The joined list may cover more than the pieces, since a box can take in unchanged pixels,
    // but it must not lose one of theirs.
    const auto check = [&] (const juce::RectangleList<int>& pieces, const juce::RectangleList<int>& joined)
    {
        auto missing = pieces;
        missing.subtract (joined);
        EXPECT_TRUE (missing.isEmpty()) << "lost " << describe (missing);
        auto merged = joined;
        merged.consolidate();
        EXPECT_EQ (pixels (joined), pixels (merged)) << "overlap in " << describe (joined);
    };

    struct Case
    {
        const char* what;
        std::vector<juce::Rectangle<int>> pieces;
        int cost;
        std::vector<juce::Rectangle<int>> expected;
    };
    // The box round 10x4 and 12x4 is 12x8 = 96 pixels against 88 in the pieces, so it adds 8: a
    // cost of 8 joins them and a cost of 7 does not. In the last case the box round the outer two
    // adds the 8 pixels that the third piece fills.
    const Case cases[] = {
        {"nothing", {}, 100, {}},
        {"stacked bands of one span", {{0, 0, 10, 4}, {0, 4, 10, 4}}, 0, {{0, 0, 10, 8}}},
        {"a box that adds fewer pixels than a rectangle costs",
         {{0, 0, 10, 4}, {0, 4, 12, 4}},
         8,
         {{0, 0, 12, 8}}},
        {"a box that adds more", {{0, 0, 10, 4}, {0, 4, 12, 4}}, 7, {{0, 0, 10, 4}, {0, 4, 12, 4}}},
        {"far apart", {{0, 0, 4, 4}, {100, 100, 4, 4}}, 100, {{0, 0, 4, 4}, {100, 100, 4, 4}}},
        {"a box over a third takes it in", {{0, 0, 4, 4}, {6, 0, 4, 4}, {4, 0, 2, 4}}, 8, {{0, 0, 10, 4}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::RectangleList<int> pieces;
        for (const auto& r : c.pieces)
            pieces.addWithoutMerging (r);
        const auto joined = joinForRepaint (pieces, c.cost);
        check (pieces, joined);
        juce::RectangleList<int> expected;
        for (const auto& r : c.expected)
            expected.addWithoutMerging (r);
        // The number of rectangles is compared too, because two stacked bands left apart cover the
        // same pixels as their joined box and would otherwise pass.
        auto extra = joined;
        extra.subtract (expected);
        auto missing = expected;
        missing.subtract (joined);
        EXPECT_TRUE (extra.isEmpty() && missing.isEmpty() &&
                     joined.getNumRectangles() == expected.getNumRectangles())
            << "joined " << describe (joined);
    }

    // Overlapping input (a repaint may name a pixel twice) still comes out without overlaps, at any cost.
    juce::RectangleList<int> overlapping;
    // addWithoutMerging keeps the overlap from (5, 5) to (9, 9); add would clip one rectangle
    // against the other and the input would no longer name a pixel twice.
    overlapping.addWithoutMerging ({0, 0, 10, 10});
    overlapping.addWithoutMerging ({5, 5, 10, 10});
    overlapping.addWithoutMerging ({40, 0, 3, 3});
    check (overlapping, joinForRepaint (overlapping, 0));

    // A ring round a panel, changed all over as a breathing glow changes it, in 16-row bands of each of its
    // four sides: one rectangle a side, and not a pixel more than the bands.
    const juce::Image before (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
    auto after = before.createCopy();
    after.clear (after.getBounds(), juce::Colours::white);
    after.clear ({40, 40, 320, 320});
    juce::RectangleList<int> ring;
    for (const auto& r : {juce::Rectangle<int> (0, 0, 400, 40), juce::Rectangle<int> (0, 40, 40, 320),
                          juce::Rectangle<int> (360, 40, 40, 320), juce::Rectangle<int> (0, 360, 400, 40)})
        ring.addWithoutMerging (r);
    // The top and bottom sides, 40 rows each, give 3 bands, and the left and right sides, 320 rows
    // each, give 20, so 46 rectangles go into the join.
    const auto bands = findChangedPixels (before, after, ring, 16);
    ASSERT_GT (bands.getNumRectangles(), 40);
    const auto joined = joinForRepaint (bands, 2048);
    check (bands, joined);
    // Bands of one side share their columns, so stacking them adds no pixels. Joining across a
    // corner does not pay: the box round the top and left sides is 400x360 and would add 115200
    // pixels, far above the cost of 2048.
    EXPECT_EQ (joined.getNumRectangles(), 4) << describe (joined);
    EXPECT_EQ (pixels (joined), pixels (bands)) << describe (joined);
}
