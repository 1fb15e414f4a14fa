// The bundle on disk: where the module sits, what it offers the dynamic linker, what hosts that
// read the manifest find there, and the Windows version resource the identity settings produce.

#include "ElfExports.h"
#include "ExpectedIdentity.h"
#include "RawHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <dlfcn.h>
#include <gnu/libc-version.h>

TEST (Vst3Bundle, HoldsTheModuleWhereLinuxHostsLookForIt)
{
    // The shared helper supplies the location, so this checks the same bundle the other tests load
    // rather than one named separately here.
    const juce::File bundle (rawhost::bundlePath());
    EXPECT_EQ (bundle.getFileName(), "TORVALE.vst3");
    ASSERT_TRUE (bundle.isDirectory());

    const auto module = bundle.getChildFile ("Contents/x86_64-linux/TORVALE.so");
    EXPECT_TRUE (module.existsAsFile());
    // Ties the path spelled out above to the one the loader helpers open; if they differed, the
    // other tests could be running against a different file.
    EXPECT_EQ (module.getFullPathName(), juce::String (rawhost::modulePath()));
}

// An exact comparison of the whole list, so one extra exported symbol fails it as surely as a
// missing entry point. Both sides are in sorted order, which makes the order inside the symbol
// table irrelevant.
TEST (Vst3Bundle, ModuleExportsTheThreeEntryPointsAndNothingElse)
{
    auto symbols = exportedSymbols (rawhost::modulePath());
    std::sort (symbols.begin(), symbols.end());
    EXPECT_EQ (symbols, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST (Vst3Bundle, ExportReaderListsWhatALibraryOffers)
{
    // The reader must see a known library's exports, or the test above proves nothing.
    Dl_info info{};
    // The address of a libc function leads to the path of the libc really in use, so no
    // distribution-specific location is needed. dladdr returns 0 on failure, unlike most calls of
    // its kind.
    ASSERT_NE (dladdr (reinterpret_cast<void*> (&gnu_get_libc_version), &info), 0);
    const auto symbols = exportedSymbols (info.dli_fname);
    EXPECT_GT (symbols.size(), 100u);
    EXPECT_NE (std::find (symbols.begin(), symbols.end(), "gnu_get_libc_version"), symbols.end());
    // An unreadable path gives an empty list, which the comparison with three names above would
    // reject.
    EXPECT_TRUE (exportedSymbols ("/nonexistent/library.so").empty());
}

#if JUCE_MAJOR_VERSION >= 8
TEST (Vst3Bundle, ModuleInfoTellsHostsTheSameAsTheFactory)
{
    // Hosts that read Contents/Resources/moduleinfo.json list the plug-in without loading it.
    const auto file = juce::File (rawhost::bundlePath()).getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (file.existsAsFile());

    const auto info = juce::JSON::parse (file);
    EXPECT_EQ (info["Name"].toString(), expected::name);
    EXPECT_EQ (info["Version"].toString(), expected::version);

    const auto factory = info["Factory Info"];
    EXPECT_EQ (factory["Vendor"].toString(), expected::vendor);
    EXPECT_EQ (factory["URL"].toString(), TORVALE_EXPECTED_WEBSITE);
    EXPECT_EQ (factory["E-Mail"].toString(), TORVALE_EXPECTED_EMAIL);
    EXPECT_TRUE ((bool) factory["Flags"]["Unicode"]);

    // getArray gives null when the value is not an array. The null and size checks are ASSERTs
    // because the loop below indexes both entries.
    const auto* classes = info["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_EQ (classes->size(), 2);

    // Entries are compared by position, so the manifest must list its classes in the order of
    // expected::classes.
    for (int i = 0; i < 2; ++i)
    {
        const auto& wanted = expected::classes[i];
        const auto& entry = classes->getReference (i);
        SCOPED_TRACE (wanted.role);

        // The manifest writes the id as bare hex digits, so a form like {01234567-89AB-...}
        // becomes 0123456789AB... before the comparison.
        const auto guid = juce::String (wanted.guid).removeCharacters ("{}-");
        EXPECT_EQ (entry["CID"].toString(), guid);
        EXPECT_EQ (entry["Category"].toString(), wanted.category);
        EXPECT_EQ (entry["Name"].toString(), expected::name);
        EXPECT_EQ (entry["Vendor"].toString(), expected::vendor);
        EXPECT_EQ (entry["Version"].toString(), expected::version);
        EXPECT_EQ (entry["SDKVersion"].toString(), expected::sdkVersion);
        EXPECT_EQ ((int) entry["Class Flags"], 0);
        EXPECT_EQ ((int) entry["Cardinality"], expected::manyInstances);

        // The manifest holds the subcategories as a JSON array, while the expected value is one
        // string separated by bars: ["A", "B"] becomes "A|B".
        juce::StringArray subCategories;
        if (const auto* list = entry["Sub Categories"].getArray())
            for (const auto& item : *list)
                subCategories.add (item.toString());
        EXPECT_EQ (subCategories.joinIntoString ("|"), expected::subCategories);
    }
}
#endif

TEST (WindowsVersionResource, IdentitySettingsGiveTheFixedValues)
{
    // The framework's resource writer, fed the settings this build records for the Windows build.
    const juce::File infoFile (TORVALE_INFO_FILE);
    ASSERT_TRUE (infoFile.existsAsFile());

    // The temporary file removes itself when the test ends, also after a failed ASSERT.
    juce::TemporaryFile rc (".rc");
    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (juce::StringArray{TORVALE_JUCEAIDE, "rcfile", infoFile.getFullPathName(),
                                                 rc.getFile().getFullPathName()}));
    // Reading the output to its end waits for the writer to finish, so the exit code and the file
    // are looked at only afterwards.
    writer.readAllProcessOutput();
    ASSERT_EQ (writer.getExitCode(), 0u);

    juce::StringArray lines;
    lines.addLines (rc.getFile().loadFileAsString());
    // Trimming drops the indentation, because contains on the array below matches whole lines, not
    // parts of them.
    lines.trim();

    // Spacing counts, including the double blanks. The \\0 is a backslash and a zero in the
    // resource text, not a terminator. The block key and the Translation line agree: 0409 is the
    // language and 04E4 is 1252 in hex.
    const char* wantedLines[] = {
        "FILEVERSION  1,4,0,0",
        "BLOCK \"040904E4\"",
        "VALUE \"CompanyName\",  \"OSKELD AUDIO\\0\"",
        "VALUE \"FileDescription\",  \"TORVALE\\0\"",
        "VALUE \"FileVersion\",  \"1.4.0\\0\"",
        "VALUE \"ProductName\",  \"TORVALE\\0\"",
        "VALUE \"ProductVersion\",  \"1.4.0\\0\"",
        "VALUE \"Translation\", 0x409, 1252",
    };
    for (const auto* wanted : wantedLines)
        EXPECT_TRUE (lines.contains (wanted)) << wanted << "\nin:\n" << lines.joinIntoString ("\n");

    // No fixed product version (it stays 0.0.0.0) and nothing beyond the five strings.
    const auto all = lines.joinIntoString ("\n");
    // This search is case-sensitive, so the wanted "ProductVersion" string does not trip it; only
    // the upper-case statement would.
    EXPECT_FALSE (all.contains ("PRODUCTVERSION"));
    EXPECT_FALSE (all.contains ("LegalCopyright"));
    EXPECT_FALSE (all.contains ("ICON"));
    int values = 0;
    for (const auto& line : lines)
        if (line.startsWith ("VALUE \"") && !line.startsWith ("VALUE \"Translation\""))
            ++values;
    EXPECT_EQ (values, 5);
}
