// What a host sees of one instance created from the built module: its buses, the arrangements it
// accepts, the parameters its controller lists and its one program.

#include "ExpectedIdentity.h"
#include "RawHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>

using namespace rawhost;
namespace SpeakerArr = Steinberg::Vst::SpeakerArr;

namespace
{
// Gives a test a fresh instance made from the loaded module, with short names for its three
// interfaces. A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use
// plugin without checking it for null.
class Vst3Instance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = module.factory();
        ASSERT_TRUE (factory);
        plugin = std::make_unique<RawPlugin> (*factory);
        ASSERT_TRUE (plugin->isComplete());
    }

    // Lets the instance go while the factory and the module are still held.
    void TearDown() override { plugin.reset(); }

    Vst::IComponent& component() const { return plugin->getComponent(); }
    Vst::IAudioProcessor& processor() const { return plugin->getProcessor(); }
    Vst::IEditController& controller() const { return plugin->getController(); }

    // Asks the controller for the text of a normalised value. A refusal comes back as a marker
    // that matches no expected text, so the comparison in the caller fails and shows the reason.
    std::string valueText (Vst::ParamID id, double normalised) const
    {
        Vst::String128 result{};
        if (controller().getParamStringByValue (id, normalised, result) != kResultOk)
            return "<refused>";
        return text (result);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // plug-in and then the factory are released before the module that made them.
    LoadedModule module;
    Ref<IPluginFactory> factory;
    std::unique_ptr<RawPlugin> plugin;
};

// Widens character by character, which is right for ASCII only. The closing zero is needed because
// the controller is handed a bare pointer without a length.
std::vector<Vst::TChar> wide (const std::string& ascii)
{
    std::vector<Vst::TChar> result (ascii.begin(), ascii.end());
    result.push_back (0);
    return result;
}
} // namespace

// Checks a new instance before any arrangement has been requested, so the two channels and the
// stereo arrangement found here are the plug-in's own starting point.
TEST_F (Vst3Instance, HasOneMainAudioBusEachWayAndNoEventBus)
{
    EXPECT_EQ (component().getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component().getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component().getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component().getBusCount (Vst::kEvent, Vst::kOutput), 0);

    const struct
    {
        Vst::BusDirection direction;
        const char* name;
    } buses[] = {{Vst::kInput, "Input"}, {Vst::kOutput, "Output"}};

    for (const auto& bus : buses)
    {
        SCOPED_TRACE (bus.name);
        Vst::BusInfo info{};
        ASSERT_EQ (component().getBusInfo (Vst::kAudio, bus.direction, 0, info), kResultOk);
        EXPECT_EQ (text (info.name), bus.name);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        // A host reads this flag to learn that the bus should be on from the start.
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);

        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (processor().getBusArrangement (bus.direction, 0, arrangement), kResultOk);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo);
    }
}

// The cases run one after another on the same instance, so a request is judged from whatever
// arrangement the one before it left behind. The surround pair has two channels like stereo, so a
// plug-in that only counted channels would wrongly accept it.
TEST_F (Vst3Instance, AcceptsMonoAndStereoThroughAndRefusesEveryOtherArrangement)
{
    const struct
    {
        const char* what;
        Vst::SpeakerArrangement in, out;
        bool accepted;
    } cases[] = {
        {"mono to mono", SpeakerArr::kMono, SpeakerArr::kMono, true},
        {"stereo to stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true},
        {"mono to stereo", SpeakerArr::kMono, SpeakerArr::kStereo, false},
        {"stereo to mono", SpeakerArr::kStereo, SpeakerArr::kMono, false},
        {"surround pair, two channels but not left and right", SpeakerArr::kStereoSurround,
         SpeakerArr::kStereoSurround, false},
        {"LCR", SpeakerArr::k30Cine, SpeakerArr::k30Cine, false},
        {"quad", SpeakerArr::k40Music, SpeakerArr::k40Music, false},
        {"5.1", SpeakerArr::k51, SpeakerArr::k51, false},
        {"7.1", SpeakerArr::k71Cine, SpeakerArr::k71Cine, false},
        {"input switched off", SpeakerArr::kEmpty, SpeakerArr::kStereo, false},
        {"output switched off", SpeakerArr::kStereo, SpeakerArr::kEmpty, false},
        {"both switched off", SpeakerArr::kEmpty, SpeakerArr::kEmpty, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Working copies, because setBusArrangements takes pointers to non-const values and the
        // table is const.
        auto in = c.in, out = c.out;
        const auto result = processor().setBusArrangements (&in, 1, &out, 1);
        // Only acceptance is compared, so a refusal may carry whichever other result code the
        // plug-in returns.
        EXPECT_EQ (result == kResultTrue, c.accepted);

        // After a refusal the plug-in offers its nearest arrangement, which the host reads back:
        // it must be one the plug-in can run.
        Vst::SpeakerArrangement nowIn = 0, nowOut = 0;
        ASSERT_EQ (processor().getBusArrangement (Vst::kInput, 0, nowIn), kResultTrue);
        ASSERT_EQ (processor().getBusArrangement (Vst::kOutput, 0, nowOut), kResultTrue);
        if (c.accepted)
        {
            EXPECT_EQ (nowIn, c.in);
            EXPECT_EQ (nowOut, c.out);
        }
        // After a refusal either mono or stereo will do, provided both sides agree; the test does
        // not fix which one is offered.
        EXPECT_TRUE ((nowIn == SpeakerArr::kMono || nowIn == SpeakerArr::kStereo) && nowIn == nowOut)
            << std::hex << nowIn << " to " << nowOut;
    }
}

// Position counts as well as content: the index asked of the controller is also the index into
// expected::parameters. The count is asserted first because the loop relies on four entries.
TEST_F (Vst3Instance, ListsThreeGateParametersThenTheBypassWithNoProgramParameter)
{
    ASSERT_EQ (controller().getParameterCount(), 4);

    for (int32 index = 0; index < 4; ++index)
    {
        const auto& wanted = expected::parameters[index];
        SCOPED_TRACE (wanted.title);

        Vst::ParameterInfo info{};
        ASSERT_EQ (controller().getParameterInfo (index, info), kResultOk);
        EXPECT_EQ (info.id, wanted.id);
        EXPECT_EQ (text (info.title), wanted.title);
        EXPECT_EQ (text (info.units), "") << "the unit belongs to the value text only";
        // For the threshold this is (-68 + 80) / 70, about 0.171. The tolerance leaves room for
        // the float arithmetic in expected::normalised.
        EXPECT_NEAR (info.defaultNormalizedValue, expected::normalised (wanted, wanted.defaultValue), 1e-6);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsProgramChange), 0);
        EXPECT_NE ((info.flags & Vst::ParameterInfo::kCanAutomate), 0);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, wanted.isBypass);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsReadOnly), 0);

        // The gate's parameters are continuous for the host (their 0.1 snapping shows in the
        // text); the bypass is a switch.
        EXPECT_EQ (info.stepCount, wanted.isBypass ? 1 : 0);

        // A new controller must sit on its own defaults. Both numbers come from the controller, so
        // the tolerance can be much tighter than above.
        EXPECT_NEAR (controller().getParamNormalized (wanted.id), info.defaultNormalizedValue, 1e-9);

        // The bypass has no expected texts in the table, so its wording is left unchecked.
        if (wanted.defaultText != nullptr)
        {
            EXPECT_EQ (valueText (wanted.id, info.defaultNormalizedValue), wanted.defaultText);
            // Normalised 0 and 1 are the ends of the range, for the threshold -80.0 dB and -10.0
            // dB.
            EXPECT_EQ (valueText (wanted.id, 0.0), wanted.minimumText);
            EXPECT_EQ (valueText (wanted.id, 1.0), wanted.maximumText);
        }
    }
}

