/*
 * Paints the window's face through a cached image at physical pixel size. draw() rebuilds the
 * cache through paintFace() when needed, then copies it to the window at the inverse scale.
 */
#include "EditorBackground.h"

void EditorBackground::paintFace (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    g.fillAll (juce::Colours::white);

    if (picture.isValid())
    {
        g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.fillAll (juce::Colour (0xfff0ebe5));
    g.setColour (juce::Colour (0xffff0000));
    g.drawText ("BACKGROUND PNG NOT FOUND", area, juce::Justification::centred, true);
}

void EditorBackground::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (bounds.isEmpty() || scale <= 0.0f)
        return;

    // The picture is not compared, so a changed one shows only after invalidate() or a change of
    // bounds or scale.
    if (!cache.isValid() || bounds != cachedBounds || scale != cachedScale)
    {
        const auto physicalWidth = juce::roundToInt ((float) bounds.getWidth() * scale);
        const auto physicalHeight = juce::roundToInt ((float) bounds.getHeight() * scale);
        // The pixels start uncleared, which is fine because paintFace() first fills everything.
        // Bounds of 400 x 300 at scale 1.5 need 600 x 450 pixels.
        cache = juce::Image (juce::Image::RGB, physicalWidth, physicalHeight, false);

        juce::Graphics cacheGraphics (cache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        // Same font as the window's context, so the notice reads the same from the cache.
        cacheGraphics.setFont (g.getCurrentFont());
        // The cache starts at its own origin; the position in bounds is added only when copying.
        paintFace (cacheGraphics, picture, bounds.withZeroOrigin().toFloat());

        cachedBounds = bounds;
        cachedScale = scale;
    }

    if (scale == 1.0f)
        g.drawImageAt (cache, bounds.getX(), bounds.getY());
    else
        g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / scale)
                                           .translated ((float) bounds.getX(), (float) bounds.getY()));
}
