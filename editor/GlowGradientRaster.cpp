#include "GlowGradientRaster.h"

juce::ColourGradient toGlowRendererGeometry (const juce::ColourGradient& gradient)
{
    // Pixel centres are sampled at integer coordinates, so the renderer shifts the gradient instead.
    const auto shift = juce::AffineTransform().translated (0.0f, 0.0f).translated (-0.5f, -0.5f);
    auto shifted = gradient;
    shifted.multiplyOpacity (1.0f);
    shifted.point1.applyTransform (shift);
    shifted.point2.applyTransform (shift);
    return shifted;
}

void buildGlowGradientColours (const juce::ColourGradient& gradient, juce::HeapBlock<juce::PixelARGB>& table)
{
    toGlowRendererGeometry (gradient).createLookupTable (juce::AffineTransform(), table);
}

void GlowGradientIndexMap::update (const juce::ColourGradient& gradient, int w, int h)
{
    const auto shifted = toGlowRendererGeometry (gradient);
    const auto colourCount = shifted.getNumColours();

    if (w == width && h == height && colourCount == numColours && shifted.point1 == point1 &&
        shifted.point2 == point2 && !indices.empty())
        return;

    point1 = shifted.point1;
    point2 = shifted.point2;
    numColours = colourCount;
    width = w;
    height = h;
    indices.assign ((size_t) juce::jmax (0, w) * (size_t) juce::jmax (0, h), 0);
    lastEntry = 0;
    computedColumns = computedRows = {0, 0};

    if (w <= 0 || h <= 0)
        return;

    juce::HeapBlock<juce::PixelARGB> unusedColours;
    const auto numEntries = shifted.createLookupTable (juce::AffineTransform(), unusedColours) - 1;

    // As the renderer's radial pixel iterator: squared distances in double, the table's last entry
    // from the radius on.
    const double gx1 = point1.x;
    const double gy1 = point1.y;
    const auto diff = point1 - point2;
    const double maxDist = diff.x * diff.x + diff.y * diff.y;
    const double invScale = numEntries / std::sqrt (maxDist);

    // Pixels a whole pixel beyond the radius in x or y certainly take the last entry; only the
    // columns and rows around the circle need the square root.
    const auto reach = std::sqrt (maxDist) + 2.0;
    const auto firstX = juce::jlimit (0, w, (int) std::floor (gx1 - reach));
    const auto endX = juce::jlimit (0, w, (int) std::ceil (gx1 + reach) + 1);
    const auto firstY = juce::jlimit (0, h, (int) std::floor (gy1 - reach));
    const auto endY = juce::jlimit (0, h, (int) std::ceil (gy1 + reach) + 1);

    std::fill (indices.begin(), indices.end(), (juce::uint16) numEntries);
    lastEntry = (juce::uint16) numEntries;
    computedColumns = {firstX, endX};
    computedRows = {firstY, endY};

    for (int y = firstY; y < endY; ++y)
    {
        auto dy = y - gy1;
        dy *= dy;
        auto* line = indices.data() + (size_t) y * (size_t) w;

        for (int px = firstX; px < endX; ++px)
        {
            auto x = px - gx1;
            x *= x;
            x += dy;
            line[px] =
                (juce::uint16) (x >= maxDist ? numEntries : juce::roundToInt (std::sqrt (x) * invScale));
        }
    }
}
