// The Windows module, loaded as a Windows host loads it, against the Linux build, on the same input and
// settings, in mono and stereo and whatever the block sizes.
//
// The contract is the one the gate keeps with its exact float reference: each output sample within
// 1e-6 of full scale (relative to the sample above full scale). The gate's own arithmetic is the same on
// both, but expf (the smoothing coefficients) and log10f (the level) come from mingw-w64's maths library
// on Windows and glibc's on Linux, which round differently in the last bit; through the smoothing that
// shows in a few percent of the samples, by about 1e-8 at most. Against the processor built for Windows
// the module is exact (the tests/vst3 audio tests, built here too).
#include "RawHost.h"
#include "ReferenceFiles.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace rawhost;

namespace reference
{
void PrintTo (const AudioCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace reference

namespace
{
class LinuxParity : public ::testing::TestWithParam<reference::AudioCase>
{
};
} // namespace

TEST_P (LinuxParity, LoadedModuleGivesTheLinuxBuildsOutput)
{
    const auto& c = GetParam();
    const juce::File folder (TORVALE_LINUX_REFERENCE);
    const auto linuxOutput = reference::readChannels (reference::audioFile (folder, c), c.numChannels);
    ASSERT_FALSE (linuxOutput.empty())
        << "no Linux reference at " << reference::audioFile (folder, c).getFullPathName()
        << ": tools/test.sh writes it with torvale-windows-reference";

    LoadedModule module;
    ASSERT_TRUE (module.isLoaded()) << module.error();
    auto factory = module.factory();
    ASSERT_TRUE (factory);
    RawPlugin plugin (*factory);
    ASSERT_TRUE (plugin.isComplete());
    plugin.restoreState (processorStateBlock (c.thresholdDb, c.attackMs, c.releaseMs));

    const auto input = gateWorkout (c.numChannels, c.sampleRate);
    ASSERT_NE (firstDifference (linuxOutput, input), "") << "the workout never moves the gate";
    const auto output = plugin.run (input, c.sampleRate, c.blockSizes);
    ASSERT_EQ (output.size(), linuxOutput.size());
    size_t differing = 0, total = 0, outside = 0;
    double worst = 0.0, worstRelative = 0.0;
    std::string firstOutside;
    for (size_t ch = 0; ch < output.size(); ++ch)
        for (size_t i = 0; i < output[ch].size(); ++i)
        {
            ++total;
            const double a = output[ch][i], b = linuxOutput[ch][i];
            if (a != b)
            {
                ++differing;
                worst = std::max (worst, std::abs (a - b));
                worstRelative = std::max (worstRelative, std::abs (a - b) / std::max (std::abs (b), 1.0e-30));
                if (std::abs (a - b) > 1.0e-6 * std::max (1.0, std::abs (b)) && outside++ == 0)
                    firstOutside = "channel " + std::to_string (ch) + ", sample " + std::to_string (i) +
                                   ": " + std::to_string (a) + " instead of " + std::to_string (b);
            }
        }
    std::printf ("%s: %zu of %zu samples differ, by at most %.3g (%.3g of the Linux sample)\n", c.name,
                 differing, total, worst, worstRelative);
    EXPECT_EQ (outside, 0u) << firstOutside;
    EXPECT_LE (differing, total / 10) << "more than a tenth of the samples differ";
}

INSTANTIATE_TEST_SUITE_P (Cases, LinuxParity, ::testing::ValuesIn (reference::audioCases()),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
