/*
 * Starts the render tool in a child process and supplies the audio files and folder listings that
 * the tests compare. runTool builds the argument list, and runProcess forks, runs it with the
 * given working folder and collects the exit code and both output streams. When the tests run as
 * root and an unprivileged run is asked for, the command is wrapped to switch user and uses a copy
 * of the tool and plug-in made once per test process. Temporary folders belong to TempFolder
 * objects and are deleted with them.
 */
#include "RenderToolHelpers.h"

#include "AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest
{
juce::File toolExecutable()
{
    return juce::File (TORVALE_RENDER_EXE);
}

juce::File builtPlugin()
{
    return juce::File (TORVALE_RENDER_PLUGIN);
}

// Decided when the tests are built; tests that need FLAC skip themselves on false.
bool canDecodeFlac()
{
#if TORVALE_RENDER_NO_FLAC_DECODING
    return false;
#else
    return true;
#endif
}

namespace
{
// A full path, because execv does not search PATH.
const char* const setpriv = "/usr/bin/setpriv";

std::vector<std::string> asNobody()
{
    // The display's credentials belong to root; without them the X library complains on
    // stderr, and the tool has no use for a display anyway. The framework tries :0 when DISPLAY
    // is unset, so it gets a display number no server listens on.
    std::vector<std::string> argv{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    // env takes NAME=value words until the first word without an equals sign, which is the
    // command. Callers can therefore append more settings straight after this list, but only
    // before the program.
    argv.insert (argv.end(), {"/usr/bin/env", "-u", "XAUTHORITY", "DISPLAY=:65535"});
    return argv;
}

// argv[0] must be a full path. The child changes to folder before it starts the program, so
// relative file names in the arguments refer to that folder.
ToolResult runProcess (const juce::File& folder, std::vector<std::string> argv)
{
    // A folder of its own, so the captured output never appears in a snapshot of the test's
    // folder. Files instead of pipes also mean the child cannot block on a full pipe while the
    // parent waits.
    TempFolder captures;
    const auto outFile = captures / "out.txt";
    const auto errFile = captures / "err.txt";

    // These point into the strings of argv, which must not change before execv. The list has to
    // end with a null pointer.
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    // Converted to strings before the fork, since allocating memory in the child is not
    // async-signal-safe.
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto outPath = outFile.getFullPathName().toStdString();
    const auto errPath = errFile.getFullPathName().toStdString();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = ::open ("/dev/null", O_RDONLY);
        // 127 is also what a shell returns for a command it cannot start. _exit skips the exit
        // handlers and buffered output that the child inherited from the test process.
        if (out < 0 || err < 0 || in < 0 || ::chdir (folderPath.c_str()) != 0)
            ::_exit (127);
        ::dup2 (in, 0);
        ::dup2 (out, 1);
        ::dup2 (err, 2);
        ::execv (pointers[0], pointers.data());
        ::_exit (127);
    }

    ToolResult result;
    int status = 0;
    // A child killed by a signal gets 128 plus its number, as in a shell: signal 11 gives 139. If
    // fork or waitpid fails, exitCode keeps its initial value.
    if (pid > 0 && ::waitpid (pid, &status, 0) == pid)
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    // Read after the child has ended, so the text is complete, and before captures deletes the
    // folder on return.
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    return result;
}

// Readable, enterable and executable for everyone, writable for the owner only. The iterator lists
// one level, and the recursion handles the folders below it.
void openToAll (const juce::File& file)
{
    ::chmod (file.getFullPathName().toRawUTF8(), 0755);
    if (file.isDirectory())
        for (const auto& entry :
             juce::RangedDirectoryIterator (file, false, "*", juce::File::findFilesAndDirectories))
            openToAll (entry.getFile());
}

// The tool and the module it loads, copied where "nobody" can reach them: the build tree may lie
// in a folder only its owner can enter, such as a clone under /root or in a mktemp -d folder.
struct UnprivilegedCopy
{
    // Must stay the first member: tool and plugin are built from it, and members are initialised
    // in the order of declaration.
    TempFolder folder;
    juce::File tool = folder / toolExecutable().getFileName();
    juce::File plugin = folder / builtPlugin().getFileName();
    // Empty when the copy is usable; otherwise the text that unprivilegedSkipReason passes on.
    juce::String problem;
    // NAME=value settings for env: sanitizer options whose suppression files are copied here too.
    std::vector<std::string> environment;

    UnprivilegedCopy()
    {
        // Not writable by "nobody": root runs from here too, to start setpriv.
        ::chmod (folder.get().getFullPathName().toRawUTF8(), 0755);
        if (!toolExecutable().copyFileTo (tool) || !builtPlugin().copyDirectoryTo (plugin))
        {
            problem = "cannot copy the tool and the plug-in to " + folder.get().getFullPathName();
            return;
        }
        openToAll (tool);
        openToAll (plugin);
        copySuppressionFiles();

        // The copies sit in the temporary folder, which TMPDIR may place where "nobody" cannot go.
        auto probe = asNobody();
        // Builds one command, test -x tool -a -r module.so, with another -a -r pair for each
        // further .so file in the bundle. Run as "nobody", it exits with 0 only if every condition
        // holds.
        probe.insert (probe.end(), {"/usr/bin/test", "-x", tool.getFullPathName().toStdString()});
        for (const auto& entry : juce::RangedDirectoryIterator (plugin, true, "*.so"))
            probe.insert (probe.end(), {"-a", "-r", entry.getFile().getFullPathName().toStdString()});
        if (runProcess (folder.get(), probe).exitCode != 0)
            problem = "user nobody cannot reach " + folder.get().getFullPathName() +
                      " (set TMPDIR to a folder every user can enter)";
    }

    // A sanitizer build's tool reads its suppression files at start-up and aborts when it can't.
    void copySuppressionFiles()
    {
        // Each variable holds options separated by colons. With ASAN_OPTIONS,
        // "a=1:suppressions=/src/x.supp" keeps a=1 and gets the path of the copy,
        // asan_options-x.supp in this folder.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        {
            const char* value = ::getenv (name);
            if (value == nullptr)
                continue;
            juce::StringArray options;
            options.addTokens (value, ":", "");
            for (auto& option : options)
            {
                if (!option.startsWith ("suppressions="))
                    continue;
                const juce::File original (option.fromFirstOccurrenceOf ("=", false, false));
                // The variable's name is part of the file name, so files of the same name from two
                // variables do not overwrite each other.
                const auto copy = folder / (juce::String (name).toLowerCase() + "-" + original.getFileName());
                // If copying fails, the option keeps its original path.
                if (original.copyFileTo (copy))
                {
                    ::chmod (copy.getFullPathName().toRawUTF8(), 0644);
                    option = "suppressions=" + copy.getFullPathName();
                }
            }
            environment.push_back (std::string (name) + "=" + options.joinIntoString (":").toStdString());
        }
    }
};

UnprivilegedCopy& unprivilegedCopy()
{
    // Built on first use and kept until the process ends, so the copying and the probe happen
    // once, and not at all in runs that never ask for it.
    static UnprivilegedCopy copy;
    return copy;
}
} // namespace

