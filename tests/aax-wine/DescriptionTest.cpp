// What ACFRegisterPlugin hands the host, as the host's description objects received it.

#include "AaxFixture.h"

#include <map>

using aaxhost::FieldKind;
using aaxhost::fourCC;

// The version is a 64-bit number whose upper half carries major and minor as two bytes: 0x0209
// reads as 2 and 9. The lower 32 bits are shifted out and may differ without failing the test.
TEST (AaxModule, ReportsSdkVersion2Point9)
{
    aaxhost::Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError();
    acfUInt64 version = 0;
    ASSERT_EQ (module.getSdkVersion (&version), ACF_OK);
    EXPECT_EQ (version >> 32, 0x0209u);
}

TEST_F (AaxWine, CollectionCarriesIdentifierManufacturerPackagesAndVersion)
{
    // An assertion, because front() on an empty list below would be undefined.
    ASSERT_EQ (description.effects.size(), 1u);
    EXPECT_EQ (description.effects.front().first, "com.OSKELDAUDIO.TORVALE");
    EXPECT_EQ (description.manufacturer, "OSKELD AUDIO");
    EXPECT_EQ (description.packageNames, (std::vector<std::string>{"TORVALE", "TORVALE"}));
    EXPECT_EQ (description.packageVersions, (std::vector<uint32_t>{0x10400u}));
    // The message's front() is evaluated only when the check fails, and then the list has at least
    // one entry.
    EXPECT_TRUE (description.refusedInterfaces.empty()) << description.refusedInterfaces.front();
}

TEST_F (AaxWine, EffectHasOneNameDynamicsTwoProceduresAndNoMetersPagesOrMidi)
{
    const auto& effect = description.onlyEffect();
    EXPECT_EQ (effect.names, (std::vector<std::string>{"TORVALE"}));
    EXPECT_EQ (effect.categories, (std::vector<uint32_t>{AAX_ePlugInCategory_Dynamics}));
    EXPECT_TRUE (effect.meters.empty());
    EXPECT_TRUE (effect.resources.empty()) << "a page-table resource";
    EXPECT_TRUE (effect.controlMidiNodes.empty());

    ASSERT_EQ (effect.procedures.size(), 2u);
    EXPECT_NE (effect.procedure (kAAX_ProcPtrID_Create_EffectGUI), nullptr);
    EXPECT_NE (effect.procedure (kAAX_ProcPtrID_Create_EffectParameters), nullptr);
    // Two non-null pointers alone would also pass if one function had been registered under both
    // identifiers.
    EXPECT_NE (effect.procedure (kAAX_ProcPtrID_Create_EffectGUI),
               effect.procedure (kAAX_ProcPtrID_Create_EffectParameters));
}

namespace
{
struct ExpectedComponent
{
    AAX_EStemFormat stem;
    const char* nativeId;
    const char* audioSuiteId;
};

// The order counts: entry i is held against the i-th component the plug-in described, so mono has
// to come first.
constexpr ExpectedComponent expectedComponents[] = {
    {AAX_eStemFormat_Mono, "jcbb", "jybb"},
    {AAX_eStemFormat_Stereo, "jccc", "jycc"},
};
} // namespace

