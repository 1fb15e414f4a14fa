/*
 * Checks the module as a loadable library: its binary interface, exported symbols, startup and
 * shutdown rules, object lifetimes, class factories and unloading. The plain tests load the module
 * themselves because they need it before startup, after shutdown or fully unloaded; the fixture
 * tests start from a module that is already registered. Lifetimes are followed through trace
 * records, where registration itself accounts for one processor created and deleted before any
 * instance exists.
 */
#include "AaxFixture.h"

#include <cstddef>
#include <cstring>
#include <iterator>

using aaxhost::LoadedModule;

// Answers from the C side by index, so its numbering has to follow the order of the array in the
// test below.
extern "C" size_t torvaleAaxLayoutSeenFromC (int which);

TEST (AaxModule, InterfaceHasTheSameLayoutInCAndCpp)
{
    // The sizes show a member added or removed, as far as padding doesn't hide it; the offsets
    // show a shift in front of the named member.
    const size_t seenFromCpp[] = {sizeof (TvAaxCollection),    sizeof (TvAaxEffectParametersFunctions),
                                  sizeof (TvAaxGuiFunctions),  offsetof (TvAaxTraceEvent, editorStillOpen),
                                  sizeof (TvAaxParameterInfo), offsetof (TvAaxController, getTransportState)};
    for (int i = 0; i < static_cast<int> (std::size (seenFromCpp)); ++i)
        EXPECT_EQ (torvaleAaxLayoutSeenFromC (i), seenFromCpp[i]) << i;
}

TEST (AaxModule, ExportsTheEntryPointsAndNoneOfTheProgram)
{
    LoadedModule module;
    ASSERT_TRUE (module.isOpen()) << module.loadError();

    for (const char* name : {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                             "ACFCanUnloadNow", "ACFStartup", "ACFShutdown", "ACFGetSDKVersion"})
        EXPECT_NE (module.symbol (name), nullptr) << name;

    // createPluginFilter is looked up both plainly and under its C++ mangled name, since either
    // linkage would make it visible to the host process.
    for (const char* name :
         {"createPluginFilter", "GetPluginFactory", "InitDll", "ExitDll", "_Z18createPluginFilterv"})
        EXPECT_EQ (module.symbol (name), nullptr) << name;
}

TEST (AaxModule, ReportsSdkVersion2Point9)
{
    LoadedModule module;
    ASSERT_TRUE (module.isOpen()) << module.loadError();

    uint64_t version = 0;
    ASSERT_EQ (module.api().getSdkVersion (&version), TVAAX_OK);
    EXPECT_EQ (TVAAX_SDK_VERSION_MAJOR (version), 2u);
    EXPECT_EQ (TVAAX_SDK_VERSION_MINOR (version), 9u);
    EXPECT_EQ (module.api().getSdkVersion (nullptr), TVAAX_ERR_NULL_ARGUMENT);
}

TEST (AaxModule, RefusesRegistrationBeforeStartupAndAfterTheLastShutdown)
{
    LoadedModule module;
    ASSERT_TRUE (module.isOpen()) << module.loadError();
    const auto& api = module.api();
    aaxhost::RecordingCollection description;
    const auto collection = description.collection();
    TvAaxClassInfo info{};
    // The caller states the size of its struct before the call, which lets the module reject one
    // laid out differently.
    info.structSize = sizeof (info);

    EXPECT_EQ (api.registerPlugin (nullptr, &collection), TVAAX_ERR_NOT_STARTED);
    EXPECT_EQ (api.registerComponent (nullptr, 0, &info), TVAAX_ERR_NOT_STARTED);
    EXPECT_EQ (api.shutdown (nullptr), TVAAX_ERR_NOT_STARTED);

    // Uses nest: registration works until the last of two shutdowns.
    ASSERT_EQ (api.startup (nullptr), TVAAX_OK);
    ASSERT_EQ (api.startup (nullptr), TVAAX_OK);
    EXPECT_EQ (api.shutdown (nullptr), TVAAX_OK);
    EXPECT_EQ (api.registerPlugin (nullptr, &collection), TVAAX_OK);
    EXPECT_EQ (api.shutdown (nullptr), TVAAX_OK);
    EXPECT_EQ (api.registerPlugin (nullptr, &collection), TVAAX_ERR_NOT_STARTED);
    // Shows that the one accepted registration really described the plug-in and didn't just return
    // success.
    EXPECT_TRUE (description.calls.size() > 0);

    TvAaxHost tooSmall{};
    // Four bytes can't hold the host struct, so startup refuses it. No use was opened, and no
    // shutdown follows.
    tooSmall.structSize = 4;
    EXPECT_EQ (api.startup (&tooSmall), TVAAX_ERR_BAD_STRUCT);
}

