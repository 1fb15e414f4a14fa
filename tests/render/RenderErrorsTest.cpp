/*
 * Runs the render tool as a separate process and checks what it reports and what it leaves on disk
 * when a run cannot go well. Refusals are table rows: each BadCase prepares a temporary folder,
 * and one parameterised test snapshots the folder, runs the tool, then compares exit code, message
 * and folder contents. The rows expect exit code 1 when a file, module or state is refused and 2
 * when the command line itself is wrong. Separate tests cover forced overwriting, a batch with one
 * bad input, and an interrupted render.
 */
#include "RenderToolHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
// The default length matters outside this helper: 0.5 s at 44100 Hz is 22050 samples, the count
// the forced overwrite test expects in the rendered file.
void writeGood (const juce::File& file, double seconds = 0.5, int channels = 2, int bits = 16)
{
    writeAudio (file, burstsOverNoise (44100.0, channels, seconds), 44100.0, bits);
}

// Keeps only the leading part of an encoded file, so whatever the format stores at the front
// survives while the audio after it runs out early. A failed ASSERT here returns from this helper
// alone; the calling test carries on with the failure recorded.
void cutTo (const juce::File& file, double fraction)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The fraction applies to bytes of the file, not to samples, and the cast rounds down. It has
    // to stay below 1, because growing a MemoryBlock this way would add uninitialised bytes at the
    // end.
    data.setSize ((size_t) ((double) data.getSize() * fraction));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

// Lays out a Linux VST3 bundle whose library is named after the bundle: Broken.vst3 gets
// Contents/x86_64-linux/Broken.so. Passing a null content creates the folders but no library,
// which is a different failure for the tool than a library that does not load.
void makeBundle (const juce::File& bundle, const char* libraryContent)
{
    const auto library = bundle.getChildFile ("Contents/x86_64-linux")
                             .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // Creates the missing parent folders as well, so the bundle itself need not exist beforehand.
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    if (libraryContent != nullptr)
    {
        ASSERT_TRUE (library.replaceWithText (libraryContent));
    }
}

// Root ignores permission bits, so a case that relies on this must also ask for
// RunAs::unprivileged, or the tool could still read the file.
void makeUnreadable (const juce::File& file)
{
    ::chmod (file.getFullPathName().toRawUTF8(), 0);
}

// One way of getting it wrong: what is set up, what is run, and what the user must be told.
struct BadCase
{
    const char* name;
    // May be empty for cases that need no files; the test checks for that, because calling an
    // empty std::function throws.
    std::function<void (const TempFolder&)> setUp;
    // File names in here are relative and match what setUp creates in the folder handed to
    // runTool.
    juce::StringArray args;
    int exitCode;
    juce::StringArray mustSay; // every one appears in the message
    // The rows fill this struct by position, so most stop after mustSay and take the defaults. A
    // row that needs decodesFlac has to spell out this member first, as TruncatedFlac does.
    RunAs who = RunAs::caller;
    // Set when the expected message can only come from actually decoding FLAC; the test is then
    // skipped where canDecodeFlac() says no.
    bool decodesFlac = false;
};

