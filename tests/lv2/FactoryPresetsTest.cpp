// The factory presets in the built bundle as LV2 hosts meet them: listed by lilv's lv2info beside the
// framework's preset, and each one picked from the preset list of the framework's LV2 hosting, which
// restores it through lilv into the module.

#include "ExpectedPresets.h"
#include "JuceHostedBundle.h"
#include "Lv2Bundle.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const char* const parameterNames[] = {"Threshold", "Attack", "Release"};
const float minimum[] = {-80.0f, 0.1f, 5.0f}, maximum[] = {-10.0f, 50.0f, 500.0f};

// LV2 lists parameters as an unordered set, so hosts order them as they like: found by name.
const juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const char* name)
{
    for (const auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// lv2info's "Presets:" section: one label per line, up to the next blank line.
juce::StringArray presetsListed (const juce::String& info)
{
    juce::StringArray labels;
    bool inSection = false;
    for (const auto& line : juce::StringArray::fromLines (info))
    {
        if (line.trim() == "Presets:")
            inSection = true;
        else if (inSection && line.trim().isEmpty())
            break;
        else if (inSection)
            labels.add (line.trim());
    }
    labels.sort (false);
    return labels;
}

TEST (Lv2FactoryPresets, Lv2infoListsEachBesideTheFrameworksPresetUnderItsUri)
{
    const lv2bundle::ScopedLv2Path path (lv2bundle::searchFolder());
    juce::ChildProcess lv2info;
    ASSERT_TRUE (
        lv2info.start (juce::StringArray{"lv2info", lv2bundle::uri}, juce::ChildProcess::wantStdOut));
    const auto info = lv2info.readAllProcessOutput();
    lv2info.waitForProcessToFinish (60000);
    ASSERT_EQ (lv2info.getExitCode(), 0u) << info;

    juce::StringArray wanted{"Default"};
    for (const auto& preset : expected::presets)
        wanted.add (preset.name);
    wanted.sort (false);
    EXPECT_EQ (presetsListed (info), wanted) << info;

    // Hosts store a preset's URI in their sessions; the manifest, which they search, names each one.
    const auto manifest =
        juce::File (lv2bundle::bundlePath()).getChildFile ("manifest.ttl").loadFileAsString();
    for (const auto& preset : expected::presets)
        EXPECT_TRUE (
            manifest.contains ("<" + juce::String (lv2bundle::uri) + "/presets/" + preset.lv2Slug + ">"))
            << preset.lv2Slug;
}

class JuceHostedLv2Presets : public JuceHostedBundle
{
};
} // namespace

TEST_F (JuceHostedLv2Presets, EachPickedFromTheHostsPresetListRestoresItsSettingsAndSound)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    const auto input = gateWorkout (2, sampleRate);

    for (const auto& preset : expected::presets)
    {
        SCOPED_TRACE (preset.name);
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);

        int program = -1;
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == preset.name)
                program = i;
        ASSERT_GE (program, 0) << "not in the host's preset list";
        instance->setCurrentProgram (program);
        // The restored values reach the host as messages with the next block.
        runHosted (*instance, Channels (2, std::vector<float> (64, 0.0f)), 64);

        const float plain[] = {preset.thresholdDb, preset.attackMs, preset.releaseMs};
        for (size_t i = 0; i < 3; ++i)
        {
            const auto* parameter = parameterNamed (*instance, parameterNames[i]);
            ASSERT_NE (parameter, nullptr) << parameterNames[i];
            EXPECT_NEAR (parameter->getValue(), (plain[i] - minimum[i]) / (maximum[i] - minimum[i]), 1e-6)
                << parameterNames[i];
        }

        // From a fresh start of the gate, as the reference has.
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        const auto wanted =
            runInProcess (processorStateBlock (plain[0], plain[1], plain[2]), input, sampleRate, {blockSize});
        EXPECT_EQ (firstDifference (runHosted (*instance, input, blockSize), wanted), "");
    }
}
