#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The three host-visible parameters. IDs are stored in hosts' sessions and in the state block,
// so they never change. TORVALEAudioProcessor::createParameterLayout() (Parameters.cpp) builds them.
namespace ParameterIDs
{
inline constexpr const char* threshold = "threshold";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
} // namespace ParameterIDs

struct ParameterSpec
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    const char* unit; // appended to the value text
};

namespace ParameterSpecs
{
inline constexpr float step = 0.1f;
inline constexpr ParameterSpec threshold{ParameterIDs::threshold, "Threshold", -80.0f, -10.0f, -68.0f, " dB"};
inline constexpr ParameterSpec attack{ParameterIDs::attack, "Attack", 0.1f, 50.0f, 26.0f, " ms"};
inline constexpr ParameterSpec release{ParameterIDs::release, "Release", 5.0f, 500.0f, 200.0f, " ms"};
inline constexpr ParameterSpec all[] = {threshold, attack, release}; // host order
} // namespace ParameterSpecs

// The value text hosts and the window show: one decimal, then the unit.
juce::String formatParameterValue (float value, const char* unit);
