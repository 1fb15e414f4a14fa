// The parameters as the host sees them, and what the host may send them.

#include "AaxFixture.h"

#include "PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// Linear position of a value in its range: -68 in -80 to -10 gives 12 / 70, about 0.171. The two
// bounds must differ, and values outside them are not clamped.
double normalised (double value, double minimum, double maximum)
{
    return (value - minimum) / (maximum - minimum);
}

using aaxhost::AutomationEvent;
} // namespace

TEST_F (AaxWine, HostSeesTheThreeParametersThenMasterBypassWithTheProcessorsNamesAndDefaults)
{
    aaxhost::Effect effect (description, stereoComponent);
    ASSERT_EQ (effect.initializeResult(), AAX_SUCCESS);
    EXPECT_EQ (effect.latency(), 0);
    EXPECT_EQ (effect.parameterIds(),
               (std::vector<std::string>{"threshold", "attack", "release", "MasterBypassID"}));

    aaxhost::HostString bypass;
    ASSERT_EQ (effect.parameters()->GetMasterBypassParameter (&bypass), AAX_SUCCESS);
    EXPECT_EQ (bypass.str(), "MasterBypassID");

    // A processor created in the test itself supplies the defaults to compare with, so a changed
    // default has to agree on both sides of the wrapper.
    TORVALEAudioProcessor processor;
    const auto& own = processor.getParameters();
    ASSERT_EQ (own.size(), 3);
    // The first three rows follow the processor's own parameter order, because the loop uses the
    // same index for both.
    const struct
    {
        const char* id;
        const char* name;
        int32_t steps;
    } expected[] = {{"threshold", "Threshold", 2048},
                    {"attack", "Attack", 2048},
                    {"release", "Release", 2048},
                    {"MasterBypassID", "Master Bypass", 2}};
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (effect.name (e.id), e.name);
        // The three starting values match no expected result, so a call that reports success
        // without writing its output is still caught.
        int32_t steps = 0;
        double defaultValue = -1.0;
        AAX_CBoolean automatable = 0;
        ASSERT_EQ (effect.parameters()->GetParameterNumberOfSteps (e.id, &steps), AAX_SUCCESS);
        ASSERT_EQ (effect.parameters()->GetParameterDefaultNormalizedValue (e.id, &defaultValue),
                   AAX_SUCCESS);
        ASSERT_EQ (effect.parameters()->GetParameterIsAutomatable (e.id, &automatable), AAX_SUCCESS);
        // The framework caps continuous parameters at 2048 steps for older control surfaces.
        EXPECT_EQ (steps, e.steps);
        EXPECT_EQ (automatable, 1);
        // The processor has only three parameters of its own. Master bypass, at index 3, has no
        // counterpart there and is expected to start at 0, which is off.
        const double ownDefault = i < 3 ? own[i]->getDefaultValue() : 0.0;
        EXPECT_FLOAT_EQ (defaultValue, ownDefault);
        EXPECT_FLOAT_EQ (effect.value (e.id), ownDefault) << "a new instance holds the defaults";
    }
    // The same defaults in real units: 12 / 70 is about 0.171, 25.9 / 49.9 about 0.519 and 195 /
    // 495 about 0.394. These catch a changed range or default that the comparison with the
    // processor would let through, since both sides would move together.
    EXPECT_NEAR (effect.value ("threshold"), normalised (-68.0, -80.0, -10.0), 1e-6);
    EXPECT_NEAR (effect.value ("attack"), normalised (26.0, 0.1, 50.0), 1e-6);
    EXPECT_NEAR (effect.value ("release"), normalised (200.0, 5.0, 500.0), 1e-6);

    aaxhost::HostString past;
    // Valid indices run from 0 to 3; these are the first one past each end.
    EXPECT_NE (effect.parameters()->GetParameterIDFromIndex (4, &past), AAX_SUCCESS);
    EXPECT_NE (effect.parameters()->GetParameterIDFromIndex (-1, &past), AAX_SUCCESS);
}