// Follows the path a host takes to the preset menu: from the controller to its unit interface,
// then to the program list, and from the root unit back to that list by its ID.
TEST_F (Vst3Instance, ListsOneNamedProgramInTheRootUnitsProgramList)
{
    auto units = queryAs<Vst::IUnitInfo> (&controller(), Vst::IUnitInfo_iid);
    ASSERT_TRUE (units);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Vst::UnitInfo root{};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    // Without this link a host could find the list but not tell that it belongs to the root unit.
    EXPECT_EQ (root.programListId, list.id);

    // A nameless program shows as a blank entry in the host's preset menu.
    Vst::String128 name{};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (text (name), expected::programName);
}

TEST_F (Vst3Instance, ValueTextsSnapToTheStepWithOneDecimal)
{
    const auto& threshold = expected::parameters[0];
    const auto& attack = expected::parameters[1];
    const auto& release = expected::parameters[2];

    // The threshold spans 70 dB, so 0.5 is -45 dB and an offset of 0.0001 is 0.007 dB, which must
    // vanish in the text. The values either side of a rounding point show that the text goes to
    // the nearest tenth: -30.04 gives -30.0 and -30.06 gives -30.1. For the release, 499.96 rounds
    // up to the very end of the range.
    const struct
    {
        const expected::Parameter& parameter;
        double normalised;
        const char* text;
    } cases[] = {
        {threshold, 0.5 + 1.0e-4, "-45.0 dB"}, // a little above -45 dB snaps to the step
        {threshold, 0.5 - 1.0e-4, "-45.0 dB"},
        {threshold, expected::normalised (threshold, -30.04f), "-30.0 dB"},
        {threshold, expected::normalised (threshold, -30.06f), "-30.1 dB"},
        {attack, expected::normalised (attack, 12.3f), "12.3 ms"},
        {attack, expected::normalised (attack, 0.14f), "0.1 ms"},
        {release, expected::normalised (release, 250.0f), "250.0 ms"},
        {release, expected::normalised (release, 499.96f), "500.0 ms"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (valueText (c.parameter.id, c.normalised), c.text);
    }
}

TEST_F (Vst3Instance, TypedTextSetsTheNumberAndIgnoresTheUnit)
{
    const auto& threshold = expected::parameters[0];
    const auto& release = expected::parameters[2];

    // The third case gives the threshold a unit that is not its own, and the number must still be
    // taken as it stands. A plain -30 is 50 / 70 of the threshold's range, about 0.714.
    const struct
    {
        const expected::Parameter& parameter;
        const char* typed;
        float plain;
    } cases[] = {
        {threshold, "-30 dB", -30.0f},
        {threshold, "-30", -30.0f},
        {threshold, "-30 ms", -30.0f},
        {release, "250.0 ms", 250.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A named, writable buffer, since the interface takes a non-const pointer that must stay
        // valid during the call.
        auto typed = wide (c.typed);
        // Starts outside the 0 to 1 range, so a call that reports success without writing a value
        // fails the check below.
        Vst::ParamValue normalised = -1.0;
        ASSERT_EQ (controller().getParamValueByString (c.parameter.id, typed.data(), normalised), kResultOk);
        EXPECT_NEAR (normalised, expected::normalised (c.parameter, c.plain), 1e-6);
    }
}
