// The state a host saves in its session and hands back: its layout, round trips between
// instances, and blocks that are damaged or belong to something else.

#include "ExpectedIdentity.h"
#include "RawHost.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

using namespace rawhost;

namespace
{
// Reads four bytes, lowest first, so 2c 01 00 00 gives 300. The caller makes sure that offset + 4
// bytes exist.
std::uint32_t readUInt32 (const std::vector<char>& bytes, size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (unsigned char) bytes[offset + (size_t) i];
    return value;
}

// Wraps any text as a processor block: magic number, length, text and a closing zero that the
// length leaves out. The text is not checked, so a well-formed header can carry content that
// should be refused.
std::vector<char> xmlBlock (const std::string& xml)
{
    std::vector<char> block{'V', 'C', '2', '!'};
    const auto length = (std::uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
        block.push_back ((char) ((length >> (8 * i)) & 0xff));
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

std::vector<char> bytesOf (const std::string& s)
{
    return {s.begin(), s.end()};
}

// False also comes back when the bytes give a tree of another type or one without the property, so
// a true result proves more than a false one.
bool readsAsBypassed (const std::vector<char>& privateData)
{
    const auto tree = juce::ValueTree::readFromData (privateData.data(), privateData.size());
    return tree.hasType ("JUCEPrivateData") && (bool) tree.getProperty ("Bypass", false);
}

class Vst3State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // module and a factory.
        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = module.factory();
        ASSERT_TRUE (factory);
    }

    std::unique_ptr<RawPlugin> newInstance() const
    {
        auto plugin = std::make_unique<RawPlugin> (*factory);
        EXPECT_TRUE (plugin->isComplete());
        return plugin;
    }

    // What the host side shows: the controller's normalised values, in host order.
    static std::vector<double> hostValues (const RawPlugin& plugin)
    {
        std::vector<double> values;
        // The tests rely on this order: 0 is threshold, 1 attack, 2 release and 3 the host bypass.
        for (const auto& p : expected::parameters)
            values.push_back (plugin.getController().getParamNormalized (p.id));
        return values;
    }

    static std::string hostText (const RawPlugin& plugin, int index)
    {
        // The index is a position in the expected table, which is then turned into the parameter's
        // ID.
        const auto id = expected::parameters[index].id;
        Vst::String128 result{};
        plugin.getController().getParamStringByValue (id, plugin.getController().getParamNormalized (id),
                                                      result);
        return text (result);
    }

    // Declared before the factory, because members are destroyed in reverse order: the factory
    // reference has to be released while the module is still loaded.
    LoadedModule module;
    Ref<IPluginFactory> factory;
};
} // namespace

TEST_F (Vst3State, SavedStateIsTheProcessorBlockFollowedByThePrivateDataTrailer)
{
    const auto plugin = newInstance();
    const auto state = plugin->saveState();

    // The processor's block of a fresh instance, byte for byte.
    ASSERT_GE (state.size(), 9u);
    EXPECT_EQ (std::string (state.data(), 4), "VC2!");
    // The text starts at offset 8 and one zero follows it, so the processor's block takes 9 +
    // length bytes in all.
    const auto length = readUInt32 (state, 4);
    ASSERT_LE (9u + length, state.size());
    EXPECT_EQ (state[8 + length], 0);

    const std::string xml (state.data() + 8, length);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ (xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;
    EXPECT_EQ (xml.find ('\n'), std::string::npos) << "the XML is written on one line";

    const auto parsed = juce::parseXML (juce::String::fromUTF8 (xml.data(), (int) xml.size()));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "TorvaleParameters");
    // One PARAM per parameter; the tree decides their order.
    const std::pair<const char*, double> params[] = {
        {"threshold", -68.0}, {"attack", 26.0}, {"release", 200.0}};
    // The host bypass is not among them; it travels in the private data.
    EXPECT_EQ (parsed->getNumChildElements(), 3);
    for (const auto& [id, value] : params)
    {
        SCOPED_TRACE (id);
        const auto* child = parsed->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTagName(), "PARAM");
        // JUCE 8 writes the plain value as its range snaps it in float arithmetic (26.0000019).
        EXPECT_NEAR (child->getDoubleAttribute ("value"), value, 1.0e-5);
    }

    // Then the framework's section, recording that the host bypass is off.
    const auto parts = splitVst3State (state);
    ASSERT_TRUE (parts.has_value()) << "no well-formed private-data trailer";
    // The split works back from the end of the state and the stored length counts from its start;
    // both must find the same boundary.
    EXPECT_EQ (parts->processorBlock.size(), 9u + length);
    // A processor built into the test and given the default values must write the same bytes as
    // the module.
    EXPECT_EQ (parts->processorBlock, processorStateBlock (-68.0f, 26.0f, 200.0f));
    EXPECT_FALSE (readsAsBypassed (parts->privateData));
    EXPECT_EQ (std::string (state.end() - 15, state.end()), "JUCEPrivateData");
}