TEST_F (AaxWine, ValueTextsGoBothWays)
{
    aaxhost::Effect effect (description, monoComponent);
    // Each row is used in both directions. The threshold at 0.5, for example, is -80 + 0.5 * 70,
    // hence "-45.0 dB".
    const struct
    {
        const char* id;
        double value;
        const char* text;
    } cases[] = {
        {"threshold", normalised (-68.0, -80.0, -10.0), "-68.0 dB"},
        {"threshold", 0.0, "-80.0 dB"},
        {"threshold", 1.0, "-10.0 dB"},
        {"threshold", 0.5, "-45.0 dB"},
        {"attack", 0.0, "0.1 ms"},
        {"attack", normalised (12.3, 0.1, 50.0), "12.3 ms"},
        {"release", normalised (250.0, 5.0, 500.0), "250.0 ms"},
        {"release", 1.0, "500.0 ms"},
        {"MasterBypassID", 0.0, "Off"},
        {"MasterBypassID", 1.0, "On"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + c.text);
        EXPECT_EQ (effect.text (c.id, c.value), c.text);
        // Lies outside the normalised range, so a conversion that leaves it untouched fails the
        // comparison.
        double back = -1.0;
        ASSERT_EQ (effect.valueFromText (c.id, c.text, back), AAX_SUCCESS);
        // For the threshold a tenth of a decibel is 1 / 700 of the range, about 0.0014, so a
        // result off by one in the last digit shown would fail.
        EXPECT_NEAR (back, c.value, 1e-3);
    }
}

TEST_F (AaxWine, HostChangesReachTheProcessorAndTheHostHearsTheValue)
{
    aaxhost::Effect effect (description, stereoComponent);
    const struct
    {
        const char* id;
        double value;
    } changes[] = {{"threshold", 0.5}, {"attack", 0.1}, {"release", 0.977}};

    // A control surface's change: the plug-in asks the host, the host answers with the update.
    effect.clearAutomation();
    ASSERT_EQ (effect.request (changes[0].id, changes[0].value), AAX_SUCCESS);
    // The order is part of the check: the touch comes before the request and the release after it,
    // and the host hears the value that holds at the end.
    const std::vector<std::pair<AutomationEvent::Kind, std::string>> wanted{
        {AutomationEvent::touch, "threshold"},
        {AutomationEvent::setRequest, "threshold"},
        {AutomationEvent::release, "threshold"},
        {AutomationEvent::currentValue, "threshold"}};
    std::vector<std::pair<AutomationEvent::Kind, std::string>> heard;
    for (const auto& e : effect.automation())
        heard.emplace_back (e.kind, e.id);
    EXPECT_EQ (heard, wanted);
    EXPECT_FLOAT_EQ (effect.hostValues().at ("threshold"), 0.5);

    // Automation playback.
    ASSERT_EQ (effect.update (changes[1].id, changes[1].value), AAX_SUCCESS);
    ASSERT_EQ (effect.update (changes[2].id, changes[2].value), AAX_SUCCESS);
    // The processor snaps each value to its parameter's step; the host keeps what it sent.
    TORVALEAudioProcessor processor;
    // The same numbers are set on a processor in the test, which gives the snapped value to expect
    // exactly. The second check bounds how far snapping may move a value from what was sent: 0.977
    // of the release range is 488.615 ms, for instance, and may shift by less than half a
    // millisecond.
    for (const auto& c : changes)
    {
        auto* own = processor.parameters.getParameter (c.id);
        own->setValueNotifyingHost (static_cast<float> (c.value));
        EXPECT_EQ (effect.value (c.id), own->getValue()) << c.id;
        EXPECT_NEAR (effect.value (c.id), c.value, 1e-3) << c.id;
    }

    // The state block is built from the numbers sent, so this looks past the wrapper's view of the
    // parameters to what the processor would save.
    EXPECT_EQ (effect.chunk (processorChunk), stateBlockFromNormalised (0.5, 0.1, 0.977))
        << "the processor holds what the host set";
    EXPECT_EQ (effect.text ("threshold", effect.value ("threshold")), "-45.0 dB");
}

