#include "Parameters.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// The plain linear range, except that a normalised value that is not a number lands on the
// default. Left to the framework it would stay in the parameter and in every state saved from
// then on, and such a state is refused whole on restore, losing the other settings with it.
// Infinities need nothing: the framework clamps them to the ends before this is reached.
juce::NormalisableRange<float> rangeFor (const ParameterSpec& spec)
{
    const float fallback = spec.defaultValue;
    juce::NormalisableRange<float> range (
        spec.minimum, spec.maximum,
        [fallback] (float start, float end, float proportion)
        { return std::isnan (proportion) ? fallback : start + (end - start) * proportion; },
        [] (float start, float end, float value) { return (value - start) / (end - start); });
    range.interval = ParameterSpecs::step;
    return range;
}
} // namespace

juce::String formatParameterValue (float value, const char* unit)
{
    return juce::String (value, 1) + unit;
}

juce::AudioProcessorValueTreeState::ParameterLayout TORVALEAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterSpecs::all)
    {
        const char* unit = spec.unit;
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel ({})
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withStringFromValueFunction ([unit] (float value, int)
                                                            { return formatParameterValue (value, unit); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{spec.id, 0}, spec.name, rangeFor (spec), spec.defaultValue, attributes));
    }

    return layout;
}
