// Hosts open and close plug-in modules many times in one session (scanning, loading a project,
// closing it). Each round must leave nothing behind: no thread, no mapping, no leak.

#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace rawhost;

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}
} // namespace

TEST (Vst3Lifecycle, LoadsInstantiatesProcessesDeletesAndUnloadsTenTimes)
{
    ASSERT_FALSE (isModuleResident()) << "something in this process already holds the module";

    constexpr double sampleRate = 48000.0;
    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    const auto input = gateWorkout (2, sampleRate);
    const Channels shortInput{std::vector<float> (input[0].begin(), input[0].begin() + 9600),
                              std::vector<float> (input[1].begin(), input[1].begin() + 9600)};
    const auto wanted = runInProcess (state, shortInput, sampleRate, {256});

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        {
            LoadedModule module;
            ASSERT_TRUE (module.isLoaded()) << module.error();
            auto factory = module.factory();
            ASSERT_TRUE (factory);
            {
                RawPlugin plugin (*factory);
                ASSERT_TRUE (plugin.isComplete());
                plugin.restoreState (state);
                EXPECT_EQ (firstDifference (plugin.run (shortInput, sampleRate, {256}), wanted), "");
            }
            factory.reset();
        }

        // dlclose only unmaps a module that keeps no thread, no thread-local destructor and no
        // unique symbol alive.
        EXPECT_FALSE (isModuleResident()) << "the module stayed mapped after it was closed";
    }
}

TEST (Vst3Lifecycle, OpeningTheModuleAndCreatingAnInstanceIsQuick)
{
    ASSERT_FALSE (isModuleResident()) << "measure a cold load in a fresh process";

    const auto start = Clock::now();
    LoadedModule module;
    ASSERT_TRUE (module.isLoaded()) << module.error();
    auto factory = module.factory();
    ASSERT_TRUE (factory);
    const double loadMs = millisecondsSince (start);

    auto plugin = std::make_unique<RawPlugin> (*factory);
    ASSERT_TRUE (plugin->isComplete());
    const double firstInstanceMs = millisecondsSince (start) - loadMs;

    const auto again = Clock::now();
    auto second = std::make_unique<RawPlugin> (*factory);
    ASSERT_TRUE (second->isComplete());
    const double nextInstanceMs = millisecondsSince (again);

    std::cout << "module load " << loadMs << " ms, first instance " << firstInstanceMs
              << " ms, next instance " << nextInstanceMs << " ms" << std::endl;
    ::testing::Test::RecordProperty ("load_ms", std::to_string (loadMs));
    ::testing::Test::RecordProperty ("first_instance_ms", std::to_string (firstInstanceMs));
    ::testing::Test::RecordProperty ("next_instance_ms", std::to_string (nextInstanceMs));

    // Hosts scan and open projects with many plug-ins; a second per load would be felt. The bound
    // leaves room for sanitizer builds.
    EXPECT_LT (loadMs + firstInstanceMs, 1000.0);
}
