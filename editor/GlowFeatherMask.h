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

// Up to maxRectangles of the largest rectangles where the factor image is 0, none overlapping.
juce::RectangleList<int> getGlowFeatherMaskCutRectangles (const juce::Image& featherMask, int maxRectangles);