TEST_F (Vst3State, StateSavedFromOneInstanceBringsTheValuesBackInAFreshOne)
{
    // None of these values is a default, so a restore that did nothing would show up.
    const auto block = processorStateBlock (-42.5f, 3.7f, 123.4f);

    const auto first = newInstance();
    first->restoreState (block); // a bare processor block, as an older session may hold
    const auto saved = first->saveState();

    const auto parts = splitVst3State (saved);
    ASSERT_TRUE (parts.has_value());
    // Saving adds a trailer to what was restored without one, and must leave the processor's part
    // untouched.
    EXPECT_EQ (parts->processorBlock, block);

    const auto second = newInstance();
    second->restoreState (saved);
    // The whole state is compared here, trailer included.
    EXPECT_EQ (second->saveState(), saved);

    const auto values = hostValues (*second);
    // The controller reports values from 0 to 1, so the plain values are normalised before
    // comparing; the tolerance absorbs float rounding.
    EXPECT_NEAR (values[0], expected::normalised (expected::parameters[0], -42.5f), 1e-6);
    EXPECT_NEAR (values[1], expected::normalised (expected::parameters[1], 3.7f), 1e-6);
    EXPECT_NEAR (values[2], expected::normalised (expected::parameters[2], 123.4f), 1e-6);
    // The first instance was given no private data, so the bypass stayed off and was saved that
    // way.
    EXPECT_EQ (values[3], 0.0);
    EXPECT_EQ (hostText (*second, 0), "-42.5 dB");
    EXPECT_EQ (hostText (*second, 1), "3.7 ms");
    EXPECT_EQ (hostText (*second, 2), "123.4 ms");
}

TEST_F (Vst3State, HostBypassTravelsInThePrivateData)
{
    const auto block = processorStateBlock (-30.0f, 10.0f, 50.0f);

    const auto first = newInstance();
    first->restoreState (joinVst3State (block, privateDataWithBypass (true)));
    const auto saved = first->saveState();

    const auto parts = splitVst3State (saved);
    ASSERT_TRUE (parts.has_value());
    // Switching the bypass on must not leak into the processor's own block.
    EXPECT_EQ (parts->processorBlock, block);
    EXPECT_TRUE (readsAsBypassed (parts->privateData));

    const auto second = newInstance();
    second->restoreState (saved);
    // Bypass must reach the controller as well as the saved bytes, since a host shows the
    // controller's value.
    EXPECT_EQ (hostValues (*second)[3], 1.0);
    EXPECT_EQ (second->saveState(), saved);
}

