// The Debian package tools/package.sh made, as a user's system meets it: read back with dpkg-deb,
// installed by dpkg into a root of the test's own whose database is this machine's (so the
// dependencies must be met by real packages), used from there by an LV2 host, JUCE's VST3 hosting
// and torvale-render, removed again, and checked with lintian.

#if TORVALE_DEB_HAS_CLAP
#include "ClapHost.h"
#endif
#include "ExpectedIdentity.h"
#include "ExpectedPresets.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace
{
struct Ran
{
    int status = -1;
    juce::String output; // standard output and error together
};

Ran run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start " + command[0]};
    Ran result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    result.status = static_cast<int> (process.getExitCode());
    return result;
}

juce::String describe (const juce::StringArray& command, const Ran& result)
{
    return command.joinIntoString (" ") + " -> " + juce::String (result.status) + "\n" + result.output;
}

juce::File packageFile()
{
    const char* path = std::getenv ("TORVALE_DEB_PACKAGE");
    return path == nullptr || *path == 0 ? juce::File()
                                         : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Control fields, continuation lines joined with newlines.
std::map<juce::String, juce::String> controlFields (const juce::String& text)
{
    std::map<juce::String, juce::String> fields;
    juce::String last;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.startsWithChar (' ') && last.isNotEmpty())
            fields[last] << "\n" << line.substring (1);
        else if (line.containsChar (':'))
        {
            last = line.upToFirstOccurrenceOf (":", false, false);
            fields[last] = line.fromFirstOccurrenceOf (":", false, false).trim();
        }
    }
    return fields;
}

// The whitespace-separated words of a line of dpkg-deb --contents.
juce::StringArray wordsOf (const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, false);
    words.removeEmptyStrings();
    return words;
}

// Package names of a Depends field, without versions.
std::set<juce::String> packageNames (const juce::String& depends)
{
    std::set<juce::String> names;
    for (const auto& entry : juce::StringArray::fromTokens (depends, ",", ""))
    {
        EXPECT_FALSE (entry.containsChar ('|')) << "an alternative in Depends: " << entry;
        names.insert (entry.upToFirstOccurrenceOf ("(", false, false).trim());
    }
    return names;
}

// Every file of a built bundle, as the package path it must have.
std::set<juce::String> packagedFilesOf (const juce::File& bundle, const juce::String& folder)
{
    std::set<juce::String> files;
    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, true))
        files.insert ("./" + folder + "/" + bundle.getFileName() + "/" + file.getRelativePathFrom (bundle));
    return files;
}

// Where VST3 hosts look for the presets of all users, in the package.
const juce::String presetFolder =
    juce::String ("usr/share/vst3/presets/") + expected::vendor + "/" + expected::name;

// The ELF files the package ships, by their paths in it.
const char* const elfFiles[] = {
    "usr/bin/torvale-render",
    "usr/lib/vst3/TORVALE.vst3/Contents/x86_64-linux/TORVALE.so",
    "usr/lib/lv2/TORVALE.lv2/libTORVALE.so",
#if TORVALE_DEB_HAS_CLAP
    "usr/lib/clap/TORVALE.clap",
#endif
};

class DebPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (packageFile() == juce::File())
            GTEST_SKIP() << "TORVALE_DEB_PACKAGE is not set: the packages stage of tools/test.sh sets it "
                            "to the .deb that tools/package.sh wrote";
        ASSERT_TRUE (packageFile().existsAsFile()) << packageFile().getFullPathName();
    }

    static juce::String deb() { return packageFile().getFullPathName(); }
};

// An installed copy, in a root of this process's own (ctest runs the cases side by side).
class InstalledDeb : public DebPackage
{
protected:
    void SetUp() override
    {
        DebPackage::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        // mkdtemp, not a name that is free now: the cases run side by side, and two of them could
        // pick the same free name and share (and delete) one root.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("torvale-deb-root-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr) << pattern;
        root = juce::File (pattern);
        const auto database = root.getChildFile ("var/lib/dpkg");
        ASSERT_TRUE (database.getChildFile ("updates").createDirectory());
        ASSERT_TRUE (database.getChildFile ("info").createDirectory());
        // The machine's package list without its file lists: dpkg checks the dependencies against
        // it and has no files of other packages to collide with.
        ASSERT_TRUE (juce::File ("/var/lib/dpkg/status").copyFileTo (database.getChildFile ("status")));
        ASSERT_TRUE (database.getChildFile ("available").create());

        const auto result = dpkg ({"--install", deb()});
        ASSERT_EQ (result.status, 0) << result.output;
    }

