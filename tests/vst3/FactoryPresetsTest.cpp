// The factory preset files as a VST3 host meets them in its preset folder: each one loaded through
// JUCE's VST3 hosting (which reads them with the SDK's preset code) into the built module.

#include "ExpectedIdentity.h"
#include "ExpectedPresets.h"
#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::File presetFolder()
{
    return juce::File (TORVALE_VST3_PRESETS);
}

// A missing file is recorded as a failure but does not stop the test, because gtest's fatal ASSERT
// macros cannot be used in a function that returns a value. The caller then gets an empty block,
// which chunksOf answers with no chunks.
juce::MemoryBlock presetFile (const expected::Preset& preset)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (
        presetFolder().getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (data))
        << preset.name;
    return data;
}

// Does no bounds check: the caller must know that the eight bytes from `at` lie inside the block.
juce::int64 readInt64 (const juce::MemoryBlock& data, size_t at)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (data.getData()) + at);
}

struct Chunk
{
    juce::String id;
    juce::MemoryBlock data;
};

// The chunks a preset file's list names, in list order; empty when the header or list is damaged.
std::vector<Chunk> chunksOf (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    // The size test must come first: it covers both the four-byte compare and the list offset read
    // from bytes 40 to 47.
    if (file.getSize() < 48 || std::memcmp (bytes, "VST3", 4) != 0)
        return {};
    const auto list = (size_t) readInt64 (file, 40);
    // The list's tag and its entry count take eight bytes, so both must fit before either is read.
    if (list + 8 > file.getSize() || std::memcmp (bytes + list, "List", 4) != 0)
        return {};
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + list + 4);
    std::vector<Chunk> chunks;
    // Entries are 20 bytes each: a four-byte id, then offset and size of eight bytes each. With a
    // count of 2 the second entry ends at list + 48. A count larger than the file has room for
    // ends the loop early, keeping the entries that fitted.
    for (size_t i = 0; i < count && list + 8 + 20 * (i + 1) <= file.getSize(); ++i)
    {
        const auto entry = list + 8 + 20 * i;
        const auto offset = (size_t) readInt64 (file, entry + 4),
                   size = (size_t) readInt64 (file, entry + 12);
        // Chunk data has to end where the list starts or before it: offset 48 with size 100 fits a
        // list at 148, not one at 147. One bad entry discards the chunks already collected too.
        if (offset + size > list)
            return {};
        // Both members copy their bytes, so a chunk stays valid after the file's block is gone.
        chunks.push_back ({juce::String (bytes + entry, 4), juce::MemoryBlock (bytes + offset, size)});
    }
    return chunks;
}

// gtest builds a new fixture for each test, so `types` starts empty and must hold exactly one
// description after SetUp. If that fails, the test body does not run, and createInstance can rely
// on index 0.
class Vst3FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (types, juce::String (rawhost::juceHostingPath()));
        ASSERT_EQ (types.size(), 1);
    }

    // Returns null after recording the host's error text, so callers assert on the result before
    // using it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace

TEST_F (Vst3FactoryPresets, TheFolderHoldsEachPresetAsAFileOfTheComponentNamedForIt)
{
    juce::StringArray wanted, found;
    for (const auto& preset : expected::presets)
        wanted.add (juce::String (preset.name) + ".vstpreset");
    // Folders are listed as well as files, so a stray entry of either kind fails the comparison.
    for (const auto& file : presetFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        found.add (file.getFileName());
    // Directory order is unspecified, so both lists are sorted, with case counting, before they
    // are compared.
    wanted.sort (false);
    found.sort (false);
    EXPECT_EQ (found, wanted);

    for (const auto& preset : expected::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = presetFile (preset);
        ASSERT_GE (file.getSize(), 48u);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + 4), 1u);
        // The 32 characters of the class ID fill bytes 8 to 39, right up to the list offset that
        // chunksOf reads at 40.
        EXPECT_EQ (juce::String (static_cast<const char*> (file.getData()) + 8, 32), expected::presetClassId);

        const auto chunks = chunksOf (file);
        // Fatal, because the lines below index both chunks.
        ASSERT_EQ (chunks.size(), 2u);
        EXPECT_EQ (chunks[0].id, "Comp");
        EXPECT_EQ (chunks[1].id, "Info");

        // The component state is the processor's block with an empty private-data trailer: the
        // trailer would otherwise carry the host's bypass.
        const auto* comp = static_cast<const char*> (chunks[0].data.getData());
        const auto parts = splitVst3State ({comp, comp + chunks[0].data.getSize()});
        ASSERT_TRUE (parts.has_value());
        EXPECT_TRUE (parts->privateData.empty());

        const auto info = juce::parseXML (chunks[1].data.toString());
        ASSERT_NE (info, nullptr);
        juce::StringPairArray attributes;
        for (auto* attribute : info->getChildWithTagNameIterator ("Attribute"))
            attributes.set (attribute->getStringAttribute ("id"), attribute->getStringAttribute ("value"));
        // A missing attribute reads as an empty string, so it fails here like a wrong one.
        EXPECT_EQ (attributes["Name"], preset.name);
        EXPECT_EQ (attributes["PlugInName"], expected::name);
        EXPECT_EQ (attributes["PlugInCategory"], expected::subCategories);
        EXPECT_EQ (attributes["MediaType"], "VstPreset");
    }
}

TEST_F (Vst3FactoryPresets, EachLoadsThroughJuceHostingWithItsSettingsAndSoundsAsTheProcessorSetAlike)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    const auto input = gateWorkout (2, sampleRate);

    for (const auto& preset : expected::presets)
    {
        SCOPED_TRACE (preset.name);
        // A new instance for each preset keeps settings and audio state from carrying over from
        // the one before.
        auto instance = createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        const auto programs = instance->getNumPrograms();
        const auto programName = instance->getProgramName (0);

        // From values other than the preset's, so that every setting must come from the file.
        for (int i = 0; i < 3; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (i == 0 ? 1.0f : 0.999f);

        ASSERT_TRUE (loadVst3PresetFile (*instance, presetFile (preset)));
        // For example, Kick Drum must bring the threshold from its maximum of -10 dB to "-30.0
        // dB".
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (instance->getParameters()[i]->getCurrentValueAsText(), preset.texts[i]);

        // Presets are files, not programs: the program list is what hosts and sessions know.
        EXPECT_EQ (instance->getNumPrograms(), programs);
        EXPECT_EQ (instance->getProgramName (0), programName);

        ASSERT_TRUE (instance->setBusesLayout (instance->getBusesLayout()));
        instance->prepareToPlay (sampleRate, blockSize);
        // The reference gets the same input, rate and block size, with its state built from the
        // plain preset values, so a difference points to what the file loaded.
        const auto wanted =
            runInProcess (processorStateBlock (preset.thresholdDb, preset.attackMs, preset.releaseMs), input,
                          sampleRate, {blockSize});
        EXPECT_EQ (firstDifference (runHosted (*instance, input, blockSize), wanted), "");
    }
}

TEST_F (Vst3FactoryPresets, LoadingOneLeavesTheHostsBypassAsItWas)
{
    auto instance = createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (loadVst3PresetFile (*instance, presetFile (expected::presets[1])));
    // Shows that the load took effect; without it, an unchanged bypass could just mean that
    // nothing was loaded.
    EXPECT_EQ (instance->getParameters()[0]->getCurrentValueAsText(), expected::presets[1].texts[0]);
    EXPECT_EQ (bypass->getValue(), 1.0f);
}
