/*
 * Checks the parameters as a host sees them: their order and details, defaults, value texts,
 * changes and refusals. Values cross the interface normalised to 0..1, so the tests convert plain
 * ranges with a small helper. Where the processor itself is the authority, an in-process copy
 * gives the expected answer, either parameter by parameter or by comparing whole states after the
 * same changes. Master bypass has no counterpart in that copy and is checked against fixed values.
 */
#include "AaxFixture.h"

#include <cmath>
#include <limits>

namespace
{
// Linear position in the range: -68 in -80..-10 is 12 / 70, about 0.171. The two limits must
// differ, and a value outside them gives a result outside 0..1.
double normalised (double value, double minimum, double maximum)
{
    return (value - minimum) / (maximum - minimum);
}
} // namespace

TEST_F (AaxHostTest, HostSeesThreeParametersThenMasterBypass)
{
    aaxhost::Instance instance (effectParametersProcedure());
    EXPECT_EQ (instance.parameterIds(),
               (std::vector<std::string>{"threshold", "attack", "release", "MasterBypassID"}));

    // Names, defaults and steps of the three are the processor's own, read here from this process's copy.
    InProcessPlugin plugin;
    const auto& parameters = plugin.processor().getParameters();
    ASSERT_EQ (parameters.size(), 3);
    // The module lists one parameter more than the processor has. Index 3 is the bypass, so it
    // must not be looked up in the copy's three.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        TvAaxParameterInfo info{};
        info.structSize = sizeof (info);
        ASSERT_EQ (instance.f().getParameterInfo (instance.get(), i, &info), TVAAX_OK);
        if (i < 3)
        {
            EXPECT_EQ (std::string (info.name), parameters[i]->getName (63).toStdString());
            EXPECT_DOUBLE_EQ (info.defaultValue, parameters[i]->getDefaultValue());
            EXPECT_EQ (info.numberOfSteps, parameters[i]->getNumSteps());
        }
        else
        {
            EXPECT_STREQ (info.name, "Master Bypass");
            EXPECT_EQ (info.defaultValue, 0.0);
            EXPECT_EQ (info.numberOfSteps, 2);
        }
        EXPECT_EQ (info.automatable, 1);
    }

    TvAaxParameterInfo past{};
    past.structSize = sizeof (past);
    // Both ends are tried: 4 is the first index past the bypass, and a negative index gets the
    // same answer.
    EXPECT_EQ (instance.f().getParameterInfo (instance.get(), 4, &past), TVAAX_ERR_NO_MORE_ITEMS);
    EXPECT_EQ (instance.f().getParameterInfo (instance.get(), -1, &past), TVAAX_ERR_NO_MORE_ITEMS);
}

TEST_F (AaxHostTest, NewInstanceHoldsTheDefaults)
{
    aaxhost::Instance instance (effectParametersProcedure());
    // The three expected positions are about 0.171, 0.519 and 0.394. The tolerance leaves room for
    // single-precision rounding; the bypass below is exactly 0 and needs none.
    EXPECT_NEAR (instance.value ("threshold"), normalised (-68.0, -80.0, -10.0), 1e-6);
    EXPECT_NEAR (instance.value ("attack"), normalised (26.0, 0.1, 50.0), 1e-6);
    EXPECT_NEAR (instance.value ("release"), normalised (200.0, 5.0, 500.0), 1e-6);
    EXPECT_EQ (instance.value (TVAAX_MASTER_BYPASS_ID), 0.0);
}

