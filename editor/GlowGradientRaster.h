#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// Radial gradient fills of the glow without JUCE's per-pixel square root on every paint.
//
// JUCE's software renderer fills an untransformed radial gradient by looking each pixel up in a
// colour table, at an index that depends only on the gradient's two points and the table's size, not
// on its colours. The glow's geometry changes rarely (the pulse never, the ambient glow when the
// pointer moves) while its colours change every frame, so the indices are kept per geometry and each
// paint only builds the colour table and blends. The arithmetic below is the renderer's own, step by
// step, so the pixels are byte-identical to Graphics::fillRect with the same gradient; the tests hold
// it to that.
class GlowGradientIndexMap
{
public:
    // Brings the indices up to date for this gradient over an image of the given size; does nothing
    // when the geometry is the one already mapped.
    void update (const juce::ColourGradient& gradient, int width, int height);

    const juce::uint16* getLine (int y) const noexcept
    {
        return indices.data() + (size_t) y * (size_t) width;
    }
    int getWidth() const noexcept { return width; }
    // The index of the colour table's last entry, which every pixel beyond the radius takes.
    juce::uint16 getLastEntry() const noexcept { return lastEntry; }
    // The columns of row y that may hold another index than the last entry; empty for rows that cannot.
    std::pair<int, int> getComputedColumns (int y) const noexcept
    {
        return y >= computedRows.first && y < computedRows.second ? computedColumns : std::pair (0, 0);
    }
    int getHeight() const noexcept { return height; }

private:
    juce::Point<float> point1, point2;
    int numColours = 0, width = 0, height = 0;
    std::vector<juce::uint16> indices;
    juce::uint16 lastEntry = 0;
    std::pair<int, int> computedColumns, computedRows;
};

// The colour table that the renderer would build for this gradient, in premultiplied pixels.
void buildGlowGradientColours (const juce::ColourGradient& gradient, juce::HeapBlock<juce::PixelARGB>& table);

// The renderer's starting point for a gradient fill: the gradient as it draws it, with the half-pixel
// shift of its sampling grid applied to the points.
juce::ColourGradient toGlowRendererGeometry (const juce::ColourGradient& gradient);
