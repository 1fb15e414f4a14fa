#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// What the window's fixed geometry needs the pictures to show, each checked on a decoded image so the
// same check can be run on a deliberately moved copy.
namespace artworkfacts
{
// The background is stretched from 826 pixels to the 400-pixel window.
inline constexpr float backgroundScale = 826.0f / 400.0f;

// Fully opaque, with the warm brown backdrop at its edges.
testing::AssertionResult backgroundIsOpaqueBrownAtTheEdges (const juce::Image& background);

// Each knob well is a dark disc centred on its pointer's pivot and wide enough for the pointer.
testing::AssertionResult knobWellsSitUnderThePointerPivots (const juce::Image& background);

// The threshold groove is where the slot should be and the bead, as drawn, stays inside it along the
// whole track.
testing::AssertionResult thresholdGrooveRunsUnderTheBead (const juce::Image& background);

// The meter groove is centred on the meter's dots, spans them, and has a socket behind each dot.
testing::AssertionResult meterGrooveHoldsTheDots (const juce::Image& background);

// The logo lies inside the area that opens the link.
testing::AssertionResult logoFillsTheLinkArea (const juce::Image& background);

// Opaque silhouette reaching every edge, four equal transparent corners of the panel's rounding.
testing::AssertionResult glowMaskIsThePanelSilhouette (const juce::Image& mask);

// One straight line at 135 degrees from 23 to 52 pixels out from the image centre, nothing else.
testing::AssertionResult pointerIsALineAtTheMinimumAngle (const juce::Image& pointer);

// A translucent bead about 49 pixels across centred near (35, 29), transparent corners.
testing::AssertionResult handleBeadIsCentredAndTranslucent (const juce::Image& handle);
} // namespace artworkfacts
