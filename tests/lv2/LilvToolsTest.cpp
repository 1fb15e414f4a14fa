// The built bundle as Debian's lilv tools and library see it: what any lilv-based host (and the
// hosts that read the same Turtle) lists, shows and loads.

#include "Lv2Bundle.h"
#include "RenderToolHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <lilv/lilv.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
constexpr const char* systemCoreSpec = "/usr/lib/lv2/core.lv2"; // from lv2-dev: LV2's class tree

// The exit code stays at -1 when the tool cannot be started, so a check for 0 fails then too.
struct ToolRun
{
    int exitCode = -1;
    juce::String out;
};

// Runs a lilv tool with LV2_PATH set to `lv2Path` and nothing else.
ToolRun runTool (const juce::StringArray& args, const std::string& lv2Path)
{
    // Must be in place when the child starts, because the child takes over the environment at that
    // moment.
    const lv2bundle::ScopedLv2Path path (lv2Path);
    juce::ChildProcess child;
    ToolRun run;
    if (child.start (args, juce::ChildProcess::wantStdOut))
    {
        // Reads to the end of the output before waiting: a child that fills the pipe would
        // otherwise block, and the wait would run into its 60 seconds.
        run.out = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        run.exitCode = (int) child.getExitCode();
    }
    return run;
}

// lv2info's "Port N:" sections, each as its "Key: value" lines (continuation lines join the key's value).
std::vector<std::multimap<juce::String, juce::String>> portsOf (const juce::String& info)
{
    // A multimap, because a port has several "Type" values. Lines before the first "Port N:"
    // heading describe the plug-in and are dropped.
    std::vector<std::multimap<juce::String, juce::String>> ports;
    juce::String key;
    for (const auto& line : juce::StringArray::fromLines (info))
    {
        const auto trimmed = line.trim();
        if (trimmed.startsWith ("Port ") && trimmed.endsWith (":"))
        {
            ports.emplace_back();
            continue;
        }
        if (ports.empty() || trimmed.isEmpty())
            continue;
        if (trimmed.containsChar (':') && !trimmed.startsWith ("http"))
        {
            // Splits at the first colon only, so the colons inside a URL stay in the value.
            key = trimmed.upToFirstOccurrenceOf (":", false, false);
            ports.back().emplace (key, trimmed.fromFirstOccurrenceOf (":", false, false).trim());
        }
        else
        {
            // The key is still the one from the last "Key: value" line, and the text goes in as an
            // entry of its own, not appended to the earlier value.
            ports.back().emplace (key, trimmed);
        }
    }
    return ports;
}

// For keys that occur once in a port, such as "Symbol"; with several equal keys find does not
// promise which one it returns. A missing key gives an empty string, which fails the comparison
// with an expected text.
juce::String field (const std::multimap<juce::String, juce::String>& port, const char* key)
{
    const auto found = port.find (key);
    return found == port.end() ? juce::String() : found->second;
}

// Looks through all values of the key, whatever their order, and needs an exact match.
bool hasValue (const std::multimap<juce::String, juce::String>& port, const char* key,
               const juce::String& value)
{
    const auto [begin, end] = port.equal_range (key);
    for (auto it = begin; it != end; ++it)
        if (it->second == value)
            return true;
    return false;
}

// A missing statement arrives as empty text, on which std::stod would throw. NaN equals nothing,
// so the comparison fails and the test goes on to the next value.
double number (const std::string& text)
{
    return text.empty() ? std::nan ("") : std::stod (text);
}

// A folder holding links to the built bundle and to LV2's own class descriptions, so class names show.
class PathWithCoreSpec
{
public:
    // Links rather than copies, so the tools read the bundle as built. The folder is a member, so
    // the object has to live as long as its path is used.
    PathWithCoreSpec()
    {
        juce::File (lv2bundle::bundlePath()).createSymbolicLink (folder / "TORVALE.lv2", false);
        juce::File (systemCoreSpec).createSymbolicLink (folder / "core.lv2", false);
    }
    std::string path() const { return folder.get().getFullPathName().toStdString(); }

private:
    rendertest::TempFolder folder;
};
} // namespace

// The whole trimmed output is compared, so a second plug-in on the path would fail this as surely
// as a missing one.
TEST (LilvTools, Lv2lsFindsTheBundleAloneOnAPrivatePath)
{
    const auto run = runTool ({"lv2ls"}, lv2bundle::searchFolder());
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out.trim(), lv2bundle::uri);

    const auto names = runTool ({"lv2ls", "-n"}, lv2bundle::searchFolder());
    EXPECT_EQ (names.out.trim(), "TORVALE");
}