    void TearDown() override
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

    Ran dpkg (const juce::StringArray& arguments) const
    {
        juce::StringArray command{"dpkg", "--root=" + root.getFullPathName(), "--log=/dev/null"};
        command.addArray (arguments);
        return run (command);
    }

    juce::File installed (const juce::String& path) const { return root.getChildFile (path); }

    juce::File root;
};
} // namespace

TEST_F (DebPackage, ControlFieldsNameThePackageAndItsMaker)
{
    const juce::StringArray command{"dpkg-deb", "--field", deb()};
    const auto result = run (command);
    ASSERT_EQ (result.status, 0) << describe (command, result);
    const auto fields = controlFields (result.output);

    const struct
    {
        const char* name;
        juce::String value;
    } wanted[] = {
        {"Package", "torvale"},        {"Version", TORVALE_VERSION},
        {"Architecture", "amd64"},     {"Maintainer", TORVALE_MAINTAINER},
        {"Section", "sound"},          {"Priority", "optional"},
        {"Homepage", TORVALE_WEBSITE},
    };
    for (const auto& field : wanted)
    {
        ASSERT_EQ (fields.count (field.name), 1u) << field.name << " is missing";
        EXPECT_EQ (fields.at (field.name), field.value) << field.name;
    }
    ASSERT_EQ (fields.count ("Description"), 1u);
    EXPECT_TRUE (fields.at ("Description").contains ("\n")) << "no long description";
    EXPECT_EQ (packageFile().getFileName(), "torvale_" + juce::String (TORVALE_VERSION) + "_amd64.deb");

    // What dpkg reports as the installed size: the files' KiB, rounded up one by one.
    const juce::StringArray list{"dpkg-deb", "--contents", deb()};
    const auto contents = run (list);
    ASSERT_EQ (contents.status, 0) << describe (list, contents);
    juce::int64 kib = 0;
    for (const auto& line : juce::StringArray::fromLines (contents.output))
        if (line.startsWithChar ('-'))
            kib += (wordsOf (line)[2].getLargeIntValue() + 1023) / 1024;
    const auto installedSize = fields.at ("Installed-Size").getLargeIntValue();
    EXPECT_GE (installedSize, kib);
    EXPECT_LE (installedSize, kib + 64) << "the folders count a KiB each at most";

    // Nothing runs at install or removal: the control part holds the fields and the checksums only.
    const juce::StringArray control{"sh", "-c", "dpkg-deb --ctrl-tarfile \"$0\" | tar -t", deb()};
    const auto members = run (control);
    ASSERT_EQ (members.status, 0) << describe (control, members);
    EXPECT_EQ (juce::StringArray::fromLines (members.output.trim()).joinIntoString (" "),
               "./ ./control ./md5sums");
}

