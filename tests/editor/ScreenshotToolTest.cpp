// torvale-screenshot, run as a user would: the picture it writes shows what it was asked for.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace edtest;

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::Image picture;
};

ToolRun runTool (const juce::StringArray& options)
{
    const auto output = juce::File::createTempFile (".png");
    juce::StringArray command{TORVALE_SCREENSHOT_TOOL, "--output", output.getFullPathName()};
    command.addArray (options);

    ToolRun run;
    juce::ChildProcess process;
    if (!process.start (command))
        return run;
    process.readAllProcessOutput();
    if (!process.waitForProcessToFinish (30000))
        return run;
    run.exitCode = (int) process.getExitCode();
    run.picture = juce::ImageFileFormat::loadFrom (output);
    output.deleteFile();
    return run;
}
} // namespace

TEST (ScreenshotTool, DrawsTheAskedForValuesMeterAndBubble)
{
    const auto run =
        runTool ({"--threshold", "-45", "--reduction", "7", "--hover", "200,150", "--glow", "breathing"});
    ASSERT_EQ (run.exitCode, 0);
    ASSERT_TRUE (run.picture.isValid());
    EXPECT_EQ (run.picture.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));

    // 7 dB: the top seven dots lit, the eighth dark.
    EXPECT_GT (luminance (run.picture.getPixelAt (282, 160 + 7 * 6)), 235.0f);
    EXPECT_LT (luminance (run.picture.getPixelAt (282, 160 + 7 * 7)), 120.0f);

    // The attack bubble over the knob, 20 px high from y 133.
    EXPECT_NEAR (run.picture.getPixelAt (200, 134).getRed(), 0x5a, 40);
    EXPECT_LT (luminance (run.picture.getPixelAt (200, 134)), 120.0f);

    // The handle's bead over the slot at -45 dB (centre y 231.5), not at the default's 272.6.
    OpenWindow reference;
    reference.setHostValue (ParameterIDs::threshold, -45.0f);
    const auto expected = reference.render();
    EXPECT_NEAR (luminance (run.picture.getPixelAt (119, 226)), luminance (expected.getPixelAt (119, 226)),
                 3.0f);
}

TEST (ScreenshotTool, ScalesAndRefusesBadOptions)
{
    const auto scaled = runTool ({"--scale", "2"});
    ASSERT_EQ (scaled.exitCode, 0);
    EXPECT_EQ (scaled.picture.getWidth(), 800);

    for (const auto& bad : {juce::StringArray{"--attack", "fast"}, juce::StringArray{"--glow", "dazzle"},
                            juce::StringArray{"--hover", "1"}, juce::StringArray{"--frobnicate", "1"},
                            juce::StringArray{"--threshold"}})
    {
        const auto run = runTool (bad);
        EXPECT_EQ (run.exitCode, 2) << bad.joinIntoString (" ");
        EXPECT_FALSE (run.picture.isValid()) << bad.joinIntoString (" ");
    }
}
