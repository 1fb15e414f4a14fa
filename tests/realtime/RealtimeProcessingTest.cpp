#include "ProcessingScenarios.h"

#include <gtest/gtest.h>

namespace
{
// The real-time context is the dynamic extent of a non-blocking function: everything processBlock
// does, down to the framework and the C library, is checked while this frame is live.
void processInRealtimeContext (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                               juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    processor.processBlock (buffer, midi);
}

int* volatile allocationSink = nullptr;

void allocateInRealtimeContext() [[clang::nonblocking]]
{
    allocationSink = new int[64];
}

class RealtimeProcessing : public ::testing::TestWithParam<processingscenarios::Scenario>
{
};
} // namespace

TEST (RealtimeSanitizer, ReportsAnAllocationInTheRealtimeContext)
{
    // Without this, a clean run below could also mean the sanitizer is not watching.
    EXPECT_DEATH (allocateInRealtimeContext(), "RealtimeSanitizer");
}

TEST_P (RealtimeProcessing, MakesNoUnsafeCall)
{
    const auto outcome = processingscenarios::run (GetParam(), processInRealtimeContext);
    EXPECT_GT (outcome.calls, 0);
    EXPECT_TRUE (outcome.outputFinite);
}

INSTANTIATE_TEST_SUITE_P (Scenarios, RealtimeProcessing, ::testing::ValuesIn (processingscenarios::all()),
                          [] (const auto& scenario) { return scenario.param.name(); });
