/*
 * Checks the processor's three float parameters as a host meets them: their order, ranges and
 * defaults, the text they show and read, and how values snap to the 0.1 step. The tests write
 * normalised values from 0 to 1, directly or through a helper that takes plain units, then read
 * the plain value back from the atomic behind getRawParameterValue. The last test carries
 * non-finite input on through saving and restoring the state. Every test builds its own processor,
 * so no settings pass from one test to another.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace enginetest;

namespace
{
// The id must be one the processor registered: getParameter returns null for an unknown id, and
// the result is dereferenced here.
juce::RangedAudioParameter& parameter (TORVALEAudioProcessor& processor, const char* id)
{
    return *processor.parameters.getParameter (id);
}
} // namespace

TEST (Parameters, HostSeesThreeFloatParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float minimum;
        float maximum;
        float defaultValue;
    };
    // The row order is part of the check, because row i is compared with the host's parameter i.
    const Expected expected[] = {{"threshold", "Threshold", -80.0f, -10.0f, -68.0f},
                                 {"attack", "Attack", 0.1f, 50.0f, 26.0f},
                                 {"release", "Release", 5.0f, 500.0f, 200.0f}};

    TORVALEAudioProcessor processor;
    const auto& list = processor.getParameters();
    // Any other count has to stop the test here, since the loop indexes the list from 0 to 2.
    ASSERT_EQ (list.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 0);
        // The unit is part of the value text, as in "-68.0 dB", while the label stays empty.
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isDiscrete());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.minimum);
        EXPECT_EQ (range.end, e.maximum);
        EXPECT_EQ (range.interval, 0.1f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // JUCE 8 keeps the default as the nearest step counted from the start (26.000002 for the
        // attack), JUCE 7 as given: both are the same step.
        EXPECT_NEAR (p->get(), e.defaultValue, 1e-4f);
        // The default in normalised form: for the threshold (-68 + 80) / (-10 + 80) = 12 / 70,
        // about 0.171.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(),
                         (e.defaultValue - e.minimum) / (e.maximum - e.minimum));
        EXPECT_NEAR (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue, 1e-4f);
    }
}

TEST (Parameters, ValueTextsCarryOneDecimalAndTheUnit)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"threshold", -68.0f, "-68.0 dB"}, {"threshold", -80.0f, "-80.0 dB"},
        {"threshold", -10.0f, "-10.0 dB"}, {"threshold", -45.3f, "-45.3 dB"},
        {"attack", 26.0f, "26.0 ms"},      {"attack", 0.1f, "0.1 ms"},
        {"attack", 50.0f, "50.0 ms"},      {"attack", 12.3f, "12.3 ms"},
        {"release", 200.0f, "200.0 ms"},   {"release", 5.0f, "5.0 ms"},
        {"release", 500.0f, "500.0 ms"},   {"release", 250.0f, "250.0 ms"},
    };
    TORVALEAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // getText expects a normalised value, so the plain one is converted first.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), c.text);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 2), c.text) << "the length limit is ignored";
        setParameter (processor, c.id, c.value);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
    // Neither value lies on a step, so the formatter has to round by itself: -45.04 goes to -45.0,
    // and 12.35001, just above the halfway point, goes up to 12.4.
    EXPECT_EQ (formatParameterValue (-45.04f, " dB"), "-45.0 dB");
    EXPECT_EQ (formatParameterValue (12.35001f, " ms"), "12.4 ms");
}

TEST (Parameters, HostValuesSnapToTheStep)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected;
    };
    // Steps are counted from the minimum. Attack 0.5004 is 0.1 + 49.9 * 0.5004 = 25.07, nearest to
    // step 250, which is 25.1. Release 0.50004 is 5 + 495 * 0.50004 = 252.52, nearest to step
    // 2475, which is 252.5.
    const Case cases[] = {
        {"threshold", 0.5007f, -45.0f}, // a plain -44.951 dB
        {"threshold", 0.0f, -80.0f},    {"threshold", 1.0f, -10.0f},   {"threshold", 0.99999f, -10.0f},
        {"attack", 0.0f, 0.1f},         {"attack", 0.5004f, 25.1f},    {"attack", 1.0f, 50.0f},
        {"release", 0.0f, 5.0f},        {"release", 0.50004f, 252.5f}, {"release", 1.0f, 500.0f},
    };
    TORVALEAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " at " << c.normalised);
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (c.normalised);
        const float raw = processor.parameters.getRawParameterValue (c.id)->load();
        EXPECT_NEAR (raw, c.expected, 1e-4f);
        // The first letter is enough to choose the unit, because the threshold is the only id that
        // starts with 't'.
        EXPECT_EQ (p.getCurrentValueAsText(),
                   formatParameterValue (c.expected, c.id[0] == 't' ? " dB" : " ms"));
    }
}

// Every legal value, for every parameter: its text reads back to the same value, the raw value the
// gate reads is the snapped one, and the normalised value is linear in it.
TEST (Parameters, EveryStepSurvivesTextAndNormalisedRoundTrips)
{
    TORVALEAudioProcessor processor;
    for (const auto& row : ParameterSpecs::all)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (processor, row.id);
        const auto& range = p.getNormalisableRange();
        // Gives 700 steps for the threshold, 499 for the attack and 4950 for the release. The
        // float quotient can land just beside the whole number, so it is rounded, not truncated.
        const int steps = juce::roundToInt ((row.maximum - row.minimum) / 0.1f);
        juce::String previousText;
        for (int k = 0; k <= steps; ++k)
        {
            // The float product carries rounding error, so the sum is snapped to get the value the
            // parameter itself would hold.
            const float value = range.snapToLegalValue (row.minimum + 0.1f * (float) k);
            const float normalised = p.convertTo0to1 (value);
            EXPECT_NEAR (normalised, (value - row.minimum) / (row.maximum - row.minimum), 1e-6f);

            p.setValueNotifyingHost (normalised);
            const float raw = processor.parameters.getRawParameterValue (row.id)->load();
            ASSERT_NEAR (raw, row.minimum + 0.1 * k, 1e-4) << "step " << k;

            const auto text = p.getCurrentValueAsText();
            ASSERT_NE (text, previousText) << "two steps show the same text";
            previousText = text;
            // Exact equality is intended: the one decimal in the text must be enough to recover
            // the identical float, not just a close one.
            ASSERT_EQ (p.convertFrom0to1 (p.getValueForText (text)), raw) << text;
        }
    }
}

TEST (Parameters, TypedTextUsesTheLeadingNumber)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Typed numbers are clamped and snapped too: -99 stops at -80, 0 stops at -10, and 77.77 is
    // 727.7 steps above 5, so it becomes step 728, which is 77.8. Leading spaces and a unit
    // without a space before it are accepted.
    const Case cases[] = {{"threshold", "-30 dB", -30.0f}, {"threshold", "-30", -30.0f},
                          {"threshold", "-99 dB", -80.0f}, {"threshold", "0", -10.0f},
                          {"attack", "12.34 ms", 12.3f},   {"attack", "0.01", 0.1f},
                          {"release", "250", 250.0f},      {"release", "  77.77ms", 77.8f}};
    TORVALEAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (p.getValueForText (c.text));
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.expected, 1e-4f);
    }
}

// A host's normalised value that is not a finite number: NaN lands on the default, the
// infinities on the ends, and the state saved afterwards restores every setting in a new instance.
TEST (Parameters, NonFiniteHostValuesLeaveARestorableState)
{
    struct Case
    {
        float normalised;
        float expectedThreshold;
    };
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), -68.0f},
                          {-std::numeric_limits<float>::quiet_NaN(), -68.0f},
                          {std::numeric_limits<float>::infinity(), -10.0f},
                          {-std::numeric_limits<float>::infinity(), -80.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "normalised " << c.normalised);
        TORVALEAudioProcessor processor;
        // All three settings leave their defaults first, so a threshold of -68 after NaN can only
        // come from the handling of NaN.
        setParameter (processor, "threshold", -30.0f);
        setParameter (processor, "attack", 3.0f);
        setParameter (processor, "release", 70.0f);
        parameter (processor, "threshold").setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (processor.parameters.getRawParameterValue ("threshold")->load(), c.expectedThreshold,
                     1e-4f);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        TORVALEAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (restored.parameters.getRawParameterValue ("threshold")->load(), c.expectedThreshold,
                     1e-4f);
        // After NaN the expected threshold equals the default of a new instance, so it alone would
        // not show that the state was loaded. Attack and release do, since a new instance starts
        // at 26 and 200.
        EXPECT_NEAR (restored.parameters.getRawParameterValue ("attack")->load(), 3.0f, 1e-4f);
        EXPECT_NEAR (restored.parameters.getRawParameterValue ("release")->load(), 70.0f, 1e-4f);
    }
}
