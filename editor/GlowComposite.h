#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's opaque picture with the premultiplied glow blended over it, pixel for pixel what drawing
// the picture and then the glow leaves on screen, into out over the given pixel rectangles only. out and
// backdrop are RGB of one size, rectangles are clipped to it; glow is ARGB, of that size or smaller by a
// whole factor, each of its pixels then covering a square of the picture's (as magnifyGlow would make it).
void composeGlowOverBackdrop (juce::Image& out, const juce::Image& backdrop, const juce::Image& glow,
                              const juce::RectangleList<int>& pixels);

// The same through a chosen instruction set, for the tests; every one gives the same bytes. The plain one
// runs anywhere, the others where the processor has them, and the function above picks the widest.
enum class GlowCompositePath
{
    plain,
    ssse3,
    avx2
};
bool isGlowCompositePathAvailable (GlowCompositePath) noexcept;
void composeGlowOverBackdrop (juce::Image& out, const juce::Image& backdrop, const juce::Image& glow,
                              const juce::RectangleList<int>& pixels, GlowCompositePath);

// The logical glow magnified by a whole factor into the physical buffer over the given physical pixel
// rectangles (each factor times a logical one): every logical pixel covers its factor x factor pixels.
void magnifyGlow (const juce::Image& logical, juce::Image& physical, int factor,
                  const juce::RectangleList<int>& pixels);