// Names the case in test lists and CTest names.
void PrintTo (const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state of its own. The three instantiations below feed it their tables, and each case
// works in a fresh TempFolder, so cases cannot affect one another.
class RenderRefuses : public ::testing::TestWithParam<BadCase>
{
};

TEST_P (RenderRefuses, WithOneClearMessageAndNothingWritten)
{
    const auto& param = GetParam();
    // Both skips come before the folder is created. GTEST_SKIP returns from the test, so a case
    // that cannot be judged on this machine neither passes nor fails.
    if (param.who == RunAs::unprivileged)
        if (const auto reason = unprivilegedSkipReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    if (param.decodesFlac && !canDecodeFlac())
        GTEST_SKIP() << flacSkipReason;

    TempFolder folder;
    if (param.setUp)
        param.setUp (folder);
    // Taken after setUp and before the run, so the prepared files count as the starting state and
    // any difference later is the tool's doing. The snapshot holds contents as well as names,
    // which is how an overwritten file would show.
    const auto before = snapshot (folder.get());

    const auto result = runTool (folder.get(), param.args, param.who);

    EXPECT_EQ (result.exitCode, param.exitCode) << result.err;
    // Trimming drops the final newline, which would otherwise make the line count depend on how
    // the message ends. A tool that fails silently yields zero lines and fails the next check too.
    const auto lines = juce::StringArray::fromLines (result.err.trimEnd());
    // Fatal rather than EXPECT, because the checks that follow read lines[0] as the whole message.
    ASSERT_EQ (lines.size(), 1) << result.err;
    EXPECT_TRUE (lines[0].startsWith ("torvale-render: ")) << lines[0];
    for (const auto& phrase : param.mustSay)
        EXPECT_TRUE (lines[0].contains (phrase)) << "'" << phrase << "' missing from: " << lines[0];
    // Errors belong on the error stream; a refused run must leave standard output empty, so a
    // script reading it gets nothing misleading.
    EXPECT_TRUE (result.out.isEmpty()) << result.out;

    // No output, no temporary file, and every file that was there is as it was.
    EXPECT_EQ (snapshot (folder.get()), before);
}

// Shared by rows whose fault lies in the arguments. The input is valid, so a refusal can only come
// from the option under test.
const auto goodInput = [] (const TempFolder& f) { writeGood (f / "in.wav"); };

// Faults in input, output and plot files, all with exit code 1. Without -o the output name is the
// input name with "-gated" before the extension, so in.wav collides with an existing in-gated.wav.
INSTANTIATE_TEST_SUITE_P (
    Inputs, RenderRefuses,
    ::testing::Values (BadCase{"MissingInput", {}, {"gone.wav"}, 1, {"gone.wav", "no such file"}},
                       BadCase{"FolderAsInput",
                               [] (const TempFolder& f) { (f / "sub.wav").createDirectory(); },
                               {"sub.wav"},
                               1,
                               {"sub.wav", "is a folder"}},
                       BadCase{"UnreadableInput",
                               [] (const TempFolder& f)
                               {
                                   // The file must be written in full before its permissions are
                                   // removed.
                                   writeGood (f / "in.wav");
                                   makeUnreadable (f / "in.wav");
                               },
                               {"in.wav"},
                               1,
                               {"in.wav", "cannot be read"},
                               RunAs::unprivileged},
                       BadCase{"TextFileNamedWav",
                               [] (const TempFolder& f)
                               { (f / "notes.wav").replaceWithText ("not audio\n"); },
                               {"notes.wav"},
                               1,
                               {"notes.wav", "not an audio file"}},
                       BadCase{"EmptyFile",
                               [] (const TempFolder& f) { (f / "empty.flac").create(); },
                               {"empty.flac"},
                               1,
                               {"empty.flac", "is empty"}},
                       BadCase{"TruncatedWav",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "cut.wav", 1.0);
                                   // One second of 16-bit stereo is 44100 x 2 x 2 = 176400 bytes
                                   // of audio. Keeping 0.6 of the file leaves roughly 105840,
                                   // while the header still announces the full length.
                                   cutTo (f / "cut.wav", 0.6);
                               },
                               {"cut.wav"},
                               1,
                               {"cut.wav", "is truncated", "nothing was written"}},
                       BadCase{"TruncatedAiff",
                               [] (const TempFolder& f)
                               {
                                   // Mono and 24 bits, so this case differs from the WAV one in
                                   // sample size and channel count as well as container: 132300
                                   // bytes of audio, cut to about 92600.
                                   writeGood (f / "cut.aiff", 1.0, 1, 24);
                                   cutTo (f / "cut.aiff", 0.7);
                               },
                               {"cut.aiff"},
                               1,
                               {"cut.aiff", "is truncated"}},
                       BadCase{"TruncatedFlac",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "cut.flac", 1.0);
                                   // FLAC is compressed, so 0.6 of the bytes is not 0.6 of the
                                   // samples, and the cut may fall inside a frame. That is why
                                   // this row needs a working decoder.
                                   cutTo (f / "cut.flac", 0.6);
                               },
                               {"cut.flac"},
                               1,
                               {"cut.flac", "truncated or damaged"},
                               RunAs::caller,
                               true},
                       BadCase{"TruncatedOgg",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "cut.ogg", 2.0);
                                   // Ogg Vorbis states no total length at the front; the last page
                                   // carries the end-of-stream mark, and this cut removes it.
                                   cutTo (f / "cut.ogg", 0.6);
                               },
                               {"cut.ogg"},
                               1,
                               {"cut.ogg", "truncated"}},
                       BadCase{"FourChannels",
                               [] (const TempFolder& f) {
                                   // Only the channel count matters here, so 4410 frames, 0.1 s,
                                   // are enough.
                                   writeAudio (f / "quad.wav", juce::AudioBuffer<float> (4, 4410), 44100.0,
                                               16);
                               },
                               {"quad.wav"},
                               1,
                               {"quad.wav", "4 channels", "mono and stereo"}},
                       BadCase{"OutputExists",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   (f / "in-gated.wav").replaceWithText ("precious");
                               },
                               {"in.wav"},
                               1,
                               {"in-gated.wav", "already exists", "--force"}},
                       BadCase{"OutputIsTheInput",
                               goodInput,
                               {"in.wav", "-o", "in.wav", "--force"},
                               1,
                               {"in.wav", "is the input"}},
                       BadCase{"OutputFolderMissing",
                               goodInput,
                               {"in.wav", "-o", "nowhere/out.wav"},
                               1,
                               {"out.wav", "does not exist"}},
                       BadCase{"OutputFolderUnwritable",
                               [] (const TempFolder& f)
                               {
                                   // The input is good and stays readable; mode 0555 on the folder
                                   // below still allows listing and entering it, but not creating
                                   // files in it.
                                   writeGood (f / "in.wav");
                                   (f / "locked").createDirectory();
                                   ::chmod ((f / "locked").getFullPathName().toRawUTF8(), 0555);
                               },
                               {"in.wav", "-o", "locked/out.wav"},
                               1,
                               {"locked/out.wav", "cannot be written", "Permission denied"},
                               RunAs::unprivileged},
                       BadCase{"PlotExists",
                               [] (const TempFolder& f)
                               {
                                   // The snapshot covers the whole folder, so this also proves
                                   // that no in-gated.wav is written when only the plot is in the
                                   // way.
                                   writeGood (f / "in.wav");
                                   (f / "p.png").replaceWithText ("keep");
                               },
                               {"in.wav", "--plot", "p.png"},
                               1,
                               {"p.png", "already exists"}},
                       BadCase{"BitDepthTheFormatCannotHold",
                               goodInput,
                               {"in.wav", "-o", "out.flac", "--bit-depth", "32"},
                               1,
                               {"out.flac", "FLAC output takes 16, 24 bits"}},
                       BadCase{"BitDepthForOgg",
                               goodInput,
                               {"in.wav", "-o", "out.ogg", "--bit-depth", "16"},
                               1,
                               {"out.ogg", "does not apply to Ogg Vorbis"}}));

