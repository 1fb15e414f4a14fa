#include "EditorLayerCache.h"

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
    return image;
}

void EditorLayerCache::copyOnto (juce::Graphics& g, juce::Rectangle<int> bounds, float scale) const
{
    // Undoes the context's scale exactly, so the renderer copies the pixels without resampling.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                       .translated ((float) bounds.getX(), (float) bounds.getY()));
}
