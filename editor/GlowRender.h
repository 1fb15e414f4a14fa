#pragma once

#include "GlowConfig.h"
#include "GlowGradientRaster.h"

// The two radial gradients of the glow over a w x h buffer: the pulse glow centred at intensity
// pulse, and the ambient glow at intensity ambient centred at (centreX, centreY), fractions of the size.
juce::ColourGradient makeGlowPulseGradient (const GlowConfig&, float pulse, float w, float h);
juce::ColourGradient makeGlowAmbientGradient (const GlowConfig&, float ambient, float w, float h,
                                              float centreX, float centreY);

// Draws the uncut glow into the ARGB buffer through Graphics, replacing its contents. A part at
// intensity 0.001 or less is left out.
void renderGlowImage (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                      float centreX, float centreY);

// The same picture as renderGlowImage, byte for byte, from gradient indices kept between frames.
// Pixels whose factor in the optional single-channel image of the buffer's size is 0 are left
// transparent without being computed: masking would clear them anyway.
class GlowRenderer
{
public:
    void render (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient, float centreX,
                 float centreY, const juce::Image& factors);

private:
    GlowGradientIndexMap pulseIndices, ambientIndices;
    juce::HeapBlock<juce::PixelARGB> pulseColours, ambientColours;
};
