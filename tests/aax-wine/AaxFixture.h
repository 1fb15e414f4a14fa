#pragma once

#include "AaxHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Each test loads the module, starts it and registers the plug-in, as an AAX host does before it
// makes anything; afterwards the module must hold no object of its own and no host object, and it
// is shut down and unloaded.
class AaxWine : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<aaxhost::Module> module;
    std::unique_ptr<aaxhost::Host> host;
    aaxhost::Description description;
};

inline constexpr size_t monoComponent = 0, stereoComponent = 1;
inline constexpr AAX_CTypeID controlsChunk = aaxhost::typeId ("elck"),
                             processorChunk = aaxhost::typeId ("juce");

// The processor's state block as this program's own copy of the processor writes it.
std::vector<uint8_t> stateBlock (float thresholdDb, float attackMs, float releaseMs);
// The same, after the given normalised values were set on the three parameters.
std::vector<uint8_t> stateBlockFromNormalised (double threshold, double attack, double release);
