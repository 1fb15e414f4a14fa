/*
 * Checks what the module tells a host during registration and how it behaves when the host
 * refuses. The fixture has already registered once into the recording collection, so the first
 * tests just read that recording, while the later ones register again with collections of their
 * own. Expected identifiers and properties are written out here, and the offered layouts are
 * compared with what an in-process copy of the processor accepts. The shared trace shows that
 * registration cleans up its temporary processor on success and on refusal.
 */
#include "AaxFixture.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

using aaxhost::fourCC;

namespace
{
// One channel layout with the two four-character type ids it is registered under.
struct ExpectedComponent
{
    uint32_t inputStem;
    uint32_t outputStem;
    const char* nativeTypeId;
    const char* audioSuiteTypeId;
};

// Compared by position with the recorded components, so the order here is the order of
// registration. Within a row the two ids differ in their second letter; between rows, in the last
// two.
constexpr ExpectedComponent expectedComponents[] = {
    {TVAAX_STEM_MONO, TVAAX_STEM_MONO, "jcbb", "jybb"},
    {TVAAX_STEM_STEREO, TVAAX_STEM_STEREO, "jccc", "jycc"},
};

// Gives the complete set for a component. The test compares whole maps, so a property that is
// missing, extra or different makes it fail.
std::map<uint32_t, int32_t> expectedProperties (const ExpectedComponent& c)
{
    // Reads exactly four characters, so the text must have at least that many.
    const auto code = [] (const char* text)
    { return static_cast<int32_t> (TVAAX_FOURCC (text[0], text[1], text[2], text[3])); };

    return {
        {TVAAX_PROPERTY_MANUFACTURER_ID, code ("Oskd")},
        {TVAAX_PROPERTY_PRODUCT_ID, code ("Trvl")},
        {TVAAX_PROPERTY_PLUGIN_ID_NATIVE, code (c.nativeTypeId)},
        {TVAAX_PROPERTY_PLUGIN_ID_AUDIOSUITE, code (c.audioSuiteTypeId)},
        {TVAAX_PROPERTY_INPUT_STEM_FORMAT, static_cast<int32_t> (c.inputStem)},
        {TVAAX_PROPERTY_OUTPUT_STEM_FORMAT, static_cast<int32_t> (c.outputStem)},
        {TVAAX_PROPERTY_CAN_BYPASS, 1},
        {TVAAX_PROPERTY_USES_GENERIC_GUI, 0},
        {TVAAX_PROPERTY_SUPPORTS_MULTI_MONO, 1},
        {TVAAX_PROPERTY_OBSERVES_TRANSPORT, 1},
    };
}
} // namespace

TEST_F (AaxHostTest, CollectionCarriesIdentifierManufacturerPackagesAndVersion)
{
    ASSERT_EQ (description.effects.size(), 1u);
    EXPECT_EQ (description.effects.front().first, "com.OSKELDAUDIO.TORVALE");
    EXPECT_EQ (description.manufacturer, "OSKELD AUDIO");
    // The package name is given twice but the version once, so the two lists differ in length.
    EXPECT_EQ (description.packageNames, (std::vector<std::string>{"TORVALE", "TORVALE"}));
    EXPECT_EQ (description.packageVersions, (std::vector<uint32_t>{0x10400u}));
}

TEST_F (AaxHostTest, EffectHasOneNameDynamicsCategoryTwoProceduresAndNoMetersOrPageTables)
{
    const auto& effect = description.onlyEffect();
    EXPECT_EQ (effect.names, (std::vector<std::string>{"TORVALE"}));
    EXPECT_EQ (effect.categories, (std::vector<uint32_t>{2u}));
    EXPECT_TRUE (effect.meters.empty());
    EXPECT_TRUE (effect.pageTables.empty());

    ASSERT_EQ (effect.procedures.size(), 2u);
    EXPECT_NE (effect.procedure (TVAAX_PROC_CREATE_GUI), nullptr);
    EXPECT_NE (effect.procedure (TVAAX_PROC_CREATE_EFFECT_PARAMETERS), nullptr);
    // The same function under both ids would pass the null checks but give the host the wrong kind
    // of object for one of them.
    EXPECT_NE (effect.procedure (TVAAX_PROC_CREATE_GUI),
               effect.procedure (TVAAX_PROC_CREATE_EFFECT_PARAMETERS));
}