TEST_F (DebPackage, HoldsTheBuiltBundlesTheToolAndItsDocumentsAndNothingElse)
{
    const juce::StringArray command{"dpkg-deb", "--contents", deb()};
    const auto result = run (command);
    ASSERT_EQ (result.status, 0) << describe (command, result);

    auto wanted = packagedFilesOf (juce::File (TORVALE_VST3_BUNDLE), "usr/lib/vst3");
    wanted.merge (packagedFilesOf (juce::File (TORVALE_LV2_BUNDLE), "usr/lib/lv2"));
    for (const auto& preset : juce::File (TORVALE_VST3_PRESETS).findChildFiles (juce::File::findFiles, false))
        wanted.insert ("./" + presetFolder + "/" + preset.getFileName());
    ASSERT_EQ (wanted.count ("./" + presetFolder + "/" + expected::presets[0].name + ".vstpreset"), 1u);
    ASSERT_EQ (wanted.count ("./usr/lib/vst3/TORVALE.vst3/Contents/x86_64-linux/TORVALE.so"), 1u);
    ASSERT_EQ (wanted.count ("./usr/lib/lv2/TORVALE.lv2/manifest.ttl"), 1u);
#if TORVALE_DEB_HAS_CLAP
    wanted.insert ("./usr/lib/clap/TORVALE.clap");
#endif
    for (const auto* path : {"./usr/bin/torvale-render", "./usr/share/man/man1/torvale-render.1.gz",
                             "./usr/share/doc/torvale/copyright", "./usr/share/doc/torvale/changelog.gz",
                             "./usr/share/doc/torvale/THIRD-PARTY.md"})
        wanted.insert (path);

    std::set<juce::String> files;
    for (const auto& line : juce::StringArray::fromLines (result.output.trim()))
    {
        // The path is the rest of the line; the presets' names hold blanks.
        const auto tokens = wordsOf (line);
        ASSERT_GE (tokens.size(), 6) << line;
        const auto &mode = tokens[0], &owner = tokens[1];
        const auto path = juce::StringArray (tokens.begin() + 5, tokens.size() - 5).joinIntoString (" ");
        SCOPED_TRACE (path.toStdString());
        EXPECT_EQ (owner, "root/root");
        if (mode.startsWithChar ('d'))
        {
            EXPECT_EQ (mode, "drwxr-xr-x");
            const auto folder = path.endsWithChar ('/') ? path : path + "/";
            EXPECT_TRUE (std::any_of (wanted.begin(), wanted.end(),
                                      [&] (const juce::String& file) { return file.startsWith (folder); }))
                << "a folder holding none of the package's files";
            continue;
        }
        EXPECT_EQ (mode, path == "./usr/bin/torvale-render" ? "-rwxr-xr-x" : "-rw-r--r--");
        files.insert (path);
    }
    EXPECT_EQ (files, wanted);
}

TEST_F (DebPackage, DependsOnExactlyThePackagesOfTheLibrariesItsBinariesLink)
{
    const juce::StringArray command{"dpkg-deb", "--field", deb(), "Depends"};
    const auto result = run (command);
    ASSERT_EQ (result.status, 0) << describe (command, result);
    const auto depends = packageNames (result.output.trim());

    const auto unpacked = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("torvale-deb-x", "");
    const juce::StringArray extract{"dpkg-deb", "--extract", deb(), unpacked.getFullPathName()};
    const auto extracted = run (extract);
    ASSERT_EQ (extracted.status, 0) << describe (extract, extracted);

    std::set<juce::String> sonames;
    for (const auto* elf : elfFiles)
    {
        const juce::StringArray dynamic{"readelf", "--dynamic",
                                        unpacked.getChildFile (elf).getFullPathName()};
        const auto section = run (dynamic);
        ASSERT_EQ (section.status, 0) << describe (dynamic, section);
        int needed = 0;
        for (const auto& line : juce::StringArray::fromLines (section.output))
            if (line.contains ("(NEEDED)"))
            {
                ++needed;
                sonames.insert (
                    line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
            }
        EXPECT_GT (needed, 0) << elf;
    }
    unpacked.deleteRecursively();

    // One search for all of them: each answer line is "package:arch: path".
    juce::StringArray search{"dpkg-query", "--search"};
    for (const auto& soname : sonames)
        search.add ("*/x86_64-linux-gnu/" + soname);
    const auto found = run (search);
    ASSERT_EQ (found.status, 0) << "a library the binaries need is in no package\n"
                                << describe (search, found);
    std::set<juce::String> owners;
    for (const auto& soname : sonames)
    {
        bool owned = false;
        for (const auto& line : juce::StringArray::fromLines (found.output))
            if (line.endsWith ("/" + soname))
            {
                owned = true;
                owners.insert (line.upToFirstOccurrenceOf (":", false, false));
            }
        EXPECT_TRUE (owned) << soname << " is in no package";
    }

    EXPECT_EQ (depends, owners);
}

TEST_F (InstalledDeb, PutsEveryFileInPlaceAndRemovesThemAll)
{
    for (const auto* elf : elfFiles)
        EXPECT_TRUE (installed (elf).existsAsFile()) << elf;
    for (const auto& preset : expected::presets)
        EXPECT_TRUE (
            installed (presetFolder).getChildFile (juce::String (preset.name) + ".vstpreset").existsAsFile())
            << preset.name;

    // Every installed file has the content the package's checksums give.
    const auto verify = dpkg ({"--verify", "torvale"});
    EXPECT_EQ (verify.status, 0) << verify.output;
    EXPECT_EQ (verify.output.trim(), "");

    const auto removal = dpkg ({"--remove", "torvale"});
    ASSERT_EQ (removal.status, 0) << removal.output;
    EXPECT_FALSE (installed ("usr").exists())
        << "left behind: "
        << installed ("usr")
               .findChildFiles (juce::File::findFilesAndDirectories, true)
               .getFirst()
               .getFullPathName();
}

TEST_F (InstalledDeb, AnLv2HostFindsThePluginInTheInstalledFolder)
{
    const juce::StringArray command{"env", "LV2_PATH=" + installed ("usr/lib/lv2").getFullPathName(),
                                    "lv2ls"};
    const auto result = run (command);
    ASSERT_EQ (result.status, 0) << describe (command, result);
    EXPECT_EQ (result.output.trim(), TORVALE_LV2_URI);
}

TEST_F (InstalledDeb, Vst3HostingFindsTheInstalledModuleAndItGatesLikeTheProcessor)
{
    juce::VST3PluginFormat format;
    const juce::FileSearchPath folders (installed ("usr/lib/vst3").getFullPathName());
    const auto found = format.searchPathsForPlugins (folders, true, false);
    ASSERT_EQ (found.size(), 1) << found.joinIntoString (", ");
    EXPECT_EQ (found[0], installed ("usr/lib/vst3/TORVALE.vst3").getFullPathName());

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, found[0]);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, expected::name);
    EXPECT_EQ (types[0]->manufacturerName, expected::vendor);
    EXPECT_EQ (types[0]->version, TORVALE_VERSION);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instance->setBusesLayout (stereo));
    instance->prepareToPlay (sampleRate, blockSize);

    // At the default settings the workout's quiet passages are gated, so the output differs from
    // the input, and it is the processor's to the sample.
    const auto input = gateWorkout (2, sampleRate);
    const auto wanted =
        runInProcess (processorStateBlock (-68.0f, 26.0f, 200.0f), input, sampleRate, {blockSize});
    ASSERT_FALSE (firstDifference (wanted, input).empty());
    EXPECT_EQ (firstDifference (runHosted (*instance, input, blockSize), wanted), "");
}

