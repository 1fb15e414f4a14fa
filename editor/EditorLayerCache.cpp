#include "EditorLayerCache.h"

#include "PixelScale.h"

bool EditorLayerCache::fits (juce::Rectangle<int> bounds, float scale, const Key& key) const noexcept
{
    return image.isValid() && bounds == cachedBounds && makeState (scale, key) == cachedState;
}

juce::Image& EditorLayerCache::prepare (juce::Rectangle<int> bounds, float scale, const Key& key)
{
    const auto width = juce::roundToInt ((float) bounds.getWidth() * scale);
    const auto height = juce::roundToInt ((float) bounds.getHeight() * scale);
    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::RGB, width, height, false);

    cachedBounds = bounds;
    cachedState = makeState (scale, key);
    ++version;
    return image;
}

void EditorLayerCache::copyOnto (juce::Graphics& g, juce::Rectangle<int> bounds, float scale) const
{
    // Undoes the context's scale exactly, so the renderer copies the pixels without resampling.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                       .translated ((float) bounds.getX(), (float) bounds.getY()));
}

void EditorLayerCache::copyPieceOnto (juce::Graphics& g, juce::Rectangle<int> bounds,
                                      juce::Rectangle<int> piece, float scale) const
{
    // The piece's pixels in the image, rounded out, placed where the whole image would put them.
    const auto pixels = ((piece - bounds.getPosition()).toFloat() * scale)
                            .getSmallestIntegerContainer()
                            .getIntersection (image.getBounds());
    if (pixels.isEmpty())
        return;

    // The renderer clips an image against every rectangle of the clip, and a repaint of many small areas
    // has many: cut down to the piece first where that covers the same pixels.
    const juce::Graphics::ScopedSaveState state (g);
    if (isWholePixelScale (scale))
        g.reduceClipRegion (piece);
    g.drawImageTransformed (image.getClippedImage (pixels),
                            juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                .scaled (1.0f / scale)
                                .translated ((float) bounds.getX(), (float) bounds.getY()));
}

void EditorLayerCache::copyPieces (juce::Graphics& g, juce::Rectangle<int> bounds,
                                   const juce::RectangleList<int>& pieces, const std::vector<char>* flags,
                                   bool flagged) const
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Only the part of a piece inside the clip: the renderer's work on a clipped image grows with the
    // image, and a small repaint (the meter's dots) may fall in a piece as large as the panel.
    const auto clip = g.getClipBounds();
    for (int i = 0; i < pieces.getNumRectangles(); ++i)
    {
        const auto isFlagged = flags != nullptr && (size_t) i < flags->size() && (*flags)[(size_t) i] != 0;
        const auto piece = pieces.getRectangle (i).getIntersection (clip);
        if (isFlagged == flagged && !piece.isEmpty() && g.clipRegionIntersects (piece))
            copyPieceOnto (g, bounds, piece, scale);
    }
}
