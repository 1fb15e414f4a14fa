#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <string>

namespace juce
{
class AudioPluginFormat;
class AudioPluginInstance;
class File;
class MemoryBlock;
class PluginDescription;
} // namespace juce

// The processor's state block as the in-process processor writes it, for the given plain values.
std::vector<char> processorStateBlock (float thresholdDb, float attackMs, float releaseMs);

// Damaged copies of a state block: one byte changed, the stored length zeroed; and noise.
std::vector<char> withByte (std::vector<char> block, size_t offset, char value);
std::vector<char> withStoredLengthZero (std::vector<char> block);
std::vector<char> randomBlock (size_t size, int seed);

// A saved VST3 state taken apart along the framework's private-data trailer: the processor's
// block, a 64-bit zero, the private data, its 64-bit size, then "JUCEPrivateData".
struct Vst3StateParts
{
    std::vector<char> processorBlock;
    std::vector<char> privateData;
};

// Empty when the bytes do not end in a well-formed trailer.
std::optional<Vst3StateParts> splitVst3State (const std::vector<char>& state);

// The reverse: a processor block followed by a trailer holding the private data.
std::vector<char> joinVst3State (const std::vector<char>& processorBlock,
                                 const std::vector<char>& privateData);

// The private data the framework writes: a value tree recording the host bypass.
std::vector<char> privateDataWithBypass (bool bypassed);

// What a VST3 host does with a preset file (.vstpreset) the user picks: the SDK's reader hands its
// component state to the instance. False when the instance is no VST3 plug-in or refuses the file.
bool loadVst3PresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file);

// Each factory preset's file in `folder` loaded into a fresh instance of the plug-in `type`
// describes: "" when every one loads and gives its three values, else what went wrong.
std::string factoryPresetProblems (juce::AudioPluginFormat& format, const juce::PluginDescription& type,
                                   const juce::File& folder);