TEST_F (InstalledDeb, EachInstalledPresetLoadsIntoTheInstalledModuleWithItsSettings)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, installed ("usr/lib/vst3/TORVALE.vst3").getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (factoryPresetProblems (format, *types[0], installed (presetFolder)), "");
}
#if TORVALE_DEB_HAS_CLAP
TEST_F (InstalledDeb, AClapHostLoadsTheInstalledModuleAndItGatesLikeTheProcessor)
{
    claphost::Module module (installed ("usr/lib/clap/TORVALE.clap").getFullPathName().toStdString());
    ASSERT_TRUE (module.isLoaded()) << module.error();
    const auto* factory = module.factory();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_STREQ (factory->get_plugin_descriptor (factory, 0)->version, TORVALE_VERSION);

    claphost::Host host;
    claphost::Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    constexpr double sampleRate = 48000.0;
    const auto input = gateWorkout (2, sampleRate);
    const auto wanted = runInProcess (processorStateBlock (-68.0f, 26.0f, 200.0f), input, sampleRate, {256});
    ASSERT_FALSE (firstDifference (wanted, input).empty());
    EXPECT_EQ (firstDifference (plugin.run (input, sampleRate, {256}), wanted), "");
}
#endif

TEST_F (InstalledDeb, TheInstalledToolRunsAndRendersWithTheInstalledModule)
{
    const auto tool = installed ("usr/bin/torvale-render").getFullPathName();
    const auto help = run ({tool, "--help"});
    ASSERT_EQ (help.status, 0) << help.output;
    EXPECT_TRUE (help.output.startsWith ("Usage: torvale-render")) << help.output;
    // The default module is the package's, not the build tree's the tool was linked in.
    EXPECT_TRUE (help.output.contains (installed ("usr/lib/vst3/TORVALE.vst3").getFullPathName()))
        << help.output;
    EXPECT_FALSE (help.output.contains (TORVALE_SOURCE_DIR)) << help.output;

    const auto output = root.getChildFile ("demo.wav");
    const juce::StringArray demo{tool, "--demo", "-o", output.getFullPathName()};
    const auto rendered = run (demo);
    ASSERT_EQ (rendered.status, 0) << describe (demo, rendered);
    EXPECT_TRUE (rendered.output.contains ("gate closed")) << rendered.output;
    EXPECT_GT (output.getSize(), 48000 * 4 * 2 * 3) << "4 s of 24-bit stereo and a header";
}

