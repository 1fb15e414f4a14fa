#pragma once

#include <string>
#include <vector>

namespace juce
{
class AudioPluginInstance;
}

// Audio per channel.
using Channels = std::vector<std::vector<float>>;

// Bursts, silences and tones on each channel (different per channel), about 1.2 s long, made so
// that a gate at -40 dB opens, holds and closes several times.
Channels gateWorkout (int numChannels, double sampleRate);

// The same processor built into the test, given the state block, run in blocks of the given sizes
// (repeated as needed) exactly as the plug-in wrappers drive it.
Channels runInProcess (const std::vector<char>& state, const Channels& input, double sampleRate,
                       const std::vector<int>& blockSizes);

// Audio through a hosted instance block by block, as a host's audio callback drives it.
Channels runHosted (juce::AudioPluginInstance& instance, const Channels& input, int blockSize);

// "" when both are identical sample for sample, else where and how they first differ.
std::string firstDifference (const Channels& actual, const Channels& wanted);
