// The start-up sweep: 15 ticks of quadratic ease-out from below each stored value, seen only by the
// window, ending exactly where it began.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace edtest;

namespace
{
// Goes through memcpy because reading an integer's storage through a float pointer would break the
// aliasing rules. It lets the table below name one exact float: 0x40F00001 is the next float above
// 7.5, which the literal 7.5f would not give.
float floatFromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

struct Control
{
    const char* id;
    // A function rather than a stored slider, because every reopened window has sliders of its
    // own.
    juce::Slider& (*slider) (TORVALEAudioProcessorEditor&);
    // How far below its stored value the control starts, in the parameter's own unit: a threshold
    // of -68 starts at -78.5.
    float rise;
};

const Control controls[] = {{ParameterIDs::threshold, &EditorProbe::thresholdSlider, 10.5f},
                            {ParameterIDs::attack, &EditorProbe::attackSlider, floatFromBits (0x40F00001)},
                            {ParameterIDs::release, &EditorProbe::releaseSlider, 75.0f}};

// Where a slider bound to the parameter ends up when given v: clamped and snapped to the 0.1 grid.
double legal (TORVALEAudioProcessor& processor, const char* id, float v)
{
    // Clamping matters whenever the start falls under the range: a stored attack of 0.1 less its
    // rise is about -7.4, and becomes 0.1 again.
    const auto range = processor.parameters.getParameterRange (id);
    return (double) range.snapToLegalValue (juce::jlimit (range.start, range.end, v));
}
} // namespace

TEST (EditorSweep, RisesOverFifteenTicksAndEndsExactlyOnTheStoredValues)
{
    struct Case
    {
        float threshold, attack, release;
    };
    // The values cover starts inside the range, starts cut off at the minimum (threshold -75.3
    // would start at -85.8) and stored values at either end.
    for (const auto& c : {Case{-68.0f, 26.0f, 200.0f}, Case{-40.0f, 0.1f, 5.0f}, Case{-10.0f, 50.0f, 500.0f},
                          Case{-75.3f, 3.3f, 61.7f}})
    {
        SCOPED_TRACE (juce::String (c.threshold) + " dB, " + juce::String (c.attack) + " ms, " +
                      juce::String (c.release) + " ms");
        OpenWindow w (false);
        w.closeWindow();
        w.setHostValue (ParameterIDs::threshold, c.threshold);
        w.setHostValue (ParameterIDs::attack, c.attack);
        w.setHostValue (ParameterIDs::release, c.release);

        // What the sliders showed before the sweep, as the attachments put it there.
        double stored[3];
        {
            // A first window is swept to its end only to read the sliders' own doubles, so that
            // the later comparisons can be exact instead of allowing for float conversion.
            w.reopen();
            EditorProbe::finishSweep (w.window());
            for (int i = 0; i < 3; ++i)
                stored[i] = controls[i].slider (w.window()).getValue();
        }

        // Attached only after the setup, since setHostValue would be recorded too. Declared after
        // w, so it stops listening before the processor is destroyed.
        HostRecorder host (*w.processor);
        w.reopen();
        auto& e = w.window();
        ASSERT_TRUE (EditorProbe::isSweeping (e));

        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ (controls[i].slider (e).getValue(),
                              legal (*w.processor, controls[i].id, (float) stored[i] - controls[i].rise))
                << controls[i].id << " at the start";

        for (int tick = 1; tick <= 15; ++tick)
        {
            w.tick();
            const float t = (float) tick / 15.0f;
            // At tick 5, t is 1/3 and eased is 1 - 4/9 = 5/9, so a threshold of -68 shows -78.5 +
            // 5.83 = -72.67, snapped to -72.7.
            const float eased = 1.0f - (1.0f - t) * (1.0f - t);
            for (int i = 0; i < 3; ++i)
            {
                const auto target = (float) stored[i];
                // The last tick must give the stored double itself; the float sum could round away
                // from it. On earlier ticks keep the float arithmetic and its grouping, as another
                // rounding could snap to the neighbouring step.
                const auto expected = tick == 15
                                          ? stored[i]
                                          : legal (*w.processor, controls[i].id,
                                                   (target - controls[i].rise) + eased * controls[i].rise);
                EXPECT_DOUBLE_EQ (controls[i].slider (e).getValue(), expected)
                    << controls[i].id << " at tick " << tick;
            }
            EXPECT_EQ (EditorProbe::isSweeping (e), tick < 15) << "tick " << tick;
        }

        w.tick (10);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (controls[i].slider (e).getValue(), stored[i]) << controls[i].id << " after the sweep";

        EXPECT_TRUE (host.events.empty()) << "the sweep reached the host";
        EXPECT_NEAR (w.hostValue (ParameterIDs::threshold), c.threshold, 1e-4f);
        EXPECT_NEAR (w.hostValue (ParameterIDs::attack), c.attack, 1e-4f);
        EXPECT_NEAR (w.hostValue (ParameterIDs::release), c.release, 1e-4f);
    }
}

TEST (EditorSweep, AttackAtItsMinimumKeepsItsPointerAtTheMinimumThroughout)
{
    OpenWindow w (false);
    w.setHostValue (ParameterIDs::attack, 0.1f);
    w.reopen();

    auto& attack = EditorProbe::attackSlider (w.window());
    // Tick 0 checks the position before the first step, and tick 15 the one after the sweep's last
    // step.
    for (int tick = 0; tick <= 15; ++tick)
    {
        EXPECT_EQ (attack.getValue(), attack.getMinimum()) << "tick " << tick;
        w.tick();
    }
}

TEST (EditorSweep, APressDuringTheSweepStepsFromTheParametersValue)
{
    OpenWindow w (false);
    w.tick (3); // the attack knob shows about 21 ms here
    HostRecorder host (*w.processor);

    // One pixel of drag is worth about 0.2 ms. Stepping from the stored 26 gives 26.2, while
    // stepping from the 21.2 on display would give about 21.4.
    w.press (200.0f, 180.0f);
    EXPECT_FALSE (EditorProbe::isSweeping (w.window()));
    w.drag (200.0f, 179.0f);
    w.release (200.0f, 179.0f);
    EXPECT_NEAR (w.hostValue (ParameterIDs::attack), 26.2f, 1e-4f);

    // Longer than the rest of the sweep, to show that the press ended it for all three controls
    // and that the untouched two went to their stored values.
    w.tick (20);
    EXPECT_NEAR (EditorProbe::attackSlider (w.window()).getValue(), 26.2, 1e-4);
    EXPECT_NEAR (EditorProbe::thresholdSlider (w.window()).getValue(), -68.0, 1e-4);
    EXPECT_NEAR (EditorProbe::releaseSlider (w.window()).getValue(), 200.0, 1e-4);
}

TEST (EditorSweep, HostAutomationDuringTheSweepIsWhatTheWindowShowsAfterIt)
{
    OpenWindow w (false);
    w.tick (4);
    // Arrives at tick 4 of 15, so the sweep's remaining steps must not bring back the release
    // value it started with.
    w.setHostValue (ParameterIDs::release, 333.3f);
    w.tick (20);
    EXPECT_NEAR (EditorProbe::releaseSlider (w.window()).getValue(), 333.3, 1e-4);
    EXPECT_NEAR (EditorProbe::attackSlider (w.window()).getValue(), 26.0, 1e-4);
}
