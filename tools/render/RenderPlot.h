#pragma once

#include "GateAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace renderplot
{
inline constexpr int width = 1200;
inline constexpr int height = 600;
inline constexpr int marginLeft = 84;
inline constexpr int marginRight = 24;
inline constexpr int columns = width - marginLeft - marginRight; // one per pixel of the lanes

// Input and output waveforms on a mirrored dB scale (so the noise floor shows next to full-scale
// hits) and the measured gain reduction below them; closed stretches are shaded in every lane.
juce::Image draw (const GateAnalysis& analysis, const juce::String& title, const juce::String& subtitle);
} // namespace renderplot
