/*
 * Tries the probes on images drawn here with known geometry, so each expected number follows from
 * the coordinates passed to the drawing calls. Dark shapes go on a light panel made by panelWith;
 * the alpha tests draw on a transparent image instead. Tolerances appear where antialiased edges
 * make the outline inexact, and whole-pixel rectangles are checked exactly.
 */
#include "ImageProbes.h"

#include <gtest/gtest.h>

using namespace imageprobes;

namespace
{
// The panel's luminance is about 187 and the recess's about 32, so a level of 100 separates them
// with room for blended edge pixels.
const juce::Colour panel{200, 185, 160};
const juce::Colour recess{40, 30, 20};
constexpr float darkBelow = 100.0f;

juce::Image panelWith (std::function<void (juce::Graphics&)> draw, int size = 200)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (panel);
    draw (g);
    return image;
}

TEST (ImageProbes, DarkDiscIsFoundByItsOutlineDespiteHighlightsAndNearbyMarks)
{
    const juce::Point<float> centre{97.0f, 103.0f};
    const auto image = panelWith (
        [&] (juce::Graphics& g)
        {
            g.setColour (recess);
            g.fillEllipse (juce::Rectangle<float> (60.0f, 60.0f).withCentre (centre));
            // A specular spot off-centre inside the disc and a tick mark outside the search radius.
            g.setColour (juce::Colours::white);
            // The spot's farthest edge is about 27 from the disc's centre, inside the radius of
            // 30, so the outline stays dark all round.
            g.fillEllipse (juce::Rectangle<float> (18.0f, 12.0f)
                               .withCentre (centre + juce::Point<float> (-12.0f, -14.0f)));
            g.setColour (recess);
            g.fillRect (
                juce::Rectangle<float> (4.0f, 8.0f).withCentre (centre + juce::Point<float> (0.0f, -40.0f)));
        });

    // The guess is off by 2 and 1 pixels, more than the tolerance of 0.5, so handing the guess
    // back as the centre would fail.
    const auto disc = darkDisc (image, centre + juce::Point<float> (2.0f, -1.0f), 36.0f, darkBelow);
    ASSERT_TRUE (disc.has_value());
    EXPECT_NEAR (disc->centre.x, centre.x, 0.5f);
    EXPECT_NEAR (disc->centre.y, centre.y, 0.5f);
    EXPECT_NEAR (disc->radius, 30.0f, 1.0f);

    EXPECT_FALSE (darkDisc (panelWith ([] (juce::Graphics&) {}), centre, 36.0f, darkBelow).has_value());
}

TEST (ImageProbes, DarkRunsStopAtTheFirstLightPixel)
{
    const auto image = panelWith (
        [] (juce::Graphics& g)
        {
            g.setColour (recess);
            // Covers columns 40 to 61 and rows 20 to 169; the centre is (40 + 61 + 1) / 2 = 51.
            g.fillRect (40, 20, 22, 150);
            g.fillRect (70, 50, 5, 5); // a separate mark in the same rows
        });

    const auto row = darkRunInRow (image, 50, 60, darkBelow);
    ASSERT_TRUE (row.has_value());
    EXPECT_EQ (row->first, 40);
    EXPECT_EQ (row->last, 61);
    EXPECT_EQ (row->length(), 22);
    EXPECT_FLOAT_EQ (row->centre(), 51.0f);

    const auto column = darkRunInColumn (image, 45, 100, darkBelow);
    ASSERT_TRUE (column.has_value());
    EXPECT_EQ (column->first, 20);
    EXPECT_EQ (column->last, 169);

    // Column 65 is light, just right of the bar, and a light seed gives no run even with dark
    // pixels close by.
    EXPECT_FALSE (darkRunInRow (image, 65, 60, darkBelow).has_value());
    EXPECT_FALSE (isDark (image, 0, 0, darkBelow));
    // A level of 1000 is above every luminance, so only the bounds test can make this false.
    EXPECT_FALSE (isDark (image, -1, 0, 1000.0f)) << "outside the image";
}

TEST (ImageProbes, RegionsReportCountBoundsCentroidAndAlpha)
{
    juce::Image image (juce::Image::ARGB, 60, 50, true);
    {
        // The inner scope ends the drawing context before the probes read the image.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 204));
        g.fillRect (10, 5, 20, 10);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 60));
        g.fillRect (40, 30, 10, 10);
    }

    // 190 lies between the two alphas, so only the 20 by 10 rectangle counts; a minimum of 1 adds
    // the other 100 pixels.
    const auto solid = alphaRegion (image, 190);
    EXPECT_EQ (solid.count, 200);
    EXPECT_EQ (solid.bounds, juce::Rectangle<int> (10, 5, 20, 10));
    EXPECT_FLOAT_EQ (solid.centroid.x, 20.0f);
    EXPECT_FLOAT_EQ (solid.centroid.y, 10.0f);
    EXPECT_EQ (solid.medianAlpha, 204);

    EXPECT_EQ (alphaRegion (image, 1).count, 300);
    EXPECT_EQ (countAlphaAtMost (image, image.getBounds(), 0), 60 * 50 - 300);
    // This area holds 700 pixels and the whole stronger rectangle, but ends at column 34, before
    // the fainter one starts at 40.
    EXPECT_EQ (countAlphaAtMost (image, {0, 0, 35, 20}, 100), 35 * 20 - 200);

    const auto dark = darkRegion (panelWith (
                                      [] (juce::Graphics& g)
                                      {
                                          g.setColour (recess);
                                          g.fillRect (50, 60, 30, 40);
                                      }),
                                  {40, 40, 100, 100}, darkBelow);
    EXPECT_EQ (dark.count, 1200);
    EXPECT_EQ (dark.bounds, juce::Rectangle<int> (50, 60, 30, 40));
    EXPECT_FLOAT_EQ (dark.centroid.x, 65.0f);
}

TEST (ImageProbes, SpokeMeasuresDirectionAndExtentFromThePivot)
{
    // The middle of a 159-pixel image, which is also the centre of pixel (79, 79).
    const juce::Point<float> pivot{79.5f, 79.5f};
    // 300 exercises the wrap from a negative atan2 result; the other two come out positive.
    for (auto degrees : {135.0f, 20.0f, 300.0f})
    {
        const auto angle = juce::degreesToRadians (degrees);
        const juce::Point<float> direction{std::cos (angle), std::sin (angle)};
        juce::Image image (juce::Image::ARGB, 159, 159, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.drawLine ({pivot + direction * 25.0f, pivot + direction * 50.0f}, 4.0f);
        }

        const auto line = spoke (image, pivot, 128);
        EXPECT_NEAR (line.angleDegrees, degrees, 0.5f);
        EXPECT_NEAR (line.nearest, 25.0f, 1.5f);
        EXPECT_NEAR (line.farthest, 50.0f, 1.5f);
        // The line is 4 thick, so its edges lie 2 from the axis; the two limits allow for pixel
        // centres falling either side of that.
        EXPECT_LE (line.offAxis, 2.8f);
        EXPECT_GT (line.offAxis, 1.0f);
    }
}
} // namespace