// Mistakes in the command line, all with exit code 2. Numeric values sit just outside the accepted
// range or far from it: 0.05 against a minimum of 0.1 ms, 600 against a maximum of 500 ms.
// ThresholdNaN also covers the "--option=value" spelling, and a text that common number parsers
// accept but the tool must refuse.
INSTANTIATE_TEST_SUITE_P (
    CommandLine, RenderRefuses,
    ::testing::Values (
        BadCase{"ThresholdBelowRange",
                goodInput,
                {"in.wav", "--threshold", "-90"},
                2,
                {"--threshold '-90'", "out of range", "-80 to -10 dB"}},
        BadCase{"ThresholdNotANumber",
                goodInput,
                {"in.wav", "--threshold", "loud"},
                2,
                {"--threshold 'loud'", "not a number"}},
        BadCase{"ThresholdNaN",
                goodInput,
                {"in.wav", "--threshold=nan"},
                2,
                {"--threshold 'nan'", "not a number"}},
        BadCase{"AttackBelowRange",
                goodInput,
                {"in.wav", "--attack", "0.05"},
                2,
                {"--attack '0.05'", "0.1 to 50 ms"}},
        BadCase{"ReleaseAboveRange",
                goodInput,
                {"in.wav", "--release", "600"},
                2,
                {"--release '600'", "5 to 500 ms"}},
        BadCase{"ReleaseWithTheWrongUnit",
                goodInput,
                {"in.wav", "--release", "50 dB"},
                2,
                {"--release '50 dB'", "not a number"}},
        BadCase{"ValueMissing", goodInput, {"in.wav", "--attack"}, 2, {"--attack needs a value"}},
        BadCase{
            "UnknownOption", goodInput, {"in.wav", "--treshold", "-40"}, 2, {"unknown option '--treshold'"}},
        BadCase{"NoInput", {}, {}, 2, {"no input file"}},
        BadCase{"UnwritableExtension", goodInput, {"in.wav", "-o", "out.mp3"}, 2, {"out.mp3", "must end in"}},
        BadCase{"BitDepthNotOffered", goodInput, {"in.wav", "--bit-depth", "12"}, 2, {"--bit-depth 12"}},
        BadCase{"SeveralInputsOneOutputFile",
                [] (const TempFolder& f)
                {
                    // Both inputs are valid, so the only fault is that two results cannot share
                    // one output file.
                    writeGood (f / "a.wav");
                    writeGood (f / "b.wav");
                },
                {"a.wav", "b.wav", "-o", "out.wav"},
                2,
                {"out.wav", "existing folder"}}));

