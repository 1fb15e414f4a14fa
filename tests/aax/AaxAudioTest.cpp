/*
 * Checks the audio side of the module by running the same signal through a module instance and
 * through the processor built into the test, then comparing the samples exactly. Both sides
 * receive equal settings, sample rate and input, so a difference points at the layer between host
 * and processor. Further tests cover separate buffers, bypass, and which stem formats and call
 * orders are accepted. An instance has to be prepared before it can render, and stopping it takes
 * that ability away again.
 */
#include "AaxFixture.h"

#include "AudioTestHelpers.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maximumBlock = 512;

// The cast drops any fraction. The lengths used here come out whole: 0.3 s gives 14400 samples,
// 0.4 s gives 19200 and 0.6 s gives 28800.
int samples (double seconds)
{
    return static_cast<int> (seconds * sampleRate);
}

// Quiet noise, a loud tone that opens the gate, then quiet noise again while it closes.
std::vector<std::vector<float>> testSignal (int channels)
{
    std::vector<std::vector<float>> signal;
    // Channels differ in noise seeds and in tone, 440 Hz for the first and 550 Hz for the second,
    // so swapped or duplicated channels would not compare equal.
    for (int ch = 0; ch < channels; ++ch)
        signal.push_back (
            testaudio::join ({testaudio::noise (samples (0.3), -70.0f, 11u + static_cast<uint32_t> (ch)),
                              testaudio::sine (samples (0.4), sampleRate, 440.0 + 110.0 * ch, -20.0f),
                              testaudio::noise (samples (0.6), -66.0f, 23u + static_cast<uint32_t> (ch))}));
    return signal;
}

struct Settings
{
    float threshold;
    float attack;
    float release;
};

// stem and channels must describe the same layout: the module is prepared from the first, the
// in-process plugin from the second.
struct AudioCase
{
    uint32_t stem;
    int channels;
    Settings settings;
    int hostBlock; // may exceed the prepared maximum
};

// Returns void because ASSERT_EQ needs it; a failed assertion leaves this helper, not the calling
// test.
void applySettings (aaxhost::Instance& instance, InProcessPlugin& plugin, const Settings& s)
{
    // The first element names std::pair and so fixes the type of the list; the others convert to
    // it.
    for (const auto& [id, value] :
         {std::pair{"threshold", s.threshold}, {"attack", s.attack}, {"release", s.release}})
    {
        ASSERT_EQ (instance.set (id, value), TVAAX_OK);
        plugin.setNormalised (id, value);
    }
}
} // namespace

TEST_F (AaxHostTest, ModuleAudioEqualsTheInProcessProcessorSampleForSample)
{
    // A block of 97 does not divide the 62400 sample signal and ends on a block of 29. Blocks of
    // 1500 and 2048 exceed the 512 the instance was prepared for.
    const AudioCase cases[] = {
        {TVAAX_STEM_MONO, 1, {0.17f, 0.52f, 0.39f}, maximumBlock},
        {TVAAX_STEM_STEREO, 2, {0.17f, 0.52f, 0.39f}, maximumBlock},
        {TVAAX_STEM_STEREO, 2, {0.4f, 0.0f, 0.0f}, 97},
        {TVAAX_STEM_STEREO, 2, {0.05f, 1.0f, 1.0f}, 1500},
        {TVAAX_STEM_MONO, 1, {0.3f, 0.1f, 0.05f}, 2048},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channels " + std::to_string (c.channels) + ", host block " +
                      std::to_string (c.hostBlock) + ", threshold " + std::to_string (c.settings.threshold));
        aaxhost::Instance instance (effectParametersProcedure());
        InProcessPlugin plugin;
        applySettings (instance, plugin, c.settings);
        ASSERT_EQ (instance.f().prepare (instance.get(), sampleRate, maximumBlock, c.stem, c.stem), TVAAX_OK);
        plugin.prepare (sampleRate, maximumBlock, c.channels);

        const auto input = testSignal (c.channels);
        auto fromModule = input;
        auto fromPlugin = input;
        // The module gets the case's block size, while the plugin is fed in blocks of 512. Equal
        // output therefore also shows that the host's block size does not change the audio.
        instance.process (fromModule, c.hostBlock);
        plugin.process (fromPlugin, maximumBlock);

        // Exact comparison with no tolerance, so a rounding difference in a single sample fails.
        EXPECT_EQ (fromModule, fromPlugin);
        EXPECT_NE (fromModule, input) << "the comparison means something only if the gate acted";
    }
}

TEST_F (AaxHostTest, SeparateInputAndOutputBuffersGiveTheSameAudioAndLeaveTheInputAlone)
{
    aaxhost::Instance inPlace (effectParametersProcedure());
    aaxhost::Instance separate (effectParametersProcedure());
    for (auto* instance : {&inPlace, &separate})
        ASSERT_EQ (instance->f().prepare (instance->get(), sampleRate, maximumBlock, TVAAX_STEM_STEREO,
                                          TVAAX_STEM_STEREO),
                   TVAAX_OK);

    const auto input = testSignal (2);
    auto processedInPlace = input;
    // The same block size as the loop below, so that the buffers are the only difference between
    // the two runs.
    inPlace.process (processedInPlace, 300);

    // Filled with a value unlike the signal, so a sample that render fails to write shows up in
    // the comparison.
    std::vector<std::vector<float>> output (2, std::vector<float> (input[0].size(), 123.0f));
    const int length = static_cast<int> (input[0].size());
    for (int offset = 0; offset < length; offset += 300)
    {
        const float* in[] = {input[0].data() + offset, input[1].data() + offset};
        float* out[] = {output[0].data() + offset, output[1].data() + offset};
        // std::min shortens a final partial block. 62400 samples make exactly 208 blocks of 300,
        // so it takes effect only if the signal's length changes.
        ASSERT_EQ (separate.f().render (separate.get(), in, out, std::min (300, length - offset)), TVAAX_OK);
    }

    EXPECT_EQ (output, processedInPlace);
    // Compared with a freshly generated signal, which works because the seeds are fixed.
    EXPECT_EQ (input, testSignal (2));
}

