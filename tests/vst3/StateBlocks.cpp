/*
 * Builds, splits and alters plug-in state blocks and loads presets into hosted instances, so tests
 * can feed a plug-in both well-formed and damaged state. The wrapped layout is the processor's
 * block, eight zero bytes, the private data, its size in eight bytes and a closing marker.
 * joinVst3State writes that layout and splitVst3State reads it from the end backwards, because
 * only the tail has a known position.
 */
#include "StateBlocks.h"

#include "ExpectedPresets.h"

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Serves both as the closing bytes of a wrapped state and as the type name of the private
// ValueTree.
constexpr char trailerMarker[] = "JUCEPrivateData";
// Leaves out the terminating zero, which is not stored: 15 bytes.
constexpr size_t markerLength = sizeof (trailerMarker) - 1;

// Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 and six zeros.
void appendInt64 (std::vector<char>& bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

std::uint64_t readInt64 (const char* bytes)
{
    std::uint64_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one. The unsigned
    // cast stops a byte of 0x80 or more from being sign-extended over the bits already read.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | (unsigned char) bytes[i];
    return value;
}
} // namespace

std::vector<char> processorStateBlock (float thresholdDb, float attackMs, float releaseMs)
{
    TORVALEAudioProcessor processor;
    const std::pair<const char*, float> values[] = {{ParameterIDs::threshold, thresholdDb},
                                                    {ParameterIDs::attack, attackMs},
                                                    {ParameterIDs::release, releaseMs}};

    // Parameters take normalised values from 0 to 1, so the plain dB and ms figures are converted
    // through each parameter's own range.
    for (const auto& [id, plain] : values)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* begin = static_cast<const char*> (block.getData());
    return {begin, begin + block.getSize()};
}

std::optional<Vst3StateParts> splitVst3State (const std::vector<char>& state)
{
    // The smallest valid state is 31 bytes, with both parts empty. This also keeps the
    // subtractions below from wrapping around.
    if (state.size() < 8 + 8 + markerLength)
        return std::nullopt;

    const auto markerStart = state.size() - markerLength;
    if (std::memcmp (state.data() + markerStart, trailerMarker, markerLength) != 0)
        return std::nullopt;

    const auto privateSize = readInt64 (state.data() + markerStart - 8);
    // The size comes from the data itself, so it is bounded before use: 16 bytes are taken by the
    // zero field and the size field, and a larger value would wrap privateStart or zeroStart.
    if (privateSize > markerStart - 16)
        return std::nullopt;

    // With a 100-byte processor block and 20 private bytes the state is 151 long: the marker
    // starts at 136, the size at 128, the private data at 108 and the zeros at 100.
    const auto privateStart = markerStart - 8 - (size_t) privateSize;
    const auto zeroStart = privateStart - 8;
    if (readInt64 (state.data() + zeroStart) != 0)
        return std::nullopt;

    Vst3StateParts parts;
    parts.processorBlock.assign (state.begin(), state.begin() + (std::ptrdiff_t) zeroStart);
    parts.privateData.assign (state.begin() + (std::ptrdiff_t) privateStart,
                              state.begin() + (std::ptrdiff_t) (privateStart + privateSize));
    return parts;
}

std::vector<char> joinVst3State (const std::vector<char>& processorBlock,
                                 const std::vector<char>& privateData)
{
    auto bytes = processorBlock;
    appendInt64 (bytes, 0);
    bytes.insert (bytes.end(), privateData.begin(), privateData.end());
    appendInt64 (bytes, privateData.size());
    bytes.insert (bytes.end(), trailerMarker, trailerMarker + markerLength);
    return bytes;
}

std::vector<char> privateDataWithBypass (bool bypassed)
{
    juce::ValueTree tree (trailerMarker);
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The pointer belongs to the stream, so the bytes are copied out before it goes out of scope.
    const auto* begin = static_cast<const char*> (out.getData());
    return {begin, begin + out.getDataSize()};
}

std::vector<char> withByte (std::vector<char> block, size_t offset, char value)
{
    // at() throws for an offset outside the block, so a wrong offset fails the test instead of
    // writing elsewhere.
    block.at (offset) = value;
    return block;
}

std::vector<char> withStoredLengthZero (std::vector<char> block)
{
    // Clears bytes 4 to 7 and leaves the size alone; the block must have at least 8 bytes.
    std::fill (block.begin() + 4, block.begin() + 8, 0);
    return block;
}

std::vector<char> randomBlock (size_t size, int seed)
{
    std::vector<char> bytes (size);
    // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    juce::Random random (seed);
    for (auto& b : bytes)
        b = (char) random.nextInt (256);
    return bytes;
}

bool loadVst3PresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& data)
            : preset (data)
        {
        }
        // Called only if the instance offers a VST3 client; otherwise loaded stays false and the
        // preset counts as refused.
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }
        const juce::MemoryBlock& preset;
        bool loaded = false;
    } visitor (file);
    instance.getExtensions (visitor);
    return visitor.loaded;
}

std::string factoryPresetProblems (juce::AudioPluginFormat& format, const juce::PluginDescription& type,
                                   const juce::File& folder)
{
    // Collects problems across all presets instead of stopping at the first; an empty result means
    // each one loaded with the expected texts.
    juce::String problems;
    for (const auto& preset : expected::presets)
    {
        const auto name = juce::String (preset.name) + ".vstpreset";
        juce::String error;
        // A new instance per preset, so values left by one cannot hide a failure in the next.
        auto instance = format.createInstanceFromDescription (type, 48000.0, 256, error);
        juce::MemoryBlock file;
        if (instance == nullptr)
            problems << name << ": no instance (" << error << ")\n";
        else if (!folder.getChildFile (name).loadFileAsData (file))
            problems << name << ": not in " << folder.getFullPathName() << "\n";
        else if (!loadVst3PresetFile (*instance, file))
            problems << name << ": refused\n";
        else
            for (int i = 0; i < 3; ++i)
                if (const auto text = instance->getParameters()[i]->getCurrentValueAsText();
                    text != preset.texts[i])
                    problems << name << ": " << text << " instead of " << preset.texts[i] << "\n";
    }
    return problems.toStdString();
}
