// The built bundle's Turtle checked by LV2's own validator (lv2_validate from lv2-dev, which runs
// sord_validate from sordi) against the LV2 schemas installed with lv2-dev, as strict hosts read them.

#include "Lv2Bundle.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace
{
// One validator run. An exitCode of -1 means it never started, which keeps clean() false even
// though the message in output is no "error" or "warning" line.
struct Validation
{
    int exitCode = -1;
    juce::String output;

    // The validator's errors and warnings, each with the indented lines that name its triple. A file
    // that does not parse is reported only here: the exit status and the closing count stay 0.
    juce::StringArray problems() const
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            // An indented line joins the latest problem, so one fault stays one entry however many
            // lines describe it. Indented lines before the first problem are dropped.
            if (line.startsWith ("error") || line.startsWith ("warning"))
                found.add (line);
            else if (line.startsWith (" ") && !found.isEmpty())
                found.getReference (found.size() - 1) << "\n" << line;
        }
        return found;
    }

    // Both tests are needed: a file that does not parse leaves the exit code at 0, and a validator
    // that never started leaves problems() empty.
    bool clean() const { return exitCode == 0 && problems().isEmpty(); }
};

// Looks only at the top level of the folder and sorts, so the validator gets its arguments in the
// same order on every run.
juce::Array<juce::File> turtleFilesIn (const juce::File& bundle)
{
    auto files = bundle.findChildFiles (juce::File::findFiles, false, "*.ttl");
    files.sort();
    return files;
}

Validation runValidator (const juce::Array<juce::File>& files)
{
    juce::StringArray args{"lv2_validate"};
    for (const auto& file : files)
        args.add (file.getFullPathName());

    juce::ChildProcess child;
    Validation run;
    if (!child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "lv2_validate could not be started: install lv2-dev and sordi (tools/packages/lv2.txt)";
        return run;
    }
    // Reading to the end of the output comes before waiting: a child blocked on a full pipe would
    // never finish. The exit code is fetched only after the wait.
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

// A scratch copy of the bundle's Turtle files.
class BundleCopy
{
public:
    BundleCopy()
    {
        // The member initialiser below has already picked an unused name, but nothing exists on
        // disk until this call.
        folder.createDirectory();
        for (const auto& file : turtleFilesIn (juce::File (lv2bundle::bundlePath())))
            file.copyFileTo (folder.getChildFile (file.getFileName()));
    }
    ~BundleCopy() { folder.deleteRecursively(); }
    BundleCopy (const BundleCopy&) = delete;
    BundleCopy& operator= (const BundleCopy&) = delete;

    juce::File file (const char* name) const { return folder.getChildFile (name); }
    Validation validate() const { return runValidator (turtleFilesIn (folder)); }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("torvale-lv2-ttl", "");
};

// Each edit puts back a fault the build's description step answers, on the text the build wrote.
using Edit = std::function<bool (std::string&)>;

// Edits the first occurrence only. The lambda holds its own copies of both strings, since it runs
// long after the arguments are gone. It returns false, with the text untouched, when there is
// nothing to replace.
Edit replace (std::string from, std::string to)
{
    return [from, to] (std::string& text)
    {
        const auto at = text.find (from);
        if (at == std::string::npos)
            return false;
        text.replace (at, from.size(), to);
        return true;
    };
}

// Cuts the definition of the presets' state property: the manifest as the framework writes it.
bool dropPropertyDefinition (std::string& text)
{
    // Finds the line giving the type, then searches backwards for the nearest line starting with
    // "<", which opens that subject. Everything from there to the end of the text is erased, so
    // statements after the definition would go too.
    const auto type = text.find ("\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property>");
    if (type == std::string::npos)
        return false;
    const auto subject = text.rfind ("\n<", type);
    if (subject == std::string::npos)
        return false;
    text.erase (subject);
    return true;
}

// Removes the full stop that ends the last statement, with any newlines after it: "a b .\n"
// becomes "a b ". Text ending in anything else is refused, so a trailing comment line would make
// the edit fail.
bool cutLastStatementShort (std::string& text)
{
    const auto end = text.find_last_not_of ("\n");
    if (end == std::string::npos || text[end] != '.')
        return false;
    text.erase (end);
    return true;
}

// One row of the table below: the file to damage, the edit that does it, and the message that
// proves the validator noticed that fault and not some other.
struct Fault
{
    const char* what;
    const char* file;
    Edit edit;
    const char* expected; // in the validator's report
};
} // namespace

TEST (Lv2Validate, TheBuiltBundleHasNoErrorsAndNoWarnings)
{
    const auto files = turtleFilesIn (juce::File (lv2bundle::bundlePath()));
    // The count is checked first because a missing file would simply not be validated, and the
    // rest could still pass.
    ASSERT_EQ (files.size(), 4) << "manifest.ttl, dsp.ttl, ui.ttl and presets.ttl";

    const auto run = runValidator (files);
    EXPECT_TRUE (run.clean()) << "lv2_validate exited with " << run.exitCode << ":\n" << run.output;
    // A validator that printed nothing and exited with 0 would count as clean, so its closing line
    // is required as well.
    EXPECT_TRUE (run.output.contains ("Found 0 errors among"))
        << "no count from lv2_validate (lv2-dev and sordi, tools/packages/lv2.txt)";
}

TEST (Lv2Validate, EachFaultTheBuildAnswersIsReportedWhenPutBack)
{
    const Fault faults[] = {
        {"the plug-in is no doap:Project", "dsp.ttl", replace (" , doap:Project", ""),
         "Subject not in domain <http://usefulinc.com/ns/doap#Project>"},
        {"a feature listed as extension data", "ui.ttl",
         replace ("lv2:extensionData\n", "lv2:extensionData\n\t\tui:noUserResize ,\n"),
         "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>"},
        {"extension data listed as a feature", "ui.ttl",
         replace ("lv2:optionalFeature\n", "lv2:optionalFeature\n\t\topts:interface ,\n"),
         "Object not in range <http://lv2plug.in/ns/lv2core#Feature>"},
        {"the preset's state property undefined", "manifest.ttl", dropPropertyDefinition,
         "Use of undefined property"},
        {"the factory presets' state property undefined", "presets.ttl", dropPropertyDefinition,
         "Use of undefined property"},
        {"a file that does not parse", "dsp.ttl", cutLastStatementShort, "unexpected end of file"},
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        // A fresh copy for each fault keeps the faults from adding up, and the built bundle itself
        // is never written to.
        const BundleCopy copy;
        auto text = copy.file (fault.file).loadFileAsString().toStdString();
        // An edit that finds nothing would leave a valid file and a misleading failure further
        // down, so the test stops here and names the file whose text has changed.
        ASSERT_TRUE (fault.edit (text))
            << "the built " << fault.file << " no longer holds the text the fault edits";
        ASSERT_TRUE (copy.file (fault.file).replaceWithText (text, false, false, "\n"));

        const auto run = copy.validate();
        EXPECT_FALSE (run.clean()) << run.output;
        // Searches the collected problems, not the raw output, so the expected words must belong
        // to an error or warning.
        EXPECT_TRUE (run.problems().joinIntoString ("\n").contains (fault.expected)) << run.output;
    }
}
