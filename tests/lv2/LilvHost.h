#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// The module run through Debian's lilv library the way lilv's lv2apply runs a plug-in over a file:
// discovered on an LV2_PATH, instantiated at the file's rate, one buffer per port, the file's channels
// spread over the audio inputs (a mono file feeds every input). What lv2apply lacks for this module
// is added: the three features its wrapper requires (URID map, options, bounded block length) and
// the parameters, sent as patch:Set messages on the control port before the first block.
namespace lilvhost
{
struct Settings
{
    std::map<std::string, float> parameters; // plain values by parameter ID
    int blockSize = 512;
};

// The output, one channel per audio output port, or an explanation of what failed.
struct Result
{
    std::optional<juce::AudioBuffer<float>> audio;
    std::string error;
};

Result apply (const std::string& lv2Path, const std::string& pluginUri, const juce::AudioBuffer<float>& input,
              double sampleRate, const Settings& settings);
} // namespace lilvhost