TEST_F (Vst3State, DamagedOrForeignStateChangesNothing)
{
    // Values a block would bring if it were wrongly accepted.
    const auto intruder = processorStateBlock (-20.0f, 40.0f, 400.0f);
    // The same values as the intruder's, well formed in themselves, so that in the foreign tree
    // the root tag is the reason to refuse them.
    const std::string intruderParams =
        "<PARAM id=\"threshold\" value=\"-20.0\"/><PARAM id=\"attack\" value=\"40.0\"/>"
        "<PARAM id=\"release\" value=\"400.0\"/>";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    // withByte works on its own copy, so the intruder stays whole for the other cases.
    auto patched = [&intruder] (size_t offset, char value) { return withByte (intruder, offset, value); };
    const auto zeroLength = withStoredLengthZero (intruder);
    const auto randomBytes = randomBlock (2048, 42);

    std::vector<char> vst2Bank = bytesOf ("CcnK");
    // Zeros pad the four characters to 160 bytes, so a complete block follows but its magic number
    // is not at the start.
    vst2Bank.resize (160, 0);
    vst2Bank.insert (vst2Bank.end(), intruder.begin(), intruder.end());

    // The header survives the cut, so its stored length now promises more text than there is.
    const std::vector<char> halfBlock (intruder.begin(),
                                       intruder.begin() + (std::ptrdiff_t) intruder.size() / 2);
    const auto foreignTree =
        xmlBlock (declaration + "<OtherPluginState>" + intruderParams + "</OtherPluginState>");

    // Offsets in the patched cases count from the block's start: 0 is the first magic character,
    // and 7 is the top byte of the length, where 0x80 makes it negative as a signed 32-bit number.
    // Where private data is the odd part, the processor block is spoiled too, so nothing in that
    // case may be taken over.
    const struct
    {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"nothing", {}},
        {"the magic number alone", bytesOf ("VC2!")},
        {"a header and no text", std::vector<char> (intruder.begin(), intruder.begin() + 8)},
        {"a wrong magic number", patched (0, 'X')},
        {"a stored length of zero", zeroLength},
        {"a negative stored length", patched (7, (char) 0x80)},
        {"XML cut short", halfBlock},
        {"text that is not XML", xmlBlock ("this is not a parameter tree")},
        {"another plug-in's tree", foreignTree},
        {"values that are not numbers",
         xmlBlock (declaration + "<TorvaleParameters><PARAM id=\"threshold\" value=\"nan\"/>"
                                 "<PARAM id=\"attack\" value=\"inf\"/></TorvaleParameters>")},
        {"random bytes", randomBytes},
        {"a VST2 bank around the block", vst2Bank},
        {"another plug-in's tree with the trailer",
         joinVst3State (foreignTree, privateDataWithBypass (false))},
        {"XML cut short with the trailer", joinVst3State (halfBlock, privateDataWithBypass (false))},
        {"the trailer alone", joinVst3State ({}, privateDataWithBypass (false))},
        {"private data that is no value tree",
         joinVst3State (patched (0, 'X'), bytesOf ("not a value tree"))},
        {"the marker without its sizes", bytesOf ("JUCEPrivateData")},
    };

    // One instance goes through all the cases, so a change let in by one of them would also show
    // in those after it.
    const auto plugin = newInstance();
    // These values differ from both the defaults and the intruder's, so falling back to defaults
    // counts as a change just as accepting the block does.
    plugin->restoreState (processorStateBlock (-42.5f, 3.7f, 123.4f));
    const auto before = plugin->saveState();
    const auto hostBefore = hostValues (*plugin);
    // If the restore above had left the default threshold in place, the comparisons below could
    // pass without proving anything.
    ASSERT_NE (hostBefore[0], expected::normalised (expected::parameters[0], -68.0f)) << "set-up failed";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The result code is not compared; what counts is that the state and the values stay as
        // they were.
        plugin->restoreState (c.bytes);
        EXPECT_EQ (plugin->saveState(), before);
        // restoreState hands the bytes to component and controller in turn, so the controller's
        // values are checked separately from the component's saved state.
        EXPECT_EQ (hostValues (*plugin), hostBefore);
    }
}
