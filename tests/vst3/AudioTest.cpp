// Audio through the loaded module must be the processor's own output, sample for sample, whatever
// the channel count, sample rate and block sizes a host picks.

#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

using namespace rawhost;

namespace
{
// One host set-up. The text in what doubles as the test's name suffix, so it must be unique and
// hold only letters, digits and underscores.
struct AudioCase
{
    const char* what;
    int numChannels;
    double sampleRate;
    std::vector<int> blockSizes;
};

// GoogleTest finds this by argument lookup and prints the case by its name instead of its raw
// bytes.
void PrintTo (const AudioCase& c, std::ostream* os)
{
    *os << c.what;
}

class Vst3Audio : public ::testing::TestWithParam<AudioCase>
{
};
} // namespace

TEST_P (Vst3Audio, LoadedModuleMatchesTheProcessorSampleForSample)
{
    const auto& c = GetParam();

    LoadedModule module;
    ASSERT_TRUE (module.isLoaded()) << module.error();
    auto factory = module.factory();
    ASSERT_TRUE (factory);
    RawPlugin plugin (*factory);
    ASSERT_TRUE (plugin.isComplete());

    // The same state block goes to the loaded plug-in and to the in-process reference, so both run
    // with a threshold of -40 dB, an attack of 2 ms and a release of 30 ms.
    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    plugin.restoreState (state);

    const auto input = gateWorkout (c.numChannels, c.sampleRate);
    const auto wanted = runInProcess (state, input, c.sampleRate, c.blockSizes);
    // If the reference output equalled the input, a module that merely passed audio through would
    // match it too, and the comparison below would prove nothing.
    ASSERT_FALSE (firstDifference (wanted, input).empty()) << "the workout never moves the gate";

    const auto actual = plugin.run (input, c.sampleRate, c.blockSizes);
    // An empty text means no difference; otherwise the failure message shows what firstDifference
    // found.
    EXPECT_EQ (firstDifference (actual, wanted), "");
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndRates, Vst3Audio,
                          ::testing::Values (AudioCase{"mono_44k1_64", 1, 44100.0, {64}},
                                             AudioCase{"mono_48k_512", 1, 48000.0, {512}},
                                             AudioCase{"mono_22k05_single_samples", 1, 22050.0, {1}},
                                             AudioCase{"stereo_44k1_128", 2, 44100.0, {128}},
                                             AudioCase{"stereo_48k_uneven", 2, 48000.0, {1, 17, 256, 100, 3}},
                                             AudioCase{"stereo_96k_480", 2, 96000.0, {480}},
                                             AudioCase{"stereo_192k_4096", 2, 192000.0, {4096}}),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.what); });