// An empty string means the permission tests can run. setpriv is checked first because building
// the copy already uses it for the probe.
juce::String unprivilegedSkipReason()
{
    if (::geteuid() != 0)
        return {};
    if (!juce::File (setpriv).existsAsFile())
        return "running as root without setpriv: permissions cannot be tested";
    return unprivilegedCopy().problem;
}

ToolResult runTool (const juce::File& folder, const juce::StringArray& args, RunAs who)
{
    std::vector<std::string> argv;
    // Without root there are no rights to drop, so the tool is started directly from the build
    // tree, as it is for a normal run.
    if (who == RunAs::unprivileged && ::geteuid() == 0)
    {
        argv = asNobody();
        const auto& copy = unprivilegedCopy();
        // Has to come before the tool's path: after it, env would pass these words to the tool as
        // arguments.
        argv.insert (argv.end(), copy.environment.begin(), copy.environment.end());
        argv.push_back (copy.tool.getFullPathName().toStdString());
        argv.push_back ("--plugin");
        argv.push_back (copy.plugin.getFullPathName().toStdString());
    }
    else
    {
        argv.push_back (toolExecutable().getFullPathName().toStdString());
    }
    for (const auto& a : args)
        argv.push_back (a.toStdString());
    return runProcess (folder, std::move (argv));
}