TEST_F (AaxHostTest, ValueTextsAreTheProcessorsWithOneDecimalAndUnit)
{
    aaxhost::Instance instance (effectParametersProcedure());
    // The rows take both ends of the threshold range and values between. -45.03 is there for its
    // second decimal, which has to disappear: the text is -45.0 dB.
    const struct
    {
        const char* id;
        double normalisedValue;
        const char* text;
    } cases[] = {
        {"threshold", normalised (-68.0, -80.0, -10.0), "-68.0 dB"},
        {"threshold", 0.0, "-80.0 dB"},
        {"threshold", 1.0, "-10.0 dB"},
        {"threshold", normalised (-45.03, -80.0, -10.0), "-45.0 dB"},
        {"attack", 0.0, "0.1 ms"},
        {"attack", normalised (12.3, 0.1, 50.0), "12.3 ms"},
        {"release", normalised (250.0, 5.0, 500.0), "250.0 ms"},
        {"release", 1.0, "500.0 ms"},
        {TVAAX_MASTER_BYPASS_ID, 0.0, "Off"},
        {TVAAX_MASTER_BYPASS_ID, 1.0, "On"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (instance.text (c.id, c.normalisedValue), c.text) << c.id << " at " << c.normalisedValue;

    // A limit of three characters cuts "500.0 ms" down to "500".
    EXPECT_EQ (instance.text ("release", 1.0, 3), "500");

    // "-80.0 dB" needs eight characters and a terminator, so four bytes can't hold it. A short
    // buffer is an error, unlike the length limit above, which shortens the text.
    char tiny[4] = {};
    EXPECT_EQ (
        instance.f().getParameterValueString (instance.get(), "threshold", 0.0, 0, tiny, sizeof (tiny)),
        TVAAX_ERR_BUFFER_TOO_SMALL);
}

TEST_F (AaxHostTest, HostChangesReachTheProcessorSnappedAndAreNotEchoed)
{
    aaxhost::Instance instance (effectParametersProcedure());
    aaxhost::RecordingController hostSide;
    const auto controller = hostSide.controller();
    // With a controller attached, a change sent back to the host would be recorded; without one,
    // the check for echoes would prove nothing.
    ASSERT_EQ (instance.f().initialize (instance.get(), &controller), TVAAX_OK);

    InProcessPlugin plugin;
    const struct
    {
        const char* id;
        float value;
    } changes[] = {{"threshold", 0.50043f}, {"attack", 0.1f}, {"release", 0.977f}};

    // Both copies get the same single-precision value, so a difference in their states can't come
    // from the input. Threshold 0.50043 is about -44.97 dB, between the steps, and reads back as
    // -45.0 dB.
    for (const auto& change : changes)
    {
        ASSERT_EQ (instance.set (change.id, change.value), TVAAX_OK);
        plugin.setNormalised (change.id, change.value);
    }

    // The module's processor now holds exactly what this process's copy holds after the same changes.
    EXPECT_EQ (instance.chunk (TVAAX_CHUNK_PLUGIN_STATE), plugin.state());
    EXPECT_EQ (instance.text ("threshold", instance.value ("threshold")), "-45.0 dB");
    EXPECT_TRUE (hostSide.changes.empty()) << "a change from the host came back to it";

    // The bypass has two steps, so 0.7 goes to 1. Attack at 7.0 lies beyond the range and is held
    // at its upper end instead of being refused.
    ASSERT_EQ (instance.set (TVAAX_MASTER_BYPASS_ID, 0.7), TVAAX_OK);
    EXPECT_EQ (instance.value (TVAAX_MASTER_BYPASS_ID), 1.0);
    ASSERT_EQ (instance.set ("attack", 7.0), TVAAX_OK);
    EXPECT_EQ (instance.value ("attack"), 1.0);
}

TEST_F (AaxHostTest, UnknownIdentifiersAndNonNumbersAreRefusedAndChangeNothing)
{
    aaxhost::Instance instance (effectParametersProcedure());
    // Taken before the refused calls and compared at the end, so a call that reports an error but
    // still alters a value is caught.
    const auto before = instance.chunk (TVAAX_CHUNK_CONTROLS);

    double value = 0.0;
    char text[32] = {};
    // Identifiers are case-sensitive; the real one is "threshold".
    EXPECT_EQ (instance.set ("Threshold", 0.5), TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (instance.set ("byps", 1.0), TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (instance.f().getParameterNormalizedValue (instance.get(), "gain", &value),
               TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (instance.f().getParameterValueString (instance.get(), "gain", 0.5, 0, text, sizeof (text)),
               TVAAX_ERR_UNKNOWN_ID);
    // A finite value out of range is limited, but NaN and infinity are refused outright.
    EXPECT_EQ (instance.set ("threshold", std::numeric_limits<double>::quiet_NaN()), TVAAX_ERR_INVALID_DATA);
    EXPECT_EQ (instance.set ("release", std::numeric_limits<double>::infinity()), TVAAX_ERR_INVALID_DATA);
    EXPECT_EQ (instance.set (nullptr, 0.5), TVAAX_ERR_NULL_ARGUMENT);

    EXPECT_EQ (instance.chunk (TVAAX_CHUNK_CONTROLS), before);
}
