// Audio through the algorithm callback, against the Windows VST3 module on the same input and
// settings, and the host's master bypass.

#include "AaxFixture.h"

#include "RawHost.h"
#include "ReferenceFiles.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include "AudioTestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

TEST_F (AaxWine, AlgorithmOutputEqualsTheVst3ModuleSampleForSample)
{
    // The cases the Windows build is compared with the Linux build on.
    for (const auto& c : reference::audioCases())
    {
        SCOPED_TRACE (c.name);
        const auto state = processorStateBlock (c.thresholdDb, c.attackMs, c.releaseMs);
        const auto input = gateWorkout (c.numChannels, c.sampleRate);

        aaxhost::Effect effect (description, c.numChannels == 1 ? monoComponent : stereoComponent,
                                c.sampleRate);
        ASSERT_EQ (effect.initializeResult(), AAX_SUCCESS);
        ASSERT_EQ (effect.channels(), c.numChannels);
        ASSERT_EQ (effect.setChunk (processorChunk, {state.begin(), state.end()}), AAX_SUCCESS);
        const auto fromAax = effect.run (input, c.blockSizes);

        const auto fromVst3 = rawhost::runFreshInstance (state, input, c.sampleRate, c.blockSizes);
        ASSERT_FALSE (firstDifference (fromVst3, input).empty()) << "the workout never moved the gate";
        EXPECT_EQ (firstDifference (fromAax, fromVst3), "");
    }
}

TEST_F (AaxWine, MasterBypassPassesAudioUnchangedAndLeavesTheGateAlone)
{
    constexpr double rate = 48000.0;
    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    const auto seconds = [] (double s) { return static_cast<int> (s * rate); };
    const auto stereo = [] (std::vector<float> left, std::vector<float> right) {
        return Channels{left, right};
    };
    // Loud enough to open the gate, then a second that would close it, then quiet noise: straight
    // after the loud part the gate is still open and ramps down; after the quiet second it is closed.
    const auto loud = stereo (testaudio::sine (seconds (0.3), rate, 440.0, -20.0f),
                              testaudio::sine (seconds (0.3), rate, 550.0, -20.0f));
    auto bypassed =
        stereo (testaudio::noise (seconds (1.0), -75.0f, 3u), testaudio::noise (seconds (1.0), -75.0f, 4u));
    bypassed[0][100] = 0.5f;
    bypassed[1][7000] = -0.5f;
    const auto quiet =
        stereo (testaudio::noise (seconds (0.3), -70.0f, 5u), testaudio::noise (seconds (0.3), -70.0f, 6u));

    aaxhost::Effect effect (description, stereoComponent, rate);
    ASSERT_EQ (effect.setChunk (processorChunk, {state.begin(), state.end()}), AAX_SUCCESS);
    const auto loudOut = effect.run (loud, {256});
    ASSERT_EQ (effect.request ("MasterBypassID", 1.0), AAX_SUCCESS);
    EXPECT_EQ (effect.run (bypassed, {256}), bypassed) << "bypassed audio is the input, unchanged";
    ASSERT_EQ (effect.request ("MasterBypassID", 0.0), AAX_SUCCESS);
    const auto quietOut = effect.run (quiet, {256});

    // The gate carries on as if the bypassed second had never been.
    const auto joined = [] (std::initializer_list<const Channels*> parts)
    {
        Channels all (2);
        for (const auto* p : parts)
            for (size_t ch = 0; ch < 2; ++ch)
                all[ch].insert (all[ch].end(), (*p)[ch].begin(), (*p)[ch].end());
        return all;
    };
    const auto tail = [] (const Channels& c, size_t length)
    {
        Channels t;
        for (const auto& channel : c)
            t.emplace_back (channel.end() - static_cast<long> (length), channel.end());
        return t;
    };
    const auto straight = runInProcess (state, joined ({&loud, &quiet}), rate, {256});
    EXPECT_EQ (firstDifference (joined ({&loudOut, &quietOut}), straight), "");

    // Control: had the second been processed, the gate would have closed and the end would differ.
    const auto unbypassed = runInProcess (state, joined ({&loud, &bypassed, &quiet}), rate, {256});
    EXPECT_NE (firstDifference (tail (unbypassed, quiet[0].size()), tail (straight, quiet[0].size())), "");
}

// As hosts do: the algorithm on an audio thread of its own while the main thread automates the
// parameters and reads the chunks.
TEST_F (AaxWine, AutomationFromTheMainThreadWhileTheAudioThreadRuns)
{
    aaxhost::Effect effect (description, stereoComponent);
    const auto input = gateWorkout (2, 48000.0);
    std::atomic<bool> running{true};
    std::atomic<int> rounds{0};
    bool finite = true;
    std::thread audio (
        [&]
        {
            while (running)
            {
                for (const auto& channel : effect.run (input, {256}, true))
                    for (const float sample : channel)
                        finite = finite && std::isfinite (sample);
                ++rounds;
            }
        });

    const auto started = std::chrono::steady_clock::now();
    for (int i = 0;
         rounds < 3 || std::chrono::steady_clock::now() - started < std::chrono::milliseconds (500); ++i)
    {
        for (const char* id : {"threshold", "attack", "release"})
            effect.update (id, (i % 100) / 99.0);
        effect.parameters()->GenerateCoefficients();
        EXPECT_FALSE (effect.chunk (processorChunk).empty());
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds (30))
            break;
    }
    running = false;
    audio.join();

    EXPECT_GE (rounds, 3);
    EXPECT_TRUE (finite);
    ASSERT_EQ (effect.update ("threshold", 0.25), AAX_SUCCESS);
    EXPECT_EQ (effect.chunk (processorChunk),
               stateBlockFromNormalised (0.25, effect.value ("attack"), effect.value ("release")));
}