TempFolder::TempFolder()
{
    // mkdtemp, not a name checked and then made: test processes run side by side.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("torvale-render-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the X's in pattern itself, so pattern holds the real name afterwards.
    // ADD_FAILURE is used because ASSERT cannot return from a constructor.
    if (::mkdtemp (pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder";
    folder = juce::File (pattern);
    // Open to the unprivileged runs; the permission cases narrow it where they need to.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

// Maps each relative path to the file's bytes. Folders are listed too, with empty content, so the
// size of the map counts them.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    // std::string, not juce::MemoryBlock: copying an empty block passes memcpy a null pointer.
    std::map<juce::String, std::string> files;
    // Hidden files count: a leftover temporary file is hidden.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        std::string content;
        if (entry.getFile().existsAsFile())
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);
            if (data.getSize() > 0)
                content.assign (static_cast<const char*> (data.getData()), data.getSize());
        }
        files[entry.getFile().getRelativePathFrom (folder)] = content;
    }
    return files;
}

// The ASSERTs here end only this helper. The test is marked as failed, but its next line still
// runs.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFullPathName();

    const bool ogg = file.hasFileExtension (".ogg");
    // Ogg ignores the requested bits, so callers may pass 0 for it.
    const int depth = ogg ? 32 : bits;
    const int quality = ogg ? 8 : 0;
    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::AudioFormatWriterOptions{}
                       .withSampleRate (sampleRate)
                       .withNumChannels (audio.getNumChannels())
                       .withBitsPerSample (depth)
                       .withQualityOptionIndex (quality);
    // 32 bits is meant as float here, which keeps samples exact and lets values beyond full scale
    // survive.
    if (depth == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    auto writer = format->createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), depth, {}, quality));
    // The writer took over the stream, so the unique_ptr must let go of it; without a writer it
    // still deletes it.
    if (writer != nullptr)
        stream.release();
#endif
    ASSERT_NE (writer, nullptr) << file.getFullPathName() << " at " << bits << " bits";
    // The writer is destroyed on return, which completes the file before the tool opens it.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Loads the whole file as float, whatever its stored depth. The result is empty if the file cannot
// be opened or no registered format recognises it.
std::optional<ReadAudio> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;

    ReadAudio result;
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.floatingPoint = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName();
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (result.audio.getArrayOfWritePointers(), (int) reader->numChannels, 0,
                  (int) reader->lengthInSamples);
    return result;
}

// Repeats every 0.8 s: noise for 0.2 s, tone for 0.3 s, noise for 0.3 s. At 44100 Hz the period is
// 35280 samples and the tone fills positions 8820 to 22049, so bursts run from 0.2 to 0.5 s, from
// 1.0 to 1.3 s and so on.
juce::AudioBuffer<float> burstsOverNoise (double sampleRate, int numChannels, double seconds)
{
    const int total = (int) (seconds * sampleRate);
    const int period = (int) (0.8 * sampleRate);
    const int burst = (int) (0.3 * sampleRate);

    juce::AudioBuffer<float> audio (numChannels, total);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Seed and pitch depend on the channel (330 Hz, then 660 Hz), so swapped or duplicated
        // channels would not go unnoticed.
        const auto floor = testaudio::noise (total, -65.0f, (std::uint32_t) (7 + ch));
        const auto tone = testaudio::sine (total, sampleRate, 330.0 * (ch + 1), -12.0f);
        auto* out = audio.getWritePointer (ch);
        for (int i = 0; i < total; ++i)
        {
            const int inPeriod = i % period;
            const bool loud = inPeriod >= period / 4 && inPeriod < period / 4 + burst;
            out[i] = loud ? tone[(size_t) i] : floor[(size_t) i];
        }
    }
    return audio;
}

// Returns the rest of the first line that starts with the name, or an empty string. The space
// after the name keeps "note" from matching a line that begins with "notes".
juce::String summaryField (const juce::String& out, const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.trimStart().startsWith (name + " "))
            return line.trimStart().substring (name.length()).trim();
    return {};
}

// Reads the number at the start and ignores what follows: "2.4 s" gives 2.4. Text without a
// leading number, an empty field included, gives 0.
double leadingNumber (const juce::String& text)
{
    return text.trim().getDoubleValue();
}
} // namespace rendertest