// The texts are matched with lv2info's own column spacing and line ends, so a change in its layout
// fails here although the bundle is the same.
TEST (LilvTools, Lv2infoShowsIdentityUiAndPorts)
{
    const PathWithCoreSpec lv2Path;
    const auto run = runTool ({"lv2info", lv2bundle::uri}, lv2Path.path());
    ASSERT_EQ (run.exitCode, 0) << run.out;
    const auto& info = run.out;

    EXPECT_TRUE (info.contains ("Name:              TORVALE\n"));
    EXPECT_TRUE (info.contains ("Class:             Gate Plugin\n"));
    EXPECT_TRUE (info.contains ("Author:            OSKELD AUDIO\n"));
    EXPECT_TRUE (info.contains ("Author Email:      mailto:" TORVALE_EXPECTED_EMAIL "\n"));
    EXPECT_TRUE (info.contains ("Author Homepage:   " TORVALE_EXPECTED_WEBSITE "\n"));
    // lv2info reports the binary where it found the bundle, under the folder of links, not where
    // the link points.
    EXPECT_TRUE (info.contains ("Binary:            file://" + juce::String (lv2Path.path()) +
                                "/TORVALE.lv2/libTORVALE.so\n"));
    EXPECT_TRUE (info.contains (juce::String (lv2bundle::uri) +
                                ":UI\n\t\t\tClass:  http://lv2plug.in/ns/extensions/ui#X11UI"))
        << info;

    const auto ports = portsOf (info);
    // Stops the test on a mismatch, because the loop below indexes the table of nine rows by the
    // number of ports found.
    ASSERT_EQ (ports.size(), 9u) << info;

    // One input and one output port per channel of the default (stereo) layout, left and right.
    const struct
    {
        const char* symbol;
        const char* direction;
        const char* type;
        const char* designation;
    } expected[] = {
        {"audio_in_1", "InputPort", "AudioPort", "http://lv2plug.in/ns/ext/port-groups#left"},
        {"audio_in_2", "InputPort", "AudioPort", "http://lv2plug.in/ns/ext/port-groups#right"},
        {"audio_out_1", "OutputPort", "AudioPort", "http://lv2plug.in/ns/ext/port-groups#left"},
        {"audio_out_2", "OutputPort", "AudioPort", "http://lv2plug.in/ns/ext/port-groups#right"},
        // The wrapper's own: parameter and transport messages in, parameter changes out, the
        // latency report, and the host's free-wheeling and bypass switches.
        {"in", "InputPort", "http://lv2plug.in/ns/ext/atom#AtomPort", "http://lv2plug.in/ns/lv2core#control"},
        {"out", "OutputPort", "http://lv2plug.in/ns/ext/atom#AtomPort",
         "http://lv2plug.in/ns/lv2core#control"},
        {"latency", "OutputPort", "ControlPort", "http://lv2plug.in/ns/lv2core#latency"},
        {"freeWheeling", "InputPort", "ControlPort", "http://lv2plug.in/ns/lv2core#freeWheeling"},
        {"enabled", "InputPort", "ControlPort", "http://lv2plug.in/ns/lv2core#enabled"},
    };

    // The table is in port order, so a row's position is the port's index: audio at 0 to 3, "in"
    // at 4, "out" at 5, and "latency" at 6, the number the latency line is checked for afterwards.
    for (size_t i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports[i];
        const auto& wanted = expected[i];
        SCOPED_TRACE (wanted.symbol);
        EXPECT_EQ (field (port, "Symbol"), wanted.symbol);
        // A port has at least two types, its direction and its kind, so each is looked for among
        // all "Type" values.
        EXPECT_TRUE (
            hasValue (port, "Type", juce::String ("http://lv2plug.in/ns/lv2core#") + wanted.direction));
        const juce::String type (wanted.type);
        EXPECT_TRUE (hasValue (port, "Type",
                               type.startsWith ("http") ? type : "http://lv2plug.in/ns/lv2core#" + type));
        EXPECT_EQ (field (port, "Designation"), wanted.designation);
    }
    EXPECT_TRUE (info.contains ("Has latency:       yes, reported by port 6"));

    // The parameters, listed with the plug-in (lv2info -p writes its description as Turtle).
    rendertest::TempFolder scratch;
    // The description goes to this file, not to the output runTool captures, so it is read back
    // once the tool has succeeded.
    const auto turtle = scratch / "description.ttl";
    ASSERT_EQ (runTool ({"lv2info", "-p", turtle.getFullPathName(), lv2bundle::uri}, lv2Path.path()).exitCode,
               0);
    const auto description = turtle.loadFileAsString();
    for (const auto* id : {"threshold", "attack", "release"})
        EXPECT_TRUE (description.contains ("<" + juce::String (lv2bundle::uri) + ":" + id + ">")) << id;
    EXPECT_TRUE (description.contains ("lv2:GatePlugin"));
}

