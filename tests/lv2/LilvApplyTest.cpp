// The module gating WAV files in a lilv host, against torvale-render's output through the VST3
// module on the same files and settings: the two modules must give the same samples.

#include "LilvHost.h"
#include "Lv2Bundle.h"
#include "RenderToolHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rendertest;

namespace
{
struct Case
{
    const char* what;
    int numChannels;
    double sampleRate;
    float thresholdDb, attackMs, releaseMs;
};

const Case cases[] = {
    {"stereo at 48 kHz", 2, 48000.0, -40.0f, 2.0f, 50.0f},
    {"mono at 44.1 kHz", 1, 44100.0, -30.0f, 0.1f, 5.0f},
    {"stereo at 96 kHz, slow", 2, 96000.0, -55.0f, 50.0f, 500.0f},
};

std::string firstDifference (const juce::AudioBuffer<float>& actual, int channel,
                             const juce::AudioBuffer<float>& wanted, int wantedChannel)
{
    if (actual.getNumSamples() != wanted.getNumSamples())
        return std::to_string (actual.getNumSamples()) + " samples instead of " +
               std::to_string (wanted.getNumSamples());
    for (int i = 0; i < wanted.getNumSamples(); ++i)
    {
        const float a = actual.getSample (channel, i), w = wanted.getSample (wantedChannel, i);
        if (std::memcmp (&a, &w, sizeof (float)) != 0)
            return "sample " + std::to_string (i) + ": " + std::to_string (a) + " instead of " +
                   std::to_string (w);
    }
    return {};
}

// torvale-render's output for the file: the same gate through the VST3 module, blocks of 512.
juce::AudioBuffer<float> renderThroughVst3 (const TempFolder& folder, const juce::File& input, const Case& c)
{
    const auto output = folder / "vst3.wav";
    const auto run =
        runTool (folder.get(), {input.getFullPathName(), "-o", output.getFullPathName(), "--threshold",
                                juce::String (c.thresholdDb), "--attack", juce::String (c.attackMs),
                                "--release", juce::String (c.releaseMs), "--quiet", "--force"});
    EXPECT_EQ (run.exitCode, 0) << run.err;
    auto read = readAudio (output);
    EXPECT_TRUE (read.has_value());
    return read ? read->audio : juce::AudioBuffer<float>();
}
} // namespace

TEST (LilvApply, GatesFilesExactlyAsTheVst3ModuleDoesThroughTorvaleRender)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TempFolder folder;
        const auto inputFile = folder / "input.wav";
        writeAudio (inputFile, burstsOverNoise (c.sampleRate, c.numChannels, 3.0), c.sampleRate, 32);
        const auto input = readAudio (inputFile);
        ASSERT_TRUE (input.has_value());

        const auto vst3 = renderThroughVst3 (folder, inputFile, c);
        ASSERT_EQ (vst3.getNumChannels(), c.numChannels);

        lilvhost::Settings settings;
        settings.parameters = {
            {"threshold", c.thresholdDb}, {"attack", c.attackMs}, {"release", c.releaseMs}};
        const auto lv2 =
            lilvhost::apply (lv2bundle::searchFolder(), lv2bundle::uri, input->audio, c.sampleRate, settings);
        ASSERT_TRUE (lv2.audio.has_value()) << lv2.error;

        // Two output ports always; a mono file feeds both inputs, so both outputs carry the mono gate.
        ASSERT_EQ (lv2.audio->getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("output " + std::to_string (ch));
            EXPECT_EQ (firstDifference (*lv2.audio, ch, vst3, c.numChannels == 1 ? 0 : ch), "");
        }

        // And the settings took hold: at the plug-in's defaults the same file comes out otherwise.
        const auto atDefaults =
            lilvhost::apply (lv2bundle::searchFolder(), lv2bundle::uri, input->audio, c.sampleRate, {});
        ASSERT_TRUE (atDefaults.audio.has_value()) << atDefaults.error;
        EXPECT_NE (firstDifference (*atDefaults.audio, 0, *lv2.audio, 0), "");
    }
}

TEST (LilvApply, Lv2applyItselfRefusesTheWrappersMandatoryControlPort)
{
    // lilv's lv2apply connects audio and control ports only and gives the plug-in no features; the
    // framework's wrapper needs its atom control port (parameters travel there) and three features.
    // Should a later wrapper make that port optional, this turns into the comparison above.
    const TempFolder folder;
    const auto inputFile = folder / "input.wav";
    writeAudio (inputFile, burstsOverNoise (48000.0, 2, 1.0), 48000.0, 32);

    juce::ChildProcess child;
    {
        const lv2bundle::ScopedLv2Path path (lv2bundle::searchFolder());
        ASSERT_TRUE (child.start (juce::StringArray{"lv2apply", "-i", inputFile.getFullPathName(), "-o",
                                                    (folder / "out.wav").getFullPathName(), lv2bundle::uri},
                                  juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    }
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);

    if (child.getExitCode() != 0)
    {
        EXPECT_TRUE (text.contains ("Port 4 has unsupported type")) << text;
        GTEST_SKIP() << "lv2apply refuses the module: " << text.trim();
    }

    const auto lv2 = readAudio (folder / "out.wav");
    ASSERT_TRUE (lv2.has_value());
    const Case defaults{"defaults", 2, 48000.0, -68.0f, 26.0f, 200.0f};
    const auto vst3 = renderThroughVst3 (folder, inputFile, defaults);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDifference (lv2->audio, ch, vst3, ch), "");
}
