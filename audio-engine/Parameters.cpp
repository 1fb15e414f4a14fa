/*
 * Turns the parameter table into the layout the plug-in registers with its host, and gives values
 * the text that hosts show.
 */
#include "Parameters.h"

#include "PluginProcessor.h"

juce::String formatParameterValue (float value, const char* unit)
{
    return juce::String (value, 1) + unit;
}

juce::AudioProcessorValueTreeState::ParameterLayout TORVALEAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterSpecs::all)
    {
        // The lambda copies this pointer and outlives the loop, which works because it refers to a
        // string literal.
        const char* unit = spec.unit;
        // The label stays empty because the text function already appends the unit, as in "-68.0
        // dB".
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel ({})
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withStringFromValueFunction ([unit] (float value, int)
                                                            { return formatParameterValue (value, unit); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{spec.id, 0}, spec.name,
            juce::NormalisableRange<float> (spec.minimum, spec.maximum, ParameterSpecs::step, 1.0f),
            spec.defaultValue, attributes));
    }

    return layout;
}