TEST_F (AaxWine, ComponentsAreMonoThenStereoWithExactlyTheirProperties)
{
    const auto& components = description.onlyEffect().components;
    // Has to stop the test on a mismatch, since the loop below uses the component's index in the
    // expected table too.
    ASSERT_EQ (components.size(), std::size (expectedComponents));

    for (size_t i = 0; i < components.size(); ++i)
    {
        const auto& expected = expectedComponents[i];
        SCOPED_TRACE (expected.nativeId);
        const auto& c = *components[i];
        // Going through a map makes the comparison independent of the order in which the
        // properties were given. It would also swallow a repeated key, which is why the two sizes
        // are compared next.
        const std::map<int32_t, int32_t> properties (c.properties.entries.begin(),
                                                     c.properties.entries.end());
        EXPECT_EQ (properties.size(), c.properties.entries.size()) << "a property was given twice";

        // JUCE 7.0.5's wrapper sets no AAX_eProperty_UsesClientGUI (151); a host reads its absence as 0,
        // the value JUCE 8's wrapper gives it.
        const auto code = [] (const char* text)
        {
            // Packs four characters with the first in the top byte: "jcbb" becomes 0x6A636262. The
            // step through uint8_t keeps a negative char from spreading its sign bits over the
            // other bytes, and the shifts are done unsigned.
            return static_cast<int32_t> (uint32_t (uint8_t (text[0])) << 24 |
                                         uint32_t (uint8_t (text[1])) << 16 |
                                         uint32_t (uint8_t (text[2])) << 8 | uint32_t (uint8_t (text[3])));
        };
        const std::map<int32_t, int32_t> wanted{
            {AAX_eProperty_ManufacturerID, code ("Oskd")},
            {AAX_eProperty_ProductID, code ("Trvl")},
            {AAX_eProperty_PlugInID_Native, code (expected.nativeId)},
            {AAX_eProperty_PlugInID_AudioSuite, code (expected.audioSuiteId)},
            {AAX_eProperty_InputStemFormat, expected.stem},
            {AAX_eProperty_OutputStemFormat, expected.stem},
            {AAX_eProperty_CanBypass, 1},
            {AAX_eProperty_Constraint_MultiMonoSupport, 1},
            {AAX_eProperty_ObservesTransportState, 1},
        };
        // Whole maps are compared, so an extra property fails just as a missing or changed one
        // does. A property added to the plug-in on purpose has to be added to the wanted map as
        // well.
        EXPECT_EQ (properties, wanted);

        // The algorithm's context: audio in and out, the buffer length, the bypass port and the
        // wrapper's private blocks; no side chain, MIDI node, meter or auxiliary output.
        EXPECT_EQ (c.count (FieldKind::audioIn), 1);
        EXPECT_EQ (c.count (FieldKind::audioOut), 1);
        EXPECT_EQ (c.count (FieldKind::bufferLength), 1);
        // Asserted rather than expected, because the next line dereferences the one field it looks
        // up.
        ASSERT_EQ (c.count (FieldKind::dataInPort), 1);
        EXPECT_EQ (c.field (FieldKind::dataInPort)->size, 4) << "the bypass packet is one 32-bit flag";
        // Only a lower bound: the number of private blocks may change without touching this test.
        EXPECT_GE (c.count (FieldKind::privateData), 1);
        for (const auto absent : {FieldKind::sideChainIn, FieldKind::midiNode, FieldKind::meters,
                                  FieldKind::auxOutputStem, FieldKind::dma, FieldKind::temporaryData})
            EXPECT_EQ (c.count (absent), 0) << static_cast<int> (absent);
        EXPECT_TRUE (c.midiNodeNames.empty());
        EXPECT_TRUE (c.meterIds.empty());
        EXPECT_EQ (c.processProcs, 1);
        EXPECT_NE (c.processProc, nullptr);
        // The map comparison already excludes these two; here a failure names the property
        // directly.
        EXPECT_FALSE (c.properties.get (AAX_eProperty_SideChainStemFormat).has_value());
        EXPECT_FALSE (c.properties.get (AAX_eProperty_SupportsSideChainInput).has_value());
    }
}

namespace
{
// Counts the top-level windows of the calling thread; child windows and those of other threads are
// not included. The lambda captures nothing, so that it converts to the callback pointer Windows
// takes, and the counter travels through the LPARAM. Its comma expression increments first and
// then returns TRUE, since FALSE would end the enumeration at the first window.
int windowsOfThisThread()
{
    int count = 0;
    ::EnumThreadWindows (
        ::GetCurrentThreadId(),
        [] (HWND, LPARAM counter) { return ++*reinterpret_cast<int*> (counter), TRUE; },
        reinterpret_cast<LPARAM> (&count));
    return count;
}
} // namespace

// The temporary processor is not visible from a host; what is: registration leaves no object of
// the module, no reference to a host object and no window behind.
TEST_F (AaxWine, RepeatedRegistrationDescribesTheSameAndLeavesNothingAlive)
{
    // The fixture's description is already filled at this point, so these two checks look at what
    // the first registration left behind.
    EXPECT_EQ (module->canUnloadNow (host->unknown()), ACF_OK);
    EXPECT_EQ (aaxhost::liveHostObjects(), 1) << "only the host unknown itself";

    // Taken before the second registration, so that windows this thread already had are not
    // mistaken for a leak.
    const auto windows = windowsOfThisThread();
    aaxhost::Description again;
    ASSERT_EQ (host->registerPlugin (again), ACF_OK);
    EXPECT_EQ (windowsOfThisThread(), windows);
    EXPECT_EQ (aaxhost::liveHostObjects(), 1);
    EXPECT_EQ (again.calls, description.calls);
    // Equal counts are required before the loop, which uses one index for both descriptions.
    ASSERT_EQ (again.onlyEffect().components.size(), description.onlyEffect().components.size());
    for (size_t i = 0; i < again.onlyEffect().components.size(); ++i)
    {
        const auto& a = *again.onlyEffect().components[i];
        const auto& b = *description.onlyEffect().components[i];
        // Compared as recorded, without the detour through a map used in the component test.
        EXPECT_EQ (a.properties.entries, b.properties.entries);
        EXPECT_EQ (a.processProc, b.processProc);
    }
    EXPECT_EQ (module->canUnloadNow (host->unknown()), ACF_OK);
}
