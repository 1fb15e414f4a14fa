/*
 * Checks that processBlock makes no heap allocation, and that the counter would notice one. The
 * scenario runner calls a wrapper for each block, and the wrapper holds the Scope, so what the
 * runner allocates around the calls is not counted. One wrapper only processes, while the others
 * add a deliberate allocation whose total is compared with the number of calls. The total is
 * process-wide and accumulates, so each measurement starts with a reset.
 */
#include "AllocationCounter.h"
#include "ProcessingScenarios.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using processingscenarios::Scenario;

namespace processingscenarios
{
// Test output names the scenario instead of dumping its bytes.
void PrintTo (const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name();
}
} // namespace processingscenarios

namespace
{
void countedProcessBlock (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                          juce::MidiBuffer& midi)
{
    allocationcounter::Scope scope;
    processor.processBlock (buffer, midi);
}

// Stored where the optimiser cannot see them go unused, so the allocations really happen.
void* volatile sink = nullptr;
// Reading the function through a volatile pointer hides from the compiler that it is malloc, so
// the malloc and free pair cannot be optimised away.
void* (*volatile mallocFunction) (size_t) = std::malloc;

void processBlockThenNew (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                          juce::MidiBuffer& midi)
{
    allocationcounter::Scope scope;
    processor.processBlock (buffer, midi);
    sink = new float[16];
    // Freeing inside the scope adds nothing, so each call still counts exactly one allocation.
    delete[] static_cast<float*> (sink);
}

void processBlockThenMalloc (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                             juce::MidiBuffer& midi)
{
    allocationcounter::Scope scope;
    processor.processBlock (buffer, midi);
    sink = mallocFunction (64);
    std::free (sink);
}

void processBlockThenString (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                             juce::MidiBuffer& midi)
{
    allocationcounter::Scope scope;
    processor.processBlock (buffer, midi);
    const juce::String text (processor.getGate().levelDb, 3);
    // The string is destroyed on return, so the stored address is stale afterwards and must not be
    // read.
    sink = (void*) text.toRawUTF8();
}

const Scenario shortScenario{2, 48000.0, 4096, "session"};
} // namespace

class ProcessBlockAllocations : public testing::TestWithParam<Scenario>
{
};

TEST_P (ProcessBlockAllocations, None)
{
    allocationcounter::reset();
    const auto outcome = processingscenarios::run (GetParam(), countedProcessBlock);
    // Guards against an empty run, which would pass the zero count without having processed
    // anything.
    EXPECT_GT (outcome.calls, 2);
    EXPECT_TRUE (outcome.outputFinite);
    // The count covers all blocks of the scenario, so a single allocation in any one of them fails
    // the test.
    EXPECT_EQ (allocationcounter::count(), 0);
}

INSTANTIATE_TEST_SUITE_P (EveryLayoutAndBlockSize, ProcessBlockAllocations,
                          testing::ValuesIn (processingscenarios::all()),
                          [] (const testing::TestParamInfo<Scenario>& p) { return p.param.name(); });

// The counter itself: the same runs through wrappers that do allocate must be counted, once per
// call, whichever way the memory is asked for; allocations outside a scope or on another thread
// are not.
TEST (AllocationCounter, CountsEveryAllocationInsideTheScope)
{
    using Wrapper = processingscenarios::ProcessBlockCall;
    for (const Wrapper wrapper : {processBlockThenNew, processBlockThenMalloc})
    {
        allocationcounter::reset();
        const auto outcome = processingscenarios::run (shortScenario, wrapper);
        // Exact equality also shows that operator new[] is not counted a second time through
        // malloc.
        EXPECT_EQ (allocationcounter::count(), outcome.calls);
    }

    allocationcounter::reset();
    const auto outcome = processingscenarios::run (shortScenario, processBlockThenString);
    // Building the text may take more than one allocation, so only a lower bound holds here.
    EXPECT_GE (allocationcounter::count(), outcome.calls);
}

TEST (AllocationCounter, IgnoresAllocationsOutsideTheScopeAndOnOtherThreads)
{
    // Handshake between the threads: 0 makes the other thread wait, 1 says the scope is open, 2
    // says its allocations are done.
    std::atomic<int> step{0};
    std::thread other (
        [&]
        {
            while (step.load() != 1)
                std::this_thread::yield();
            sink = mallocFunction (32);
            std::free (sink);
            sink = new float[16];
            delete[] static_cast<float*> (sink);
            step = 2;
        });

    allocationcounter::reset();
    // Same thread but no Scope alive, so this must stay uncounted.
    sink = new float[16];
    delete[] static_cast<float*> (sink);
    {
        allocationcounter::Scope scope;
        step = 1;
        // Keeps this thread armed until the other has allocated; a flag shared by all threads
        // would count those allocations and fail the test.
        while (step.load() != 2)
            std::this_thread::yield();
    }
    other.join();
    EXPECT_EQ (allocationcounter::count(), 0);
}