TEST_F (AaxHostTest, LiveInstanceKeepsTheModuleBusyUntilDestroyed)
{
    {
        // Lives in an inner scope so that the last check of the test runs after it is destroyed.
        aaxhost::Instance instance (effectParametersProcedure());
        EXPECT_EQ (api().canUnloadNow (&host), TVAAX_ERR_BUSY);
        EXPECT_EQ (api().shutdown (&host), TVAAX_ERR_BUSY);

        // Refused shutdown left the module started and tracing.
        const auto tracedBefore = trace.records.size();
        aaxhost::RecordingCollection again;
        const auto collectionAgain = again.collection();
        EXPECT_EQ (api().registerPlugin (&host, &collectionAgain), TVAAX_OK);
        // One registration adds exactly two records, a processor created and deleted. If the
        // refused shutdown had dropped the host, nothing would be traced here.
        EXPECT_EQ (trace.records.size(), tracedBefore + 2);
    }
    EXPECT_EQ (api().canUnloadNow (&host), TVAAX_OK);
}

TEST_F (AaxHostTest, EachInstanceOwnsOneProcessorDeletedWithIt)
{
    const auto tracedBefore = trace.records.size();
    {
        aaxhost::Instance first (effectParametersProcedure());
        aaxhost::Instance second (effectParametersProcedure());
        // Starts after registration's records, so it holds the two instances' processors in order
        // of creation.
        const auto created = trace.since (tracedBefore);
        ASSERT_EQ (created.size(), 2u);
        for (const auto& record : created)
        {
            EXPECT_EQ (record.kind, TVAAX_TRACE_PROCESSOR_CREATED);
            EXPECT_EQ (record.detail, "AAX");
        }
        EXPECT_NE (created[0].object, created[1].object);

        first.destroy();
        // Skips both creations; what remains is the effect of destroying the first instance, which
        // must leave the second one's processor alone.
        const auto afterFirst = trace.since (tracedBefore + 2);
        ASSERT_EQ (afterFirst.size(), 1u);
        EXPECT_EQ (afterFirst[0].kind, TVAAX_TRACE_PROCESSOR_DELETED);
        EXPECT_EQ (afterFirst[0].object, created[0].object);
    }
    // Registration's processor is in these counts as well: three created and three deleted.
    EXPECT_EQ (trace.count (TVAAX_TRACE_PROCESSOR_CREATED), trace.count (TVAAX_TRACE_PROCESSOR_DELETED));
}

