// The Windows module, loaded as a Windows host loads it, against the Linux build: the same input and
// settings give the same output, sample for sample, in mono and stereo and whatever the block sizes.
#include "RawHost.h"
#include "ReferenceFiles.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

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
    ASSERT_FALSE (linuxOutput.empty()) << "no Linux reference at " << reference::audioFile (folder, c).getFullPathName()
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
    EXPECT_EQ (firstDifference (plugin.run (input, c.sampleRate, c.blockSizes), linuxOutput), "");
}

INSTANTIATE_TEST_SUITE_P (Cases, LinuxParity, ::testing::ValuesIn (reference::audioCases()),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