// Asks lilv for single statements about the plug-in instead of reading a tool's printout, so the
// values can be checked as numbers and as exact URIs.
TEST (LilvLibrary, DescribesVersionParametersAndNoMidi)
{
    LilvWorld* world = lilv_world_new();
    {
        const lv2bundle::ScopedLv2Path path (lv2bundle::searchFolder());
        lilv_world_load_all (world);
    }

    // Each call makes a new node that the caller has to free. The plug-in found with it below
    // belongs to the world and is not freed separately.
    auto uri = [world] (const std::string& text) { return lilv_new_uri (world, text.c_str()); };
    LilvNode* pluginUri = uri (lv2bundle::uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    ASSERT_NE (plugin, nullptr);
    // Needed before the queries below: lilv reads a plug-in's data files on demand, and
    // lilv_world_get finds only statements that are already loaded.
    lilv_plugin_get_num_ports (plugin); // loads the plug-in's data files

    // The value of one statement, as text ("" when there is none).
    auto value = [&] (const LilvNode* subject, const char* predicate) -> std::string
    {
        LilvNode* p = uri (predicate);
        LilvNode* v = lilv_world_get (world, subject, p, nullptr);
        lilv_node_free (p);
        // The text is copied first, because the characters belong to the node freed on the next
        // line.
        std::string text = v == nullptr ? "" : lilv_node_as_string (v);
        lilv_node_free (v);
        return text;
    };

    EXPECT_EQ (value (pluginUri, "http://lv2plug.in/ns/lv2core#minorVersion"), "4");
    EXPECT_EQ (value (pluginUri, "http://lv2plug.in/ns/lv2core#microVersion"), "0");
    {
        // The revision hangs on a release node and not on the plug-in itself, so it takes two
        // steps to reach. The 4 and 0 checked above are the last two parts of this 1.4.0.
        LilvNode* release = uri ("http://usefulinc.com/ns/doap#release");
        LilvNode* node = lilv_world_get (world, pluginUri, release, nullptr);
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (value (node, "http://usefulinc.com/ns/doap#revision"), "1.4.0");
        lilv_node_free (node);
        lilv_node_free (release);
    }

    // The defaults -68, 26 and 200 also stand in the lv2apply comparison in LilvApplyTest.cpp, so
    // the two places have to change together.
    const struct
    {
        const char* id;
        const char* label;
        double minimum, maximum, defaultValue;
        const char* unit;
    } parameters[] = {
        {"threshold", "Threshold", -80.0, -10.0, -68.0, "http://lv2plug.in/ns/extensions/units#db"},
        {"attack", "Attack", 0.1, 50.0, 26.0, "http://lv2plug.in/ns/extensions/units#ms"},
        {"release", "Release", 5.0, 500.0, 200.0, "http://lv2plug.in/ns/extensions/units#ms"},
    };

    LilvNode* writable = uri ("http://lv2plug.in/ns/ext/patch#writable");
    // Counts the writable parameters, so an added fourth one is noticed; the loop over the table
    // would only find the three it names.
    LilvNodes* listed = lilv_world_find_nodes (world, pluginUri, writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (listed), 3u);
    lilv_nodes_free (listed);
    lilv_node_free (writable);

    for (const auto& p : parameters)
    {
        SCOPED_TRACE (p.id);
        // The plug-in's URI, a colon and the parameter ID: the same form in which lilvhost::apply
        // addresses a parameter in its messages.
        LilvNode* parameter = uri (std::string (lv2bundle::uri) + ":" + p.id);
        EXPECT_EQ (value (parameter, "http://www.w3.org/2000/01/rdf-schema#label"), p.label);
        EXPECT_DOUBLE_EQ (number (value (parameter, "http://lv2plug.in/ns/lv2core#minimum")), p.minimum);
        EXPECT_DOUBLE_EQ (number (value (parameter, "http://lv2plug.in/ns/lv2core#maximum")), p.maximum);
        EXPECT_DOUBLE_EQ (number (value (parameter, "http://lv2plug.in/ns/lv2core#default")), p.defaultValue);
        EXPECT_EQ (value (parameter, "http://lv2plug.in/ns/extensions/units#unit"), p.unit);
        lilv_node_free (parameter);
    }

    // Neither control port carries MIDI: the plug-in takes and makes none.
    LilvNode* supports = uri ("http://lv2plug.in/ns/ext/atom#supports");
    LilvNode* midiEvent = uri ("http://lv2plug.in/ns/ext/midi#MidiEvent");
    // Goes over all ports, not just the two atom ones, so the check does not depend on their
    // positions.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        LilvNodes* kinds = lilv_port_get_value (plugin, lilv_plugin_get_port_by_index (plugin, i), supports);
        EXPECT_FALSE (lilv_nodes_contains (kinds, midiEvent)) << "port " << i;
        lilv_nodes_free (kinds);
    }
    lilv_node_free (midiEvent);
    lilv_node_free (supports);

    // Nodes go before the world they were made in, so the world is freed last.
    lilv_node_free (pluginUri);
    lilv_world_free (world);
}