// Faults in the plug-in module and in state files, with exit code 1. The rows go from a missing
// item, through one of the wrong kind, to one that is well formed but not accepted, and each stage
// has its own message.
INSTANTIATE_TEST_SUITE_P (
    ModuleAndState, RenderRefuses,
    ::testing::Values (BadCase{"ModuleMissing",
                               goodInput,
                               {"in.wav", "--plugin", "Gone.vst3"},
                               1,
                               {"Gone.vst3", "no such VST3 module"}},
                       BadCase{"ModuleIsNotAVst3",
                               goodInput,
                               {"in.wav", "--plugin", "in.wav"},
                               1,
                               {"in.wav", "not a VST3 module"}},
                       BadCase{"ModuleWithoutLibrary",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   makeBundle (f / "Empty.vst3", nullptr);
                               },
                               {"in.wav", "--plugin", "Empty.vst3"},
                               1,
                               {"Empty.vst3", "not a VST3 module", "Contents/x86_64-linux/Empty.so"}},
                       BadCase{"ModuleThatDoesNotLoad",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   // The bundle has the right layout and a library in the right
                                   // place, so the refusal has to come from loading it rather than
                                   // from the search for it.
                                   makeBundle (f / "Broken.vst3", "this is no shared library");
                               },
                               {"in.wav", "--plugin", "Broken.vst3"},
                               1,
                               {"Broken.vst3", "does not load"}},
                       BadCase{"StateMissing",
                               goodInput,
                               {"in.wav", "--state", "gone.state"},
                               1,
                               {"gone.state", "no such state file"}},
                       BadCase{"StateNotAState",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   (f / "x.state").replaceWithText ("threshold=-40");
                               },
                               {"in.wav", "--state", "x.state"},
                               1,
                               {"x.state", "not a plug-in state"}},
                       BadCase{"StateOfAnotherPlugin",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   // copyXmlToBinary adds the framing JUCE uses for plug-in
                                   // states. The file is therefore a genuine state whose root tag
                                   // belongs to something else, unlike the plain text in the case
                                   // above.
                                   juce::MemoryBlock block;
                                   juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"),
                                                                          block);
                                   (f / "other.state").replaceWithData (block.getData(), block.getSize());
                               },
                               {"in.wav", "--state", "other.state"},
                               1,
                               {"other.state", "another plug-in"}},
                       BadCase{"StateTheGateIgnores",
                               [] (const TempFolder& f)
                               {
                                   writeGood (f / "in.wav");
                                   // Root tag and framing are what the tool expects, so the file
                                   // passes as a state for this plug-in. The unusable value "nan"
                                   // is what must make the tool notice that the state had no
                                   // effect.
                                   juce::XmlElement xml ("TorvaleParameters");
                                   // The new element belongs to xml and is deleted with it.
                                   auto* threshold = xml.createNewChildElement ("PARAM");
                                   threshold->setAttribute ("id", "threshold");
                                   threshold->setAttribute ("value", "nan");
                                   juce::MemoryBlock block;
                                   juce::AudioProcessor::copyXmlToBinary (xml, block);
                                   (f / "nan.state").replaceWithData (block.getData(), block.getSize());
                               },
                               {"in.wav", "--state", "nan.state"},
                               1,
                               {"nan.state", "did not take the state"}},
                       BadCase{"SavedStateWouldReplaceAFile",
                               [] (const TempFolder& f) { (f / "gate.state").replaceWithText ("mine"); },
                               {"--save-state", "gate.state"},
                               1,
                               {"gate.state", "already exists"}}));

