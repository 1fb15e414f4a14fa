#pragma once

#include <juce_graphics/juce_graphics.h>

// Settings of the glow overlay. The defaults are the values the plug-in window uses.
struct GlowConfig
{
    float maskX = 37.0f; // left edge of the mask inside the overlay, truncated when used
    float maskY = 37.0f; // top edge of the mask inside the overlay, truncated when used
    juce::Colour outerTint{0xffffffff};
    juce::Colour innerTint{0xfffff5ee};
    float breathStep = 0.14f; // radians per tick
    float flashStep = 0.12f;  // radians per tick
    float riseRate = 0.05f;   // rising pulse, and the ambient level both ways
    float fallRate = 0.25f;   // falling pulse
    float ambientLevel = 0.2f;
    float ambientRadius = 0.25f; // fraction of the overlay's larger side
    float pulsePeak = 0.75f;
    float pulseFloor = 0.0f;
    int featherRadius = 8; // pixels of fading edge outside the mask's silhouette
    int frameRateHz = 30;
};
