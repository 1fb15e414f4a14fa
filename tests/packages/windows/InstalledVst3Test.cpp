// The VST3 bundle as the Windows installer put it down, loaded from where it was installed: through
// the project's raw VST3 host, and found by JUCE's hosting in the folders hosts search by default.
// tests/packages/windows-installer.sh runs this under Wine after installing, naming the installed
// module in TORVALE_INSTALLED_VST3_MODULE and the factory presets' folder in
// TORVALE_INSTALLED_VST3_PRESETS.

#include "ExpectedIdentity.h"
#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

using namespace rawhost;

namespace
{
std::string installedModule()
{
    const char* path = std::getenv ("TORVALE_INSTALLED_VST3_MODULE");
    return path != nullptr ? path : "";
}

juce::File installedBundle()
{
    // <bundle>\Contents\x86_64-win\<module>
    return juce::File (installedModule()).getParentDirectory().getParentDirectory().getParentDirectory();
}
} // namespace

TEST (InstalledVst3, GatesASignalFromTheInstalledModule)
{
    const auto path = installedModule();
    ASSERT_FALSE (path.empty()) << "TORVALE_INSTALLED_VST3_MODULE names no module";

    LoadedModule module (path);
    ASSERT_TRUE (module.isLoaded()) << path << ": " << module.error();
    // The installed file itself, not the build's copy of it.
    EXPECT_TRUE (isModuleResident (path));
    EXPECT_FALSE (isModuleResident (modulePath()));

    auto factory = module.factory();
    ASSERT_TRUE (factory);
    RawPlugin plugin (*factory);
    ASSERT_TRUE (plugin.isComplete());

    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    plugin.restoreState (state);

    const auto input = gateWorkout (2, 48000.0);
    const auto wanted = runInProcess (state, input, 48000.0, {256});
    ASSERT_FALSE (firstDifference (wanted, input).empty()) << "the workout never moves the gate";
    EXPECT_EQ (firstDifference (plugin.run (input, 48000.0, {256}), wanted), "");
}

TEST (InstalledVst3, JuceFindsItWhereHostsLook)
{
    juce::VST3PluginFormat format;
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    ASSERT_EQ (found.size(), 1) << found.joinIntoString ("; ");
    // JUCE 7 on Windows lists the module inside the bundle, later releases the bundle itself.
    const juce::File listed (found[0]);
    EXPECT_TRUE (listed == installedBundle() || listed.isAChildOf (installedBundle())) << found[0];

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, found[0]);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, expected::name);
    EXPECT_EQ (types[0]->manufacturerName, expected::vendor);
    EXPECT_EQ (types[0]->version, expected::version);
}

// The Linux build writes the preset files; each one must hold a state the Windows module takes.
TEST (InstalledVst3, EachFactoryPresetLoadsIntoItWithItsSettings)
{
    const char* folder = std::getenv ("TORVALE_INSTALLED_VST3_PRESETS");
    ASSERT_NE (folder, nullptr) << "TORVALE_INSTALLED_VST3_PRESETS names no folder";

    juce::VST3PluginFormat format;
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    ASSERT_EQ (found.size(), 1) << found.joinIntoString ("; ");
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, found[0]);
    ASSERT_EQ (types.size(), 1);

    EXPECT_EQ (factoryPresetProblems (format, *types[0], juce::File (folder)), "");
}
