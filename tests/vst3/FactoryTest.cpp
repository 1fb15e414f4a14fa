// The factory and class information of the built module, read the way a host scans a plug-in:
// dlopen, GetPluginFactory and the SDK's factory interfaces, in their ASCII and Unicode forms.

#include "ExpectedIdentity.h"
#include "RawHost.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rawhost;

namespace
{
// Compares raw bytes. TUID holds plain char, which may be signed, so comparing element by element
// with unsigned char could call 0xAB unequal to itself.
bool sameId (const TUID actual, const unsigned char (&wanted)[16])
{
    return std::memcmp (actual, wanted, 16) == 0;
}

// Loads the module and takes one factory reference for a test, without creating a plug-in. If
// either step fails, GoogleTest skips the test body.
class Vst3Factory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = module.factory();
        ASSERT_TRUE (factory);
    }

    // Declared before the factory, so it is destroyed after it.
    LoadedModule module;
    Ref<IPluginFactory> factory;
};
} // namespace

TEST_F (Vst3Factory, ReportsTheMakerWithUnicodeClassInformation)
{
    PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_EQ (text (info.vendor), expected::vendor);
    EXPECT_EQ (text (info.url), TORVALE_EXPECTED_WEBSITE);
    EXPECT_EQ (text (info.email), TORVALE_EXPECTED_EMAIL);
    // Compared as a whole value, so an additional flag fails the test just as a missing one does.
    EXPECT_EQ (info.flags, expected::unicodeFactoryFlag);
}

// A host may read the class list through the oldest interface or through either of its two
// extensions. The same two classes must come back from all three, in the same order: the component
// at index 0 and the controller at index 1.
TEST_F (Vst3Factory, HoldsTheComponentAndTheControllerClassInEveryForm)
{
    ASSERT_EQ (factory->countClasses(), 2);

    auto factory2 = queryAs<IPluginFactory2> (factory.get(), IPluginFactory2_iid);
    auto factory3 = queryAs<IPluginFactory3> (factory.get(), IPluginFactory3_iid);
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // For the JUCE releases named in ExpectedIdentity.h this compares the headers with a fixed
    // text. For other releases both sides are the same macro, so the check holds by itself.
    EXPECT_STREQ (kVstVersionString, expected::sdkVersion) << "the SDK headers are not the framework's own";

    for (int32 index = 0; index < 2; ++index)
    {
        const auto& wanted = expected::classes[index];
        SCOPED_TRACE (wanted.role);

        PClassInfo basic{};
        ASSERT_EQ (factory->getClassInfo (index, &basic), kResultOk);
        EXPECT_TRUE (sameId (basic.cid, wanted.id)) << guidText (basic.cid);
        // The bytes and the printed GUID are checked apart, because the byte order of the first
        // fields depends on the platform while the printed form does not.
        EXPECT_EQ (guidText (basic.cid), wanted.guid);
        EXPECT_EQ (basic.cardinality, expected::manyInstances);
        EXPECT_EQ (text (basic.category), wanted.category);
        EXPECT_EQ (text (basic.name), expected::name);

        PClassInfo2 info{};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_TRUE (sameId (info.cid, wanted.id));
        EXPECT_EQ (info.cardinality, expected::manyInstances);
        EXPECT_EQ (text (info.category), wanted.category);
        EXPECT_EQ (text (info.name), expected::name);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (text (info.subCategories), expected::subCategories);
        EXPECT_EQ (text (info.vendor), expected::vendor);
        EXPECT_EQ (text (info.version), expected::version);
        EXPECT_EQ (text (info.sdkVersion), expected::sdkVersion);

        // The Unicode form holds names as 16-bit text, while its category and subcategories stay
        // 8-bit; text is used for both.
        PClassInfoW wide{};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_TRUE (sameId (wide.cid, wanted.id));
        EXPECT_EQ (wide.cardinality, expected::manyInstances);
        EXPECT_EQ (text (wide.category), wanted.category);
        EXPECT_EQ (text (wide.name), expected::name);
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_EQ (text (wide.subCategories), expected::subCategories);
        EXPECT_EQ (text (wide.vendor), expected::vendor);
        EXPECT_EQ (text (wide.version), expected::version);
        EXPECT_EQ (text (wide.sdkVersion), expected::sdkVersion);
    }
}

// Takes a second factory beside the fixture's, then drops the first. This holds whether the two
// are separate objects or one shared object with two references.
TEST_F (Vst3Factory, EveryCallOfGetPluginFactoryHandsOutAReferenceOfItsOwn)
{
    auto second = module.factory();
    ASSERT_TRUE (second);

#if JUCE_MAJOR_VERSION >= 8
    EXPECT_NE (second.get(), factory.get()) << "JUCE 8 makes a fresh factory for every call";
#else
    EXPECT_EQ (second.get(), factory.get()) << "JUCE 7 shares one factory and counts a reference per call";
#endif

    // Releasing one must leave the other whole.
    factory.reset();
    EXPECT_EQ (second->countClasses(), 2);
    PFactoryInfo info{};
    EXPECT_EQ (second->getFactoryInfo (&info), kResultOk);
    EXPECT_EQ (text (info.vendor), expected::vendor);
}

TEST_F (Vst3Factory, ComponentNamesTheControllerClassAndBothCanBeCreated)
{
    RawPlugin plugin (*factory);
    ASSERT_TRUE (plugin.isComplete());
    // The component itself says which class its controller has; a host relies on that ID to create
    // the matching one.
    EXPECT_TRUE (sameId (plugin.getControllerClass(), expected::classes[1].id))
        << guidText (plugin.getControllerClass());

    // The controller class is not an audio component and the component is not a controller.
    void* object = nullptr;
    // Asks for the right class through the wrong interface. The call must fail and must also leave
    // the pointer null, so that a host has nothing to release.
    EXPECT_NE (factory->createInstance (reinterpret_cast<const char*> (expected::classes[1].id),
                                        Vst::IComponent_iid, &object),
               kResultOk);
    EXPECT_EQ (object, nullptr);
}