TEST_F (AaxHostTest, ClassFactoryHandsOutTheRegisteredProcedures)
{
    // The order is part of the test, since the position in this list is the index passed to
    // registerComponent.
    const std::pair<uint32_t, TvAaxProcedure> expected[] = {
        {TVAAX_PROC_CREATE_EFFECT_PARAMETERS, effectParametersProcedure()},
        {TVAAX_PROC_CREATE_GUI, guiProcedure()},
    };

    std::vector<TvAaxClassId> seen;
    for (uint32_t index = 0; index < std::size (expected); ++index)
    {
        SCOPED_TRACE (index);
        TvAaxClassInfo info{};
        info.structSize = sizeof (info);
        ASSERT_EQ (api().registerComponent (&host, index, &info), TVAAX_OK);
        EXPECT_EQ (info.procedureId, expected[index].first);
        // The id starts with the same manufacturer and product codes that the components carry as
        // properties; the bytes after them have to tell the classes apart, as the comparison with
        // the earlier ids requires.
        EXPECT_EQ (std::memcmp (info.classId.bytes, "OskdTrvl", 8), 0);
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ (std::string (info.name).rfind ("TORVALE", 0), 0u);

        TvAaxClassFactory factory{};
        factory.structSize = sizeof (factory);
        ASSERT_EQ (api().getClassFactory (&host, &info.classId, &factory), TVAAX_OK);
        EXPECT_EQ (factory.procedureId, expected[index].first);
        EXPECT_EQ (factory.createInstance, expected[index].second);

        for (const auto& other : seen)
            EXPECT_NE (std::memcmp (other.bytes, info.classId.bytes, sizeof (other.bytes)), 0);
        seen.push_back (info.classId);
    }

    TvAaxClassInfo past{};
    past.structSize = sizeof (past);
    // Two classes use indices 0 and 1, so 2 is the first one past the end. A host can count up
    // until it gets this answer.
    EXPECT_EQ (api().registerComponent (&host, 2, &past), TVAAX_ERR_NO_MORE_ITEMS);

    TvAaxClassId unknown = seen.front();
    // Changes the last byte only. A lookup that compared just the leading part of the id would
    // still find a class here.
    unknown.bytes[15] ^= 0xFF;
    TvAaxClassFactory factory{};
    factory.structSize = sizeof (factory);
    EXPECT_EQ (api().getClassFactory (&host, &unknown, &factory), TVAAX_ERR_UNKNOWN_ID);

    // An object made through the factory is a working instance.
    ASSERT_EQ (api().getClassFactory (&host, &seen.front(), &factory), TVAAX_OK);
    aaxhost::Instance instance (factory.createInstance);
    EXPECT_EQ (instance.parameterIds().size(), 4u);
}

TEST (AaxModule, UnloadsCompletelyAndLoadsAgainAfterUse)
{
    // The second round loads the module after it has been used and unloaded, where state left over
    // from the first round would show.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        {
            LoadedModule module;
            ASSERT_TRUE (module.isOpen()) << module.loadError();
            aaxhost::TraceLog trace;
            const auto host = trace.host();
            ASSERT_EQ (module.api().startup (&host), TVAAX_OK);

            aaxhost::RecordingCollection description;
            const auto collection = description.collection();
            ASSERT_EQ (module.api().registerPlugin (&host, &collection), TVAAX_OK);
            {
                aaxhost::Instance instance (
                    description.onlyEffect().procedure (TVAAX_PROC_CREATE_EFFECT_PARAMETERS));
                ASSERT_EQ (
                    instance.f().prepare (instance.get(), 44100.0, 64, TVAAX_STEM_STEREO, TVAAX_STEM_STEREO),
                    TVAAX_OK);
                // Two channels of 256 samples in blocks of 64 give four process calls, so the
                // module is unloaded after real audio work.
                std::vector<std::vector<float>> audio (2, std::vector<float> (256, 0.25f));
                instance.process (audio, 64);
            }
            // One processor belongs to registration and one to the instance, whose scope has just
            // closed.
            EXPECT_EQ (trace.count (TVAAX_TRACE_PROCESSOR_CREATED), 2);
            EXPECT_EQ (trace.count (TVAAX_TRACE_PROCESSOR_DELETED), 2);
            ASSERT_EQ (module.api().shutdown (&host), TVAAX_OK);
        }
        // Stands outside the inner scope because the module is closed by its destructor.
        EXPECT_FALSE (LoadedModule::isResident()) << "the module stayed mapped after its last dlclose";
    }
}