TEST_F (AaxHostTest, ComponentsAreMonoThenStereoWithTheirPropertiesAndNothingElse)
{
    const auto& components = description.onlyEffect().components;
    // Fatal on purpose: the loop uses the same index for both lists.
    ASSERT_EQ (components.size(), std::size (expectedComponents));

    for (size_t i = 0; i < components.size(); ++i)
    {
        SCOPED_TRACE ("component " + std::to_string (i));
        const auto& component = *components[i];
        // A map keeps one entry for each id, so a property given twice makes it smaller than the
        // recorded list.
        const std::map<uint32_t, int32_t> properties (component.properties.begin(),
                                                      component.properties.end());

        EXPECT_EQ (properties.size(), component.properties.size()) << "a property was given twice";
        EXPECT_EQ (properties, expectedProperties (expectedComponents[i]));
        EXPECT_EQ (fourCC (static_cast<uint32_t> (*component.property (TVAAX_PROPERTY_PLUGIN_ID_NATIVE))),
                   expectedComponents[i].nativeTypeId);

        // Beyond the property maps, the optional parts of a component have to be absent: side
        // chain, extra outputs, MIDI nodes and meter taps.
        EXPECT_FALSE (component.property (TVAAX_PROPERTY_SIDECHAIN_STEM_FORMAT).has_value());
        EXPECT_EQ (component.sideChainInputs, 0);
        EXPECT_TRUE (component.auxOutputStems.empty());
        EXPECT_TRUE (component.midiNodes.empty());
        EXPECT_TRUE (component.meterTaps.empty());
    }
}

TEST_F (AaxHostTest, OfferedComponentsAreExactlyTheLayoutsTheProcessorAccepts)
{
    // Independent of the module's own walk: ask this process's copy of the processor directly.
    InProcessPlugin plugin;
    // Tried as input and as output, the six formats give 36 pairs, including unequal ones such as
    // mono in and stereo out.
    const std::vector<std::pair<uint32_t, juce::AudioChannelSet>> candidates{
        {TVAAX_STEM_MONO, juce::AudioChannelSet::mono()},
        {TVAAX_STEM_STEREO, juce::AudioChannelSet::stereo()},
        {TVAAX_STEM_LCR, juce::AudioChannelSet::createLCR()},
        {TVAAX_STEM_QUAD, juce::AudioChannelSet::quadraphonic()},
        {TVAAX_STEM_5_1, juce::AudioChannelSet::create5point1()},
        {TVAAX_STEM_7_1, juce::AudioChannelSet::create7point1()},
    };

    std::set<std::pair<uint32_t, uint32_t>> accepted;
    for (const auto& in : candidates)
        for (const auto& out : candidates)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in.second);
            layout.outputBuses.add (out.second);
            // Asks without applying the layout, so one processor can answer for all the pairs.
            if (plugin.processor().checkBusesLayoutSupported (layout))
                accepted.insert ({in.first, out.first});
        }

    std::set<std::pair<uint32_t, uint32_t>> offered;
    for (const auto* component : description.onlyEffect().components)
        offered.insert ({static_cast<uint32_t> (*component->property (TVAAX_PROPERTY_INPUT_STEM_FORMAT)),
                         static_cast<uint32_t> (*component->property (TVAAX_PROPERTY_OUTPUT_STEM_FORMAT))});

    // Equality works both ways: it fails if the module leaves out an accepted layout and if it
    // offers one the processor would turn down.
    EXPECT_EQ (offered, accepted);
}

TEST_F (AaxHostTest, RegistrationUsesOneAaxMarkedProcessorDeletedBeforeReturningAndNoEditor)
{
    // Only the fixture's own registration has run by now, so these two records are its processor's
    // whole life.
    ASSERT_EQ (trace.records.size(), 2u);
    EXPECT_EQ (trace.records[0].kind, TVAAX_TRACE_PROCESSOR_CREATED);
    EXPECT_EQ (trace.records[0].detail, "AAX");
    EXPECT_EQ (trace.records[1].kind, TVAAX_TRACE_PROCESSOR_DELETED);
    EXPECT_EQ (trace.records[1].object, trace.records[0].object);
    EXPECT_FALSE (trace.records[1].editorStillOpen);
    EXPECT_EQ (trace.count (TVAAX_TRACE_EDITOR_CREATED), 0);

    // Created before the first description call, deleted after the last, inside the call.
    ASSERT_GE (description.calls.size(), 3u);
    EXPECT_EQ (description.calls.front(), "trace:processorCreated");
    EXPECT_EQ (description.calls.back(), "trace:processorDeleted");
    // The effect is added as the last description call, once its description is complete. The size
    // check above keeps this index within the list.
    EXPECT_EQ (description.calls[description.calls.size() - 2], "addEffect");
}

