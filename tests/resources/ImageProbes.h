#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// Measurements of artwork that depend on its shapes, not on its exact pixels, so a restyle that keeps
// the geometry passes and a moved or rotated drawing does not. Pixel (x, y) is the unit square whose
// centre is (x + 0.5, y + 0.5).
namespace imageprobes
{
// Rec. 601 luma of the unpremultiplied colour, 0 to 255.
float luminance (juce::Colour) noexcept;

// Whether a pixel lies inside the image and its luminance is below the given level.
bool isDark (const juce::Image&, int x, int y, float darkBelow);

// Inclusive pixel range of a straight run.
struct Run
{
    int first = 0;
    int last = -1;

    float centre() const noexcept { return (float) (first + last + 1) * 0.5f; }
    int length() const noexcept { return last - first + 1; }
};

// The unbroken run of dark pixels through the seed pixel, along its row or its column; none if the
// seed is not dark.
std::optional<Run> darkRunInRow (const juce::Image&, int seedX, int y, float darkBelow);
std::optional<Run> darkRunInColumn (const juce::Image&, int x, int seedY, float darkBelow);

// A dark disc located by its outline: for the rows and the columns within half the search radius of
// the expected centre, the outermost dark pixels within the search radius. The centre is the median of
// their midpoints and the radius the widest half-chord, so highlights inside the disc change neither.
struct Disc
{
    juce::Point<float> centre;
    float radius = 0.0f;
};

std::optional<Disc> darkDisc (const juce::Image&, juce::Point<float> expectedCentre, float searchRadius,
                              float darkBelow);

// Dark pixels inside an area: how many, their bounding box and centroid.
struct Region
{
    int count = 0;
    juce::Rectangle<int> bounds;
    juce::Point<float> centroid;
};

Region darkRegion (const juce::Image&, juce::Rectangle<int> area, float darkBelow);

// Median luminance of the pixels inside an area.
float medianLuminance (const juce::Image&, juce::Rectangle<int> area);

// Pixels whose alpha is at least minAlpha: how many, their bounding box, centroid and median alpha.
struct AlphaRegion
{
    int count = 0;
    juce::Rectangle<int> bounds;
    juce::Point<float> centroid;
    int medianAlpha = 0;
};

AlphaRegion alphaRegion (const juce::Image&, int minAlpha);

// Where the pixels with alpha of at least minAlpha lie as seen from a pivot: the direction of their
// centroid (degrees clockwise on screen from the positive x axis, 0 to 360), the nearest and farthest
// pixel centres, and the farthest any of them lies from the line through the pivot in that direction.
struct Spoke
{
    int count = 0;
    float angleDegrees = 0.0f;
    float nearest = 0.0f;
    float farthest = 0.0f;
    float offAxis = 0.0f;
};

Spoke spoke (const juce::Image&, juce::Point<float> pivot, int minAlpha);

// Pixels with alpha of at most maxAlpha inside an area.
int countAlphaAtMost (const juce::Image&, juce::Rectangle<int> area, int maxAlpha);

int alphaAt (const juce::Image&, int x, int y);
} // namespace imageprobes