TEST_F (AaxWine, UnknownIdentifiersChangeNothing)
{
    aaxhost::Effect effect (description, stereoComponent);
    // Moves attack off its default of about 0.519, so that an unknown identifier which reset the
    // parameters would show up in the chunks.
    ASSERT_EQ (effect.update ("attack", 0.25), AAX_SUCCESS);
    const auto processorBefore = effect.chunk (processorChunk);
    const auto controlsBefore = effect.chunk (controlsChunk);
    effect.clearAutomation();

    // Mostly near misses of real identifiers: other case, a trailing space, a cut-off bypass name.
    // They must match exactly or not at all.
    for (const char* id : {"gain", "Threshold", "threshold ", "", "MasterBypass", "byps"})
    {
        SCOPED_TRACE (std::string ("'") + id + "'");
        EXPECT_EQ (effect.update (id, 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
        effect.request (id, 0.5); // the wrapper's answer is AAX_SUCCESS with nothing done
        effect.parameters()->SetParameterNormalizedRelative (id, 0.1);
        effect.parameters()->TouchParameter (id);
        effect.parameters()->ReleaseParameter (id);
        aaxhost::HostString text;
        effect.parameters()->GetParameterStringFromValue (id, 0.5, &text, 32);
        EXPECT_EQ (text.str(), "");
        double value = 0.0;
        effect.valueFromText (id, "-45 dB", value);
        effect.idle();
    }

    EXPECT_EQ (effect.chunk (processorChunk), processorBefore);
    EXPECT_EQ (effect.chunk (controlsChunk), controlsBefore);
    // Touch and release may be passed on for an unknown identifier, as they carry no value; a set
    // request or a current value may not.
    for (const auto& e : effect.automation())
        EXPECT_TRUE (e.kind == AutomationEvent::touch || e.kind == AutomationEvent::release)
            << "the host heard of a value for '" << e.id << "'";
}

TEST_F (AaxWine, OutOfRangeValuesAreClampedAndNonNumbersLeaveARestorableState)
{
    aaxhost::Effect effect (description, monoComponent);
    // The last column chooses the path: true sends the value as automation playback, false as a
    // request that goes by way of the host. Both have to clamp, so 7.0 ends at 1.0 and -1e30 at
    // 0.0.
    const struct
    {
        const char* id;
        double sent;
        double held;
        bool fromAutomation;
    } cases[] = {
        {"attack", 7.0, 1.0, false},
        {"attack", -3.0, 0.0, false},
        {"release", 5.0, 1.0, true},
        {"release", -1e30, 0.0, true},
        {"threshold", std::numeric_limits<double>::infinity(), 1.0, false},
        {"MasterBypassID", 3.0, 1.0, false},
        {"MasterBypassID", -2.0, 0.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " sent " + std::to_string (c.sent));
        effect.clearAutomation();
        ASSERT_EQ (c.fromAutomation ? effect.update (c.id, c.sent) : effect.request (c.id, c.sent),
                   AAX_SUCCESS);
        // Exact comparison works because the held values are the range's ends, 0 and 1, which
        // float represents exactly.
        EXPECT_EQ (effect.value (c.id), c.held);
        // The host's record is checked just for requests, where the plug-in reports the resulting
        // value back.
        if (!c.fromAutomation)
        {
            EXPECT_EQ (effect.hostValues().at (c.id), c.held);
        }
    }

    // A not-a-number lands on the threshold's default: the processor's chunk keeps only numbers, so
    // a session saved now restores every setting, and the other parameters keep their values.
    const auto attack = effect.value ("attack");
    const auto release = effect.value ("release");
    effect.request ("threshold", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (effect.value ("attack"), attack);
    const auto chunk = effect.chunk (processorChunk);
    // The chunk's bytes are read as text, so a stored not-a-number would appear as the word
    // searched for.
    const std::string text (chunk.begin(), chunk.end());
    EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
    // A new instance starts with attack near 0.519 and release near 0.394, whereas the cases above
    // left both at 0. Equality below therefore proves that the chunk was really read.
    aaxhost::Effect restored (description, monoComponent);
    ASSERT_EQ (restored.setChunk (processorChunk, chunk), AAX_SUCCESS);
    EXPECT_EQ (restored.value ("attack"), attack);
    EXPECT_EQ (restored.value ("release"), release);
    std::vector<std::vector<float>> input (1, std::vector<float> (4800));
    // A sine of amplitude 0.3 with a period of about 126 samples, so roughly 38 cycles pass
    // through the gate.
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = 0.3f * std::sin (0.05f * static_cast<float> (i));
    // Bypass is switched off explicitly so that the audio runs through the gate with the threshold
    // the not-a-number left behind.
    effect.request ("MasterBypassID", 0.0);
    const auto output = effect.run (input, {512});
    // A not-a-number that had reached the gain would spread into the samples; the test stops at
    // the first one.
    for (const float sample : output[0])
        ASSERT_TRUE (std::isfinite (sample));
}