TEST_F (AaxHostTest, RepeatedRegistrationDescribesTheSameWithAFreshProcessorEachTime)
{
    aaxhost::RecordingCollection again;
    const auto secondCollection = again.collection();
    const auto tracedBefore = trace.records.size();

    ASSERT_EQ (api().registerPlugin (&host, &secondCollection), TVAAX_OK);

    std::vector<std::string> firstCalls;
    // Trace events go to the fixture's list and not to the second collection's. Its list therefore
    // holds entries from both registrations that have to be left out before the two are compared.
    std::copy_if (description.calls.begin(), description.calls.end(), std::back_inserter (firstCalls),
                  [] (const std::string& call) { return call.rfind ("trace:", 0) != 0; });
    EXPECT_EQ (again.calls, firstCalls);
    const auto& first = description.onlyEffect();
    const auto& second = again.onlyEffect();
    ASSERT_EQ (second.components.size(), first.components.size());
    for (size_t i = 0; i < first.components.size(); ++i)
        EXPECT_EQ (second.components[i]->properties, first.components[i]->properties);

    const auto traced = trace.since (tracedBefore);
    ASSERT_EQ (traced.size(), 2u);
    // The first processor is long gone, so this relies on the trace giving objects values that
    // aren't used again after deletion.
    EXPECT_NE (traced[0].object, trace.records[0].object);
}

TEST_F (AaxHostTest, HostRefusingAnyDescriptionCallFailsRegistrationAndStillDeletesTheProcessor)
{
    // Built from the calls the fixture recorded, so a new kind of description call is covered
    // without a change here. It is a separate copy because the registrations below add trace
    // entries to the list it comes from.
    std::set<std::string> callNames;
    for (const auto& call : description.calls)
        if (call.rfind ("trace:", 0) != 0)
            callNames.insert (call);
    // Guards against a loop that passes because it had hardly anything to refuse.
    ASSERT_GE (callNames.size(), 8u);

    for (const auto& refused : callNames)
    {
        SCOPED_TRACE (refused);
        aaxhost::RecordingCollection refusing;
        refusing.refuse = refused;
        const auto refusingCollection = refusing.collection();
        const auto tracedBefore = trace.records.size();

        EXPECT_EQ (api().registerPlugin (&host, &refusingCollection), TVAAX_ERR_HOST_REFUSED);

        // The refused call is recorded too, so it has to be the last entry.
        EXPECT_EQ (refusing.calls.back(), refused) << "the module went on after a refusal";
        // Adding the effect comes last in a registration, so a refusal at an earlier call must
        // leave the host with no half-described effect.
        EXPECT_TRUE (refusing.effects.empty());
        const auto traced = trace.since (tracedBefore);
        ASSERT_EQ (traced.size(), 2u);
        EXPECT_EQ (traced[0].kind, TVAAX_TRACE_PROCESSOR_CREATED);
        EXPECT_EQ (traced[1].kind, TVAAX_TRACE_PROCESSOR_DELETED);
        // Checked in each round, so the name in the scoped trace tells which refusal left
        // something alive.
        EXPECT_EQ (api().canUnloadNow (&host), TVAAX_OK);
    }
}

TEST_F (AaxHostTest, IncompleteCollectionIsRefusedBeforeAnyProcessorIsMade)
{
    const auto tracedBefore = trace.records.size();

    // A fresh copy for each case, so that one fault at a time is tested and the fixture's
    // collection stays whole.
    auto missingFunction = description.collection();
    missingFunction.componentAddMeterTap = nullptr;
    EXPECT_EQ (api().registerPlugin (&host, &missingFunction), TVAAX_ERR_NULL_ARGUMENT);

    auto olderStruct = description.collection();
    // One pointer short, like a struct from before its last function was added. The size has to be
    // judged before that member is read.
    olderStruct.structSize = sizeof (TvAaxCollection) - sizeof (void*);
    EXPECT_EQ (api().registerPlugin (&host, &olderStruct), TVAAX_ERR_BAD_STRUCT);

    EXPECT_EQ (api().registerPlugin (&host, nullptr), TVAAX_ERR_NULL_ARGUMENT);
    // No record was added by the three attempts, so the collection is checked before a processor
    // is created.
    EXPECT_EQ (trace.records.size(), tracedBefore);
}
