#pragma once

#include <juce_graphics/juce_graphics.h>

// The two pixel passes behind the glow's cut-out, working on the images' pixel data directly.

// Builds the single-channel factor image (0-255) the glow's alpha is multiplied by: 0 wherever the
// mask image (placed at offsetX, offsetY) has any alpha, rising linearly from 31 at distance 1 to 255
// at distance radius outside it, 255 elsewhere. The result has the given size.
juce::Image buildGlowFeatherMask (const juce::Image& mask, int width, int height, int offsetX, int offsetY,
                                  int radius);

// Multiplies the alpha of every pixel of the ARGB buffer by factor / 255 (rounded down), keeping the
// unpremultiplied colour, exactly as reading and writing each pixel as a Colour would. The factor image
// must have the buffer's size.
void applyGlowFeatherMask (juce::Image& buffer, const juce::Image& featherMask);

// PixelARGB::unpremultiply for every alpha (rows of 256) and channel value, without its divisions.
const juce::uint8* getGlowUnpremultiplyTable() noexcept;

// The same step for one pixel whose factor is neither 0 nor 255: the round trip through an
// unpremultiplied Colour, as reading and writing the pixel would do.
inline juce::PixelARGB featherGlowPixel (juce::PixelARGB pixel, juce::uint8 factor,
                                         const juce::uint8* unpremultiplyTable) noexcept
{
    const auto alpha = pixel.getAlpha();
    const auto* unpremultiplied = unpremultiplyTable + (size_t) alpha * 256;
    juce::PixelARGB result;
    result.setARGB ((juce::uint8) ((alpha * (juce::uint32) factor) / 255), unpremultiplied[pixel.getRed()],
                    unpremultiplied[pixel.getGreen()], unpremultiplied[pixel.getBlue()]);
    result.premultiply();
    return result;
}

// The factor image resampled to another size: each pixel interpolated linearly between the four factors
// nearest to its centre, as resampling the masked glow would blend them. Wholly cut and wholly kept parts
// stay 0 and 255.
juce::Image scaleGlowFeatherMask (const juce::Image& featherMask, int width, int height);

// Rectangles covering every pixel whose factor is not 0, each spanning the columns used by any row of a band
// of bandHeight rows, grown by margin pixels on every side and clipped to the image.
juce::RectangleList<int> getGlowFeatherMaskShownArea (const juce::Image& featherMask, int bandHeight,
                                                      int margin);

// Up to maxRectangles of the largest rectangles where the factor image is 0, none overlapping.
juce::RectangleList<int> getGlowFeatherMaskCutRectangles (const juce::Image& featherMask, int maxRectangles);