//==============================================================================
TEST (RenderSafety, ForceReplacesAnExistingOutputWithACompleteOne)
{
    TempFolder folder;
    writeGood (folder / "in.wav");
    (folder / "in-gated.wav").replaceWithText ("old");

    const auto result = runTool (folder.get(), {"in.wav", "--force", "--quiet"});
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.isEmpty()) << "--quiet prints no summary";

    const auto rendered = readAudio (folder / "in-gated.wav");
    ASSERT_TRUE (rendered.has_value());
    // 0.5 s at 44100 Hz: the full input length, so the old text was replaced by a whole render and
    // not by a partial one.
    EXPECT_EQ (rendered->audio.getNumSamples(), 22050);
    // The two entries are in.wav and in-gated.wav.
    EXPECT_EQ (snapshot (folder.get()).size(), 2u) << "no temporary file left";
}

// One bad input must not stop the batch: the bad file stands between two good ones, so c.aiff is
// rendered only if the tool carries on after the failure.
TEST (RenderSafety, SeveralInputsGoOnPastABadOne)
{
    TempFolder folder;
    writeGood (folder / "a.wav");
    (folder / "b.wav").replaceWithText ("junk");
    writeGood (folder / "c.aiff", 0.5, 1);
    (folder / "out").createDirectory();

    const auto result = runTool (folder.get(), {"a.wav", "b.wav", "c.aiff", "-o", "out", "--plot", "out"});
    // A single failure decides the exit code, even though the other two inputs succeed.
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.contains ("b.wav")) << result.err;
    EXPECT_FALSE (result.err.contains ("a.wav") || result.err.contains ("c.aiff")) << result.err;

    juce::StringArray written;
    for (const auto& [name, content] : snapshot (folder / "out"))
        written.add (name);
    // Sorted so that the comparison does not depend on the order in which the snapshot lists
    // names.
    written.sort (false);
    // Each good input leaves its audio, in the format it came in, and a plot; b.wav leaves
    // neither.
    EXPECT_EQ (written.joinIntoString (" "), "a-gated.png a-gated.wav c-gated.aiff c-gated.png");
}

TEST (RenderSafety, AnInterruptedRenderLeavesNoOutput)
{
    TempFolder folder;
    // Long enough that the render is still running when the signal comes.
    writeAudio (folder / "long.wav", juce::AudioBuffer<float> (2, 48000 * 300), 48000.0, 16);
    const auto before = snapshot (folder.get());

    // Both strings are built before the fork, so the child has nothing to allocate and goes
    // straight to chdir and execl.
    const auto tool = toolExecutable().getFullPathName().toStdString();
    const auto cwd = folder.get().getFullPathName().toStdString();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child leaves with _exit if it cannot start the tool, so it never returns into the
        // test framework or flushes output buffers copied from the parent. Code 127 would then
        // fail the exit status check below.
        if (::chdir (cwd.c_str()) != 0)
            ::_exit (127);
        ::execl (tool.c_str(), tool.c_str(), "long.wav", "--quiet", (char*) nullptr);
        ::_exit (127);
    }
    ASSERT_GT (pid, 0);

    // Wait until the temporary output exists and has data in it, then interrupt.
    bool sawPartial = false;
    // Polls up to 20000 times with 500 microseconds between tries, so it gives up after a little
    // over 10 seconds at the earliest instead of hanging.
    for (int i = 0; i < 20000 && !sawPartial; ++i)
    {
        // The partial file is hidden and sits next to the final output. Requiring more than
        // 1000000 bytes means the signal arrives while audio is being written; the input alone
        // holds 48000 x 300 x 2 x 2 = 57.6 million bytes.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder.get(), false, ".long-gated.wav.partial-*"))
            sawPartial = entry.getFileSize() > 1000000;
        if (!sawPartial)
            ::usleep (500);
    }
    ::kill (pid, SIGINT);

    int status = 0;
    // The child is reaped before sawPartial is checked, so a failure there does not leave a
    // process behind.
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (sawPartial) << "the render finished before it could be interrupted";
    // The tool has to catch the signal, clean up and exit by itself; a process killed by SIGINT
    // would not count as exited.
    ASSERT_TRUE (WIFEXITED (status));
    // 128 plus 2, the number of SIGINT, by the usual shell convention.
    EXPECT_EQ (WEXITSTATUS (status), 130);
    EXPECT_EQ (snapshot (folder.get()), before);
}
} // namespace
