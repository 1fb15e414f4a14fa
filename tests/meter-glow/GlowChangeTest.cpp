/*
 * Checks the search for changed pixels between two pictures and the copying of chosen pixels from
 * one to another. A plain picture and a copy with a few touched pixels go into findChangedPixels
 * with an area and a band height, and the rectangles it returns are held against ones written out
 * by hand or worked out by a slow search. Rectangle lists are compared as sets of pixels, by
 * subtracting each from the other, so the order and splitting of rectangles do not matter.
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

// Every pixel starts out the same half-transparent colour, so two pictures differ just where touch
// has been called.
juce::Image picture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (0x80402010));
    return image;
}

// Opaque green differs from the starting colour in alpha and colour, so a touched pixel counts as
// changed; touching it again alters nothing more.
void touch (juce::Image& image, juce::Point<int> p)
{
    image.setPixelAt (p.x, p.y, juce::Colour (0xff00ff00));
}
} // namespace

// The changed rectangles cover every changed pixel, lie within the area, stay inside the bands that hold a
// change, and reach no further than the band's first and last changed columns.
TEST (GlowChange, FindsTheChangedColumnsOfEachBand)
{
    // With bands of 8, a change at (5, 3) lies in rows 0 to 7, so its rectangle is 1 wide but the
    // full 8 high; changes at columns 3 and 30 of one band give a width of 30 - 3 + 1 = 28.
    struct Case
    {
        const char* what;
        std::vector<juce::Point<int>> changes;
        juce::RectangleList<int> area;
        int band;
        juce::RectangleList<int> expected;
    };
    const juce::Rectangle<int> whole (0, 0, 40, 30);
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
             juce::RectangleList<int> r;
             r.add ({10, 11, 10, 10});
             r.add ({30, 0, 10, 5});
             return r;
         }(),
         4,
         []
         {
             // The rectangle at top 11 has bands 11 to 14, 15 to 18 and 19 to 20, so the change in
             // row 12 gives top 11, not 8 or 12.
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
        auto after = before.createCopy();
        for (const auto p : c.changes)
            touch (after, p);

        const auto found = findChangedPixels (before, after, c.area, c.band);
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
    std::mt19937 random (7);
    const auto pick = [&random] (int lo, int hi)
    { return std::uniform_int_distribution<int> (lo, hi) (random); };

    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        const auto width = pick (1, 41), height = pick (1, 20), band = pick (1, 9);
        const auto before = picture (width, height);
        auto after = before.createCopy();
        for (int n = pick (0, 6); --n >= 0;)
            touch (after, {pick (0, width - 1), pick (0, height - 1)});

        // Two side by side, so that a band of one never reaches into the other.
        const auto split = pick (0, width);
        juce::RectangleList<int> area ({0, 0, split, height});
        // The right side starts at its own row, so its bands need not line up with the left
        // side's: with bands of 4 and top 3, left bands start at 0, 4, 8 and right ones at 3, 7,
        // 11.
        const auto top = pick (0, height - 1);
        area.add ({split, top, width - split, height - top});

        juce::RectangleList<int> expected;
        for (const auto& r : area)
            for (int y = r.getY(); y < r.getBottom(); y += band)
            {
                const auto bottom = std::min (y + band, r.getBottom());
                // The span starts inside out, so it stays empty (last not above first) when no
                // pixel differs. last is one past the changed column: a lone change at x 5 gives 5
                // and 6, a width of 1.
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
    const auto from = picture (20, 10);
    juce::Image into (juce::Image::ARGB, 20, 10, true, juce::SoftwareImageType());
    juce::RectangleList<int> area ({2, 1, 5, 3});
    area.add ({15, 6, 10, 10}); // clipped to the pictures
    copyPixels (into, from, area);

    // The target started transparent, so 0 outside the area shows that the copy wrote nothing
    // there. Of the second rectangle, columns 15 to 19 of rows 6 to 9 are left to copy.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ (into.getPixelAt (x, y).getARGB(),
                       area.containsPoint ({x, y}) ? from.getPixelAt (x, y).getARGB() : 0u)
                << x << ", " << y;
}
