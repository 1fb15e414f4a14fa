/*
 * Converts between slider values and screen positions or angles, without changing the sliders.
 * Drawing goes from value through normalisedValue() to a handle position or pointer angle;
 * dragging goes back from mouse y to a value, which the caller has to apply.
 */
#include "ControlGeometry.h"

#include "Parameters.h"

namespace ControlGeometry
{
bool isInLogoArea (juce::Point<int> p) noexcept
{
    return p.x >= 180 && p.x <= 219 && p.y >= 31 && p.y <= 95;
}

float normalisedValue (const juce::Slider& slider) noexcept
{
    const auto minimum = (float) slider.getMinimum();
    const auto maximum = (float) slider.getMaximum();
    return ((float) slider.getValue() - minimum) / (maximum - minimum);
}

float handleCentreY (float normalised, float trackTop, float trackBottom) noexcept
{
    // Screen y grows downwards, hence the subtraction: on a track from 100 to 300, 0.25 gives 250.
    return trackBottom - normalised * (trackBottom - trackTop);
}

float pointerAngle (float normalised) noexcept
{
    return normalised * pointerTravel + pointerStart;
}

juce::String valueText (const juce::Slider& slider, const char* unit)
{
    return formatParameterValue ((float) slider.getValue(), unit);
}

float thresholdForHandleY (const juce::Slider& slider, float y, float trackTop, float trackBottom) noexcept
{
    const auto minimum = (float) slider.getMinimum();
    const auto maximum = (float) slider.getMaximum();
    const auto clampedY = juce::jlimit (trackTop, trackBottom, y);
    // Inverts handleCentreY(): y 250 on a track from 100 to 300 gives 0.25, so -45 in a range of
    // -60 to 0.
    return minimum + (1.0f - (clampedY - trackTop) / (trackBottom - trackTop)) * (maximum - minimum);
}

float knobValueAfterDrag (const juce::Slider& slider, float lastY, float y) noexcept
{
    const auto range = (float) slider.getMaximum() - (float) slider.getMinimum();
    // Not clamped here; 20 px upwards adds a tenth of the range.
    return range * (lastY - y) * knobDragPerPixel + (float) slider.getValue();
}

float sweepValue (float target, float rise, int tick) noexcept
{
    const auto t = (float) tick / (float) sweepTicks;
    const auto eased = 1.0f - (1.0f - t) * (1.0f - t);
    // Tick 0 gives target - rise and tick 15 gives target; at tick 5 eased is already 5/9.
    return (target - rise) + eased * rise;
}
} // namespace ControlGeometry
