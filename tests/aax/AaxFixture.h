#pragma once

#include "AaxTestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Each test loads the module afresh, starts it with a tracing host and registers the plug-in, as an
// AAX host does before it creates anything; it shuts down and unloads it afterwards.
class AaxHostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const aaxhost::ModuleApi& api() const { return module->api(); }
    TvAaxProcedure effectParametersProcedure() const;
    TvAaxProcedure guiProcedure() const;

    std::unique_ptr<aaxhost::LoadedModule> module;
    aaxhost::TraceLog trace;
    TvAaxHost host{};
    aaxhost::RecordingCollection description;
    TvAaxCollection collection{};
};

// The same plug-in created in this process through its own copy of the shared code, to compare the
// module's audio and state against.
class InProcessPlugin
{
public:
    InProcessPlugin();

    juce::AudioProcessor& processor() { return *plugin; }
    void setNormalised (const char* id, float value);
    void prepare (double sampleRate, int blockSize, int channels);
    void process (std::vector<std::vector<float>>& channels, int blockSize);
    std::vector<uint8_t> state();

private:
    std::unique_ptr<juce::AudioProcessor> plugin;
};