TEST_F (DebPackage, LintianFindsNoErrorsOrWarnings)
{
    // Only informational tags remain (hardening-no-bindnow and hardening-no-fortify-functions from
    // the build's flags, and spelling guesses in the framework's strings).
    const juce::StringArray command{"lintian", "--fail-on", "error,warning", deb()};
    const auto result = run (command);
    EXPECT_EQ (result.status, 0) << describe (command, result);
    for (const auto& line : juce::StringArray::fromLines (result.output))
        EXPECT_FALSE (line.startsWith ("E:") || line.startsWith ("W:")) << line;
}

// The package script stops with its reason and leaves nothing in the output folder, whether it
// stops before it starts (a module not built, a wrong version) or half-way (a damaged tool).
// A folder of links to every program on this machine's PATH but `tool`, for a PATH that lacks it.
static juce::String pathWithout (const juce::File& folder, const juce::String& tool)
{
    EXPECT_TRUE (folder.createDirectory());
    for (const auto& dir : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        for (const auto& program : juce::File (dir).findChildFiles (juce::File::findFiles, false))
            if (program.getFileName() != tool && !folder.getChildFile (program.getFileName()).exists())
                program.createSymbolicLink (folder.getChildFile (program.getFileName()), false);
    EXPECT_FALSE (folder.getChildFile (tool).exists());
    return folder.getFullPathName();
}

TEST (DebPackageScript, StopsWithItsReasonAndLeavesNoHalfMadePackage)
{
    const struct
    {
        const char* what;
        bool withLv2;
        const char* version;
        const char* message;
        const char* hiddenTool = nullptr; // taken off the script's PATH, whatever this machine holds
    } cases[] = {
        {"an LV2 bundle that was not built", false, TORVALE_VERSION, "libTORVALE.so has not been built"},
        {"a version other than the identity's", true, "0.0.1", "is not the identity's"},
        {"a torvale-render that is no binary", true, TORVALE_VERSION,
         "/usr/bin/torvale-render is not a binary"},
        {"no help2man", true, TORVALE_VERSION, "help2man is missing: install tools/packages/deb/deb.txt",
         "help2man"},
        {"no dpkg-shlibdeps", true, TORVALE_VERSION, "dpkg-shlibdeps is missing", "dpkg-shlibdeps"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("torvale-deb-bad", "");
        const auto build = work.getChildFile ("build");
        const auto artefacts = build.getChildFile ("TORVALE_artefacts/Release");
        ASSERT_TRUE (artefacts.getChildFile ("VST3").createDirectory());
        ASSERT_TRUE (
            juce::File (TORVALE_VST3_BUNDLE).copyDirectoryTo (artefacts.getChildFile ("VST3/TORVALE.vst3")));
        if (c.withLv2)
        {
            ASSERT_TRUE (
                juce::File (TORVALE_LV2_BUNDLE).copyDirectoryTo (artefacts.getChildFile ("LV2/TORVALE.lv2")));
        }
        // Not an ELF file, as a damaged build would leave it: found only once the package is half made.
        ASSERT_TRUE (juce::File (TORVALE_VST3_PRESETS).copyDirectoryTo (build.getChildFile ("presets/VST3")));
        const auto render = build.getChildFile ("bin/torvale-render");
        ASSERT_TRUE (render.getParentDirectory().createDirectory());
        ASSERT_TRUE (render.replaceWithText ("#!/bin/sh\nexit 3\n"));
        ASSERT_TRUE (render.setExecutePermission (true));

        const auto out = work.getChildFile ("out");
        juce::StringArray command{"bash",
                                  juce::String (TORVALE_SOURCE_DIR) + "/tools/packaging/deb/build-deb.sh",
                                  build.getFullPathName(), out.getFullPathName(), c.version};
        if (c.hiddenTool != nullptr)
        {
            command.insert (0, "PATH=" + pathWithout (work.getChildFile ("path"), c.hiddenTool));
            command.insert (0, "env");
        }
        const auto result = run (command);
        EXPECT_EQ (result.status, 1) << describe (command, result);
        EXPECT_TRUE (result.output.contains ("package-deb: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Hidden files count too: the half-made package is built in a hidden folder.
        EXPECT_EQ (out.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0)
            << "the output folder holds something";
        work.deleteRecursively();
    }
}
