#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How the window turns the hidden sliders' values into positions and angles, and mouse movement
// back into values. All arithmetic is single precision, as the drawing and the drag steps rely on
// the exact rounding of each intermediate result.
namespace ControlGeometry
{
// Pointer angle in radians: 1 degree at the minimum, 261 degrees at the maximum.
inline constexpr float pointerTravel = 4.537856f;
inline constexpr float pointerStart = 0.017453292f;

// A knob moves by this fraction of its range per pixel of vertical drag.
inline constexpr float knobDragPerPixel = 0.005f;

// A threshold press further than this from the handle centre makes the handle jump to the pointer.
inline constexpr float handleJumpDistance = 20.0f;

// Start-up sweep: the controls rise by these amounts over sweepTicks timer ticks. The attack figure is
// the float just above 7.5 (bit pattern 0x40F00001), not 7.5 itself.
inline constexpr int sweepTicks = 15;
inline constexpr float sweepRiseThreshold = 10.5f;
inline constexpr float sweepRiseAttack = 0x1.e00002p+2f;
inline constexpr float sweepRiseRelease = 75.0f;

// The logo's link area, inclusive on all four sides, in integer window pixels.
bool isInLogoArea (juce::Point<int> position) noexcept;

// (value - minimum) / (maximum - minimum) of the slider's value taken as a float.
float normalisedValue (const juce::Slider&) noexcept;

// Handle centre y for a normalised threshold: trackBottom at 0, trackTop at 1.
float handleCentreY (float normalised, float trackTop, float trackBottom) noexcept;

// Knob pointer rotation, clockwise on screen, for a normalised value.
float pointerAngle (float normalised) noexcept;

// The slider's value with one decimal and its unit, e.g. "26.0 ms".
juce::String valueText (const juce::Slider&, const char* unit);

// Threshold value that puts the handle centre at y, clamped to the track.
float thresholdForHandleY (const juce::Slider&, float y, float trackTop, float trackBottom) noexcept;

// Knob value after a vertical drag step from lastY to y; moving up raises it.
float knobValueAfterDrag (const juce::Slider&, float lastY, float y) noexcept;

// Value of a swept control after the given tick: a quadratic ease-out from target - rise to target.
float sweepValue (float target, float rise, int tick) noexcept;
} // namespace ControlGeometry