TEST_F (AaxHostTest, BypassPassesAudioUnchangedAndKeepsTheGateWhereItWas)
{
    const auto loud = testaudio::sine (samples (0.3), sampleRate, 300.0, -20.0f);
    const auto duringBypass = testaudio::silence (samples (1.0));
    const auto after = testaudio::noise (samples (0.3), -70.0f, 5u);

    // The module: loud, then a second bypassed, then quiet noise.
    aaxhost::Instance instance (effectParametersProcedure());
    ASSERT_EQ (
        instance.f().prepare (instance.get(), sampleRate, maximumBlock, TVAAX_STEM_MONO, TVAAX_STEM_MONO),
        TVAAX_OK);
    std::vector<std::vector<float>> first{loud}, bypassed{duringBypass}, last{after};
    bypassed[0][100] = 0.5f; // something to pass through
    // Copied after the 0.5 is placed, so the expected output contains it.
    const auto bypassedInput = bypassed;
    instance.process (first, maximumBlock);
    ASSERT_EQ (instance.set (TVAAX_MASTER_BYPASS_ID, 1.0), TVAAX_OK);
    instance.process (bypassed, maximumBlock);
    ASSERT_EQ (instance.set (TVAAX_MASTER_BYPASS_ID, 0.0), TVAAX_OK);
    instance.process (last, maximumBlock);

    EXPECT_EQ (bypassed, bypassedInput);

    // The same without the bypassed second, in this process: the gate carries on as if it never was.
    InProcessPlugin plugin;
    plugin.prepare (sampleRate, maximumBlock, 1);
    std::vector<std::vector<float>> referenceFirst{loud}, referenceLast{after};
    plugin.process (referenceFirst, maximumBlock);
    plugin.process (referenceLast, maximumBlock);
    EXPECT_EQ (last, referenceLast);

    // Control: had the second been processed, the gate would have closed and the end would differ.
    InProcessPlugin unbypassed;
    unbypassed.prepare (sampleRate, maximumBlock, 1);
    // Uses the untouched copy of the bypassed input, including its 0.5, so this run differs from
    // the module's only in that the middle second is processed.
    std::vector<std::vector<float>> a{loud}, b{bypassedInput[0]}, c{after};
    unbypassed.process (a, maximumBlock);
    unbypassed.process (b, maximumBlock);
    unbypassed.process (c, maximumBlock);
    EXPECT_NE (c, referenceLast);
}

TEST_F (AaxHostTest, OnlyTheOfferedStemPairsCanBePrepared)
{
    aaxhost::Instance instance (effectParametersProcedure());
    auto& f = instance.f();
    // This one float stands for both channels, input and output alike, which is why the render
    // calls below ask for no more than one sample.
    float sample = 0.0f;
    float* channels[] = {&sample, &sample};
    EXPECT_EQ (f.render (instance.get(), channels, channels, 1), TVAAX_ERR_WRONG_STATE);

    const std::pair<uint32_t, uint32_t> refused[] = {
        {TVAAX_STEM_MONO, TVAAX_STEM_STEREO}, {TVAAX_STEM_STEREO, TVAAX_STEM_MONO},
        {TVAAX_STEM_5_1, TVAAX_STEM_5_1},     {TVAAX_STEM_LCR, TVAAX_STEM_LCR},
        {0x00FF0002u, 0x00FF0002u},
    };
    for (const auto& stems : refused)
        EXPECT_EQ (f.prepare (instance.get(), sampleRate, maximumBlock, stems.first, stems.second),
                   TVAAX_ERR_UNSUPPORTED)
            << std::hex << stems.first << " to " << stems.second;
    // A refused prepare must not leave the instance half prepared, so rendering is still out of
    // order here.
    EXPECT_EQ (f.render (instance.get(), channels, channels, 1), TVAAX_ERR_WRONG_STATE);

    // The stems are offered ones here, so the error comes from the sample rate or the block size
    // and differs from the one for unsupported stems.
    EXPECT_EQ (f.prepare (instance.get(), 0.0, maximumBlock, TVAAX_STEM_MONO, TVAAX_STEM_MONO),
               TVAAX_ERR_INVALID_DATA);
    EXPECT_EQ (f.prepare (instance.get(), sampleRate, 0, TVAAX_STEM_MONO, TVAAX_STEM_MONO),
               TVAAX_ERR_INVALID_DATA);

    // The second round prepares again without stopping first, so changing from mono to stereo
    // directly has to work.
    for (uint32_t stem : {TVAAX_STEM_MONO, TVAAX_STEM_STEREO})
    {
        ASSERT_EQ (f.prepare (instance.get(), sampleRate, maximumBlock, stem, stem), TVAAX_OK);
        EXPECT_EQ (f.render (instance.get(), channels, channels, 1), TVAAX_OK);
        // A block of zero samples is valid and not an error.
        EXPECT_EQ (f.render (instance.get(), channels, channels, 0), TVAAX_OK);
    }
    EXPECT_EQ (f.stopProcessing (instance.get()), TVAAX_OK);
    EXPECT_EQ (f.render (instance.get(), channels, channels, 1), TVAAX_ERR_WRONG_STATE);
}
