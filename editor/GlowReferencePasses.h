#pragma once

// Slow, literal versions of the glow's pixel passes, one pixel at a time through getPixelAt and
// setPixelAt. Not used by the plug-in: the tests hold the fast passes to them byte for byte and the
// benchmark measures against them.

#include "GlowOverlay.h"
#include "GlowRender.h"

#include <cmath>

namespace glowreference
{
inline void applyFeatherMaskPerPixel (juce::Image& buffer, const juce::Image& featherMask)
{
    for (int y = 0; y < buffer.getHeight(); ++y)
    {
        for (int x = 0; x < buffer.getWidth(); ++x)
        {
            const auto m = (int) featherMask.getPixelAt (x, y).getAlpha();

            if (m == 255)
                continue;

            if (m == 0)
            {
                buffer.setPixelAt (x, y, juce::Colours::transparentBlack);
                continue;
            }

            const auto colour = buffer.getPixelAt (x, y);
            buffer.setPixelAt (x, y, colour.withAlpha ((juce::uint8) ((colour.getAlpha() * m) / 255)));
        }
    }
}

// The full (2R + 1)-square search around every pixel of the band.
inline juce::Image buildFeatherMaskBySearch (const juce::Image& mask, int width, int height, int offsetX,
                                             int offsetY, int radius)
{
    juce::Image result (juce::Image::SingleChannel, width, height, false, juce::SoftwareImageType());
    result.clear (result.getBounds(), juce::Colours::white);

    if (!mask.isValid())
        return result;

    const auto mw = mask.getWidth();
    const auto mh = mask.getHeight();
    const auto inBuffer = [&] (int tx, int ty) { return tx >= 0 && tx < width && ty >= 0 && ty < height; };
    const auto factorAt = [&] (int tx, int ty) { return (int) result.getPixelAt (tx, ty).getAlpha(); };
    const auto setFactor = [&] (int tx, int ty, int v)
    { result.setPixelAt (tx, ty, juce::Colours::white.withAlpha ((juce::uint8) v)); };

    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x)
            if (mask.getPixelAt (x, y).getAlpha() > 0 && inBuffer (x + offsetX, y + offsetY))
                setFactor (x + offsetX, y + offsetY, 0);

    const auto r = radius;

    for (int y = -r; y < mh + r; ++y)
    {
        for (int x = -r; x < mw + r; ++x)
        {
            const auto tx = x + offsetX;
            const auto ty = y + offsetY;

            if (!inBuffer (tx, ty) || factorAt (tx, ty) == 0)
                continue;

            auto d = (float) (r + 1);

            for (int dy = -r; dy <= r; ++dy)
            {
                for (int dx = -r; dx <= r; ++dx)
                {
                    const auto mx = x + dx;
                    const auto my = y + dy;

                    if (mx < 0 || mx >= mw || my < 0 || my >= mh || mask.getPixelAt (mx, my).getAlpha() == 0)
                        continue;

                    d = juce::jmin (d, std::sqrt ((float) (dx * dx + dy * dy)));
                }
            }

            if (d <= (float) r)
                setFactor (tx, ty, (int) (d / (float) r * 255.0f));
        }
    }

    return result;
}

// What the overlay's paint does, with the per-pixel masking pass in place of the fast one. The
// overlay's feather mask must already be built (one paint of the overlay does that).
inline void paintPerPixel (juce::Graphics& g, const GlowOverlay& overlay, juce::Image& buffer)
{
    if (overlay.getPulseIntensity() < 0.001f && overlay.getAmbientIntensity() < 0.001f)
        return;

    const auto centre = overlay.getGlowPosition();
    renderGlowImage (buffer, overlay.getConfig(), overlay.getPulseIntensity(), overlay.getAmbientIntensity(),
                     centre.x, centre.y);

    if (overlay.getFeatherMask().isValid())
        applyFeatherMaskPerPixel (buffer, overlay.getFeatherMask());

    g.setOpacity (1.0f);
    g.drawImageAt (buffer, 0, 0);
}
}
