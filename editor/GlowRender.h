#pragma once

#include "GlowConfig.h"

// Draws the uncut glow into the ARGB buffer, replacing its contents: the centred pulse glow at
// intensity pulse and the ambient glow at intensity ambient, centred at (centreX, centreY) as
// fractions of the buffer's size. A part at intensity 0.001 or less is left out.
void renderGlowImage (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                      float centreX, float centreY);
