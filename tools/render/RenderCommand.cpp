/*
 * Renders audio files, or a generated demo signal, through a hosted plugin and reports the
 * results. runRenderCommand() parses the arguments, loads the plugin, applies a state file and
 * then single parameters, and passes each input to one Session. The session works out the output
 * names as a Job, and its render() runs decode, process, analyse and encode stages over shared
 * chunks. Audio goes to a temporary file that is read back before it is renamed, so a failed check
 * leaves the target alone. One plugin instance and one list of written files serve the whole run.
 */
#include "RenderCommand.h"

#include "AudioInput.h"
#include "CommandLine.h"
#include "GateAnalysis.h"
#include "HostedPlugin.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "RenderPipeline.h"
#include "RenderPlot.h"

#include <cmath>
#include <cstdio>

// Nothing here clears the flag, so once it is set the inputs still waiting are skipped too.
std::atomic<bool> renderInterrupted{false};

namespace
{
// Used for the demo when no state file is given, each one only where the command line leaves that
// parameter unset.
constexpr float demoThresholdDb = -45.0f;
constexpr float demoAttackMs = 0.5f;
constexpr float demoReleaseMs = 100.0f;
const char* const demoOutputName = "torvale-demo.wav";
const char* const demoPlotName = "torvale-demo.png";

// Frames handed from stage to stage at a time: large enough that no stage pays per call.
constexpr int framesPerChunkWanted = 16384;
constexpr size_t outputBufferBytes = 1 << 20;

// Relative for files below the working directory, the full path for anything else, so messages
// contain no chains of "../".
juce::String displayPath (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

// "44100", or "11025.5" for a rate that is not whole.
juce::String formatRate (double sampleRate)
{
    return std::abs (sampleRate - std::round (sampleRate)) < 1.0e-9 ? juce::String ((juce::int64) sampleRate)
                                                                    : juce::String (sampleRate, 1);
}

void report (const juce::String& subject, const juce::String& problem)
{
    const auto line =
        "torvale-render: " + (subject.isNotEmpty() ? subject + ": " : juce::String()) + problem + "\n";
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}

void report (const juce::File& file, const juce::String& problem)
{
    report (displayPath (file), problem);
}

void print (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

// A failed input is counted and the run goes on to the next one; an interrupted one ends the run.
enum class Outcome
{
    rendered,
    failed,
    interrupted
};

// One input (or the demo) and where its results go.
struct Job
{
    std::unique_ptr<SampleSource> source;
    juce::String inputName; // as shown in messages
    juce::File inputFile;   // none for the demo
    juce::File output;
    std::optional<juce::File> plot;
};

// Holds what outlasts a single input: the registered formats, the plugin and the outputs written
// so far. It keeps references to the options and the plugin, so both must outlive it.
class Session
{
public:
    Session (const RenderOptions& optionsIn, HostedPlugin& pluginIn)
        : options (optionsIn)
        , plugin (pluginIn)
    {
        formats.registerBasicFormats();
    }

    juce::AudioFormatManager formats;

    Outcome renderFile (const juce::File& input)
    {
        juce::String error;
        auto source = openAudioFile (formats, input, error);
        if (source == nullptr)
        {
            report (input, error);
            return Outcome::failed;
        }

        Job job;
        job.inputFile = input;
        job.inputName = displayPath (input);

        // The default name keeps the input's own extension when the tool can write it.
        auto extension = input.getFileExtension().toLowerCase();
        if (!isWritableAudioExtension (extension))
            extension = source->fileExtension;
        const auto defaultName = input.getFileNameWithoutExtension() + "-gated";

        // Without an output option the result lands beside the input; an existing folder takes the
        // default name; anything else is used as the file name itself. A folder that does not
        // exist yet is therefore treated as a file name.
        if (!options.output.has_value())
            job.output = input.getSiblingFile (defaultName + extension);
        else if (options.output->isDirectory())
            job.output = options.output->getChildFile (defaultName + extension);
        else
            job.output = *options.output;

        if (options.plot.has_value())
            job.plot = options.plot->isDirectory() ? options.plot->getChildFile (defaultName + ".png")
                                                   : *options.plot;

        job.source = std::move (source);
        return render (job);
    }

    Outcome renderDemo()
    {
        Job job;
        job.source = makeDemoSource();
        job.inputName = "demo signal";

        const auto cwd = juce::File::getCurrentWorkingDirectory();
        if (!options.output.has_value())
            job.output = cwd.getChildFile (demoOutputName);
        else if (options.output->isDirectory())
            job.output = options.output->getChildFile (demoOutputName);
        else
            job.output = *options.output;

        if (options.plot.has_value())
            job.plot =
                options.plot->isDirectory() ? options.plot->getChildFile (demoPlotName) : *options.plot;

        return render (job);
    }

private:
    const RenderOptions& options;
    HostedPlugin& plugin;
    juce::Array<juce::File> written; // by this run, so that two inputs never share an output
    int summariesPrinted = 0;

    // Runs before the encoder, the plugin or a temporary file is touched, so a bad name costs no
    // rendering time. The first problem found is reported and ends the check.
    bool checkTargets (const Job& job)
    {
        const juce::File* targets[] = {&job.output, job.plot.has_value() ? &*job.plot : nullptr};
        for (const auto* target : targets)
        {
            if (target == nullptr)
                continue;

            // The demo has no input file, so the empty File is excluded first. Replacing the input
            // is refused even when overwriting was asked for.
            if (job.inputFile != juce::File() && *target == job.inputFile)
            {
                report (*target, "is the input itself; choose another output name with -o");
                return false;
            }
            // Tested before checkWritableTarget(), because with force that check would let a
            // second input replace the first one's result. For example, a/x.wav and b/x.wav sent
            // to the same folder both ask for the same default name.
            if (written.contains (*target))
            {
                report (*target, "was already written by this run from another input; give -o a folder or "
                                 "render the inputs separately");
                return false;
            }
            if (auto problem = checkWritableTarget (*target, options.force); problem.isNotEmpty())
            {
                report (*target, problem);
                return false;
            }
        }
        if (job.plot.has_value() && *job.plot == job.output)
        {
            report (job.output, "is named both as output and as picture");
            return false;
        }
        return true;
    }

    // The order of the steps matters: names are checked, the pipeline fills the temporary file,
    // the source and the stream are asked for errors, the file is closed and read back, the
    // picture is prepared, and only then is anything renamed. A return before the commits lets the
    // PendingFile destructors delete the temporaries.
    Outcome render (Job& job)
    {
        auto& source = *job.source;
        juce::String error;

        if (!checkTargets (job))
            return Outcome::failed;

        const auto encoding =
            chooseEncoding (formats, job.output, source.bitsPerSample, options.bitDepth, error);
        if (encoding.format == nullptr)
        {
            report (job.output, error);
            return Outcome::failed;
        }

        // Declared before the stream and the writer, so on an early return those are destroyed
        // first and the file is closed before it is deleted.
        PendingFile audioFile (job.output);
        if (!audioFile.create (error))
        {
            report (job.output, error);
            return Outcome::failed;
        }

        auto stream = audioFile.getTemporary().createOutputStream (outputBufferBytes);
        if (stream == nullptr || stream->failedToOpen())
        {
            report (job.output,
                    "cannot be written: " +
                        (stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String()));
            return Outcome::failed;
        }
        // The writer takes over the stream, but its position and error status are still needed.
        // This pointer is valid until writer.reset() below.
        auto* fileStream = stream.get();
        auto writer = createWriter (encoding, std::move (stream), source.sampleRate, source.numChannels);
        if (writer == nullptr)
        {
            report (job.output, describeEncoding (encoding) + " output cannot hold " +
                                    formatRate (source.sampleRate) + " Hz " +
                                    describeChannels (source.numChannels) + " audio");
            return Outcome::failed;
        }

        // Repeated for each input, since the sample rate and channel count may differ from the
        // last one.
        if (!plugin.prepare (source.sampleRate, source.numChannels, options.blockSize, error))
        {
            report (options.plugin, error);
            return Outcome::failed;
        }

        // Zero columns when no picture was asked for; the summary is needed either way.
        GateAnalysis analysis (source.sampleRate, source.lengthInSamples,
                               job.plot.has_value() ? renderplot::columns : 0);

        const bool showProgress = !options.quiet && ProgressBar::standardErrorIsTerminal();
        ProgressBar progress (showProgress, job.inputName);
        const auto startedMs = juce::Time::getMillisecondCounterHiRes();

        // Blocks of the requested size, as before; chunks hold whole blocks so that every stage
        // sees the same block boundaries whatever the chunk size.
        const int blockSize = options.blockSize;
        // Rounds the chunk down to whole blocks, but to at least one. A block size of 1000 gives
        // 16 blocks, or 16000 frames; a block size of 20000 gives 16384 / 20000 = 0, raised to 1,
        // so 20000 frames. The block size must be above zero, as it is a divisor here and the loop
        // step below.
        const int framesPerChunk = blockSize * juce::jmax (1, framesPerChunkWanted / blockSize);
        auto forEachBlock = [blockSize] (const RenderChunk& chunk, auto&& handle)
        {
            // Only the last chunk of the file can end in a short block: 1200 frames at a block
            // size of 512 are handed on as 512, 512 and 176.
            for (int offset = 0; offset < chunk.numFrames; offset += blockSize)
                handle (offset, juce::jmin (blockSize, chunk.numFrames - offset));
        };
        // A block of a chunk's buffer, sharing its samples. The analysis only reads through it.
        auto view = [] (const juce::AudioBuffer<float>& buffer, int offset, int n)
        {
            // This constructor refers to existing samples and wants non-const pointers, hence the
            // cast. The view must not outlive the chunk's buffer.
            return juce::AudioBuffer<float> (const_cast<float* const*> (buffer.getArrayOfReadPointers()),
                                             buffer.getNumChannels(), offset, n);
        };

        // The stages run on different threads: process on the calling one, the others on threads
        // of their own. Each captures locals by reference, which holds because runRenderPipeline()
        // joins its threads before it returns.
        RenderStages stages;
        stages.decode = [&] (RenderChunk& chunk)
        {
            forEachBlock (chunk,
                          [&] (int offset, int n)
                          {
                              auto block = view (chunk.input, offset, n);
                              source.read (block, chunk.start + offset, n);
                          });
            // The plugin works in place on the output buffer, so the input buffer stays untouched
            // for the analysis to compare with.
            for (int ch = 0; ch < source.numChannels; ++ch)
                chunk.output.copyFrom (ch, 0, chunk.input, ch, 0, chunk.numFrames);
        };
        stages.process = [&] (RenderChunk& chunk)
        {
            // Looked at once per chunk. Returning false stops the pipeline, which wakes the other
            // stages so that they can end.
            if (renderInterrupted.load())
                return false;
            forEachBlock (chunk,
                          [&] (int offset, int n)
                          {
                              auto block = view (chunk.output, offset, n);
                              plugin.process (block);
                          });
            // A source of length zero produces no chunks, so this never divides by zero. The bar
            // is driven by the calling thread alone, hence no lock.
            progress.update ((double) (chunk.start + chunk.numFrames) / (double) source.lengthInSamples);
            return true;
        };
        // May run at the same time as encode on the same chunk, so both must leave its buffers
        // unchanged.
        stages.analyse = [&] (const RenderChunk& chunk)
        {
            forEachBlock (chunk,
                          [&] (int offset, int n) {
                              analysis.add (view (chunk.input, offset, n), view (chunk.output, offset, n), n);
                          });
        };
        WritebackStarter writeback (audioFile.getTemporary());
        SampleEncoder encoder (*writer, source.numChannels, framesPerChunk);
        stages.encode = [&] (const RenderChunk& chunk)
        {
            bool ok = true;
            // These encoders get one write per block, with the same boundaries the plugin saw.
            // After a failed write, ok short-circuits the remaining blocks of the chunk.
            if (encoding.dependsOnWriteSizes)
                forEachBlock (chunk, [&] (int offset, int n)
                              { ok = ok && writer->writeFromAudioSampleBuffer (chunk.output, offset, n); });
            else
                ok = encoder.write (chunk.output, chunk.numFrames);
            if (!ok)
                return false;
            writeback.wrote (fileStream->getPosition());
            return true;
        };

        // Once this returns, the other threads have ended, so the analysis, writer and source can
        // be used here without locking.
        const auto end =
            runRenderPipeline (stages, source.numChannels, framesPerChunk, source.lengthInSamples);
        // Clears the bar before a message or the summary is printed, so that they do not run into
        // its line.
        progress.finish();

        // Tests the flag rather than the pipeline's result, because a signal can arrive after the
        // last chunk was checked and the pipeline still end as complete. A signal that comes later
        // than this lets the current file finish; the loop over the inputs sees it before the next
        // one.
        if (renderInterrupted.load())
        {
            report (job.output, "interrupted; nothing was written");
            return Outcome::interrupted;
        }
        if (end == PipelineEnd::encodeFailed)
        {
            report (job.output, "cannot be written: " + fileStream->getStatus().getErrorMessage());
            return Outcome::failed;
        }
        plugin.release();

        // The decode stage has no way to report failure, so trouble while reading the source is
        // asked for here, before the result can be kept.
        if (auto problem = source.checkComplete(); problem.isNotEmpty())
        {
            report (job.inputName, problem + "; nothing was written");
            return Outcome::failed;
        }

        // The status is copied after the flush but before the reset, because the reset destroys
        // the stream along with the writer. fileStream must not be used after that.
        writer->flush();
        const bool streamFailed = fileStream->getStatus().failed();
        const auto streamError = fileStream->getStatus().getErrorMessage();
        writer.reset(); // finishes the header and closes the file
        if (streamFailed)
        {
            report (job.output, "cannot be written: " + streamError);
            return Outcome::failed;
        }

        // Needs the writer gone, since the header is complete only then.
        if (auto problem = readBack (audioFile.getTemporary(), source, encoding); problem.isNotEmpty())
        {
            report (job.output, problem);
            return Outcome::failed;
        }

        // Covers the pipeline, closing the file and reading it back, but not drawing the picture.
        const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startedMs) / 1000.0;
        const auto summary = analysis.summary();

        // The picture is encoded and written under its temporary name before the audio is
        // committed, so a failure to draw or write it leaves the audio target unchanged as well.
        std::unique_ptr<PendingFile> plotFile;
        if (job.plot.has_value())
        {
            plotFile = std::make_unique<PendingFile> (*job.plot);
            if (!writePlot (*plotFile, analysis, job, source, summary, error))
            {
                report (*job.plot, error);
                return Outcome::failed;
            }
        }

        if (!audioFile.commit (options.force, error))
        {
            report (job.output, error);
            return Outcome::failed;
        }
        // Recorded only after the rename, so an input that failed does not block its output name
        // for a later one.
        written.add (job.output);

        if (plotFile != nullptr)
        {
            if (!plotFile->commit (options.force, error))
            {
                report (*job.plot, error);
                return Outcome::failed;
            }
            written.add (*job.plot);
        }

        // The counter puts a blank line between summaries, with none before the first.
        if (!options.quiet)
            print ((summariesPrinted++ > 0 ? "\n" : "") +
                   describe (job, source, encoding, summary, elapsedSeconds));
        return Outcome::rendered;
    }

    // The finished file must open as what was meant to be written before it may replace anything.
    juce::String readBack (const juce::File& temporary, const SampleSource& source,
                           const OutputEncoding& encoding)
    {
        // The reader takes ownership of the released stream; passing true has the stream deleted
        // too if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            encoding.format->createReaderFor (temporary.createInputStream().release(), true));
        if (reader == nullptr)
            return "the written file does not read back as " + describeEncoding (encoding) +
                   "; nothing was kept";

        const bool lengthKept = reader->lengthInSamples == source.lengthInSamples;
        const bool rateKept = std::abs (reader->sampleRate - source.sampleRate) < 1.0e-6;
        // Compares channels, rate and length, not the samples themselves. The rate is compared
        // with a small tolerance because it is a floating-point value.
        if ((int) reader->numChannels != source.numChannels || !rateKept || !lengthKept)
            return "the written file reads back as " + juce::String (reader->lengthInSamples) +
                   " samples of " + describeChannels ((int) reader->numChannels) + " at " +
                   formatRate (reader->sampleRate) + " Hz instead of " +
                   juce::String (source.lengthInSamples) + "; nothing was kept";
        return {};
    }

    // Leaves the finished picture under its temporary name; render() commits it after the audio.
    // The PNG is encoded in memory first, so an encoding failure creates no file.
    bool writePlot (PendingFile& file, const GateAnalysis& analysis, const Job& job,
                    const SampleSource& source, const RenderSummary& summary, juce::String& error)
    {
        const auto title = (job.inputFile != juce::File() ? job.inputFile.getFileName() : job.inputName) +
                           "  \xe2\x86\x92  " + job.output.getFileName();
        const auto subtitle = plugin.settingsText() + "   |   " + juce::String (summary.durationSeconds, 2) +
                              " s, " + formatRate (source.sampleRate) + " Hz " +
                              describeChannels (source.numChannels) + "   |   gate closed " +
                              juce::String (summary.closedSeconds, 2) + " s, deepest reduction " +
                              juce::String (summary.deepestReductionDb, 1) + " dB";

        const auto image = renderplot::draw (analysis, juce::String::fromUTF8 (title.toRawUTF8()), subtitle);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (!format.writeImageToStream (image, png))
        {
            error = "the picture could not be encoded";
            return false;
        }
        return file.create (error) && file.writeAll (png.getMemoryBlock(), error);
    }

    juce::String describe (const Job& job, const SampleSource& source, const OutputEncoding& encoding,
                           const RenderSummary& s, double elapsedSeconds) const
    {
        // Both ratios fall back to 0 when they would divide by zero. With 3 s closed out of 12 s
        // the share is 25%; 60 s of audio rendered in 0.5 s is 120x real time.
        const double share = s.durationSeconds > 0.0 ? 100.0 * s.closedSeconds / s.durationSeconds : 0.0;
        const double speed = elapsedSeconds > 0.0 ? s.durationSeconds / elapsedSeconds : 0.0;

        juce::String text;
        text << job.inputName << " -> " << displayPath (job.output) << "\n";
        text << "  format       " << formatRate (source.sampleRate) << " Hz "
             << describeChannels (source.numChannels) << ", " << describeEncoding (encoding) << "\n";
        if (encoding.note.isNotEmpty())
            text << "  note         " << encoding.note << "\n";
        text << "  settings     " << plugin.settingsText() << "\n";
        text << "  duration     " << juce::String (s.durationSeconds, 3) << " s\n";
        text << "  gate closed  " << juce::String (s.closedSeconds, 3) << " s (" << juce::String (share, 1)
             << "% of the file; reduction above 1 dB)\n";
        text << "  reduction    deepest " << juce::String (s.deepestReductionDb, 1) << " dB, average "
             << juce::String (s.averageReductionDb, 1) << " dB\n";
        text << "  peak         in " << formatDbfs (s.peakIn) << ", out " << formatDbfs (s.peakOut) << "\n";
        text << "  rms          in " << formatDbfs (s.rmsIn) << ", out " << formatDbfs (s.rmsOut) << "\n";
        text << "  rendered in  " << juce::String (elapsedSeconds, 2) << " s ("
             << juce::String (juce::roundToInt (speed)) << "x real time)\n";
        if (job.plot.has_value())
            text << "  picture      " << displayPath (*job.plot) << "\n";
        return text;
    }
};

bool loadStateFile (HostedPlugin& plugin, const juce::File& file)
{
    // A folder also fails existsAsFile(), so it is tested first to get a message of its own.
    if (file.isDirectory())
    {
        report (file, "is a folder, not a state file");
        return false;
    }
    if (!file.existsAsFile())
    {
        report (file, "no such state file");
        return false;
    }

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
    {
        report (file, "cannot be read");
        return false;
    }

    juce::String error;
    if (!plugin.loadState (data, error))
    {
        report (file, error);
        return false;
    }
    return true;
}

// Uses the same temporary-then-rename path as the audio, so an existing state file stays whole if
// any step fails.
bool saveStateFile (HostedPlugin& plugin, const juce::File& file, bool force)
{
    if (auto problem = checkWritableTarget (file, force); problem.isNotEmpty())
    {
        report (file, problem);
        return false;
    }

    juce::MemoryBlock data;
    juce::String error;
    PendingFile pending (file);
    // The chain stops at the first failure, and error then holds that step's reason. The plugin's
    // state is fetched before the temporary is created, and the target's extension decides whether
    // saveState() is asked for a preset.
    if (!plugin.saveState (file.hasFileExtension (".vstpreset"), data, error) || !pending.create (error) ||
        !pending.writeAll (data, error) || !pending.commit (force, error))
    {
        report (file, error);
        return false;
    }
    return true;
}
} // namespace

// Usage errors, help and version are settled before the plugin is loaded, so they work without
// one.
int runRenderCommand (const juce::StringArray& args, const juce::File& defaultPlugin)
{
    const auto parsed = parseCommandLine (args, defaultPlugin);
    const auto& options = parsed.options;

    if (parsed.error.isNotEmpty())
    {
        report (juce::String(), parsed.error);
        return exitcodes::usage;
    }
    if (options.help)
    {
        print (helpText (defaultPlugin));
        return exitcodes::success;
    }
    if (options.version)
    {
        print ("torvale-render " + juce::String (JucePlugin_VersionString) + " (JUCE " +
               juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "." +
               juce::String (JUCE_BUILDNUMBER) + ")\n");
        return exitcodes::success;
    }

    juce::String error;
    auto plugin = HostedPlugin::load (options.plugin, error);
    if (plugin == nullptr)
    {
        report (options.plugin, error);
        return exitcodes::failed;
    }

    if (options.stateIn.has_value() && !loadStateFile (*plugin, *options.stateIn))
        return exitcodes::failed;

    // A state file switches the demo's defaults off, as they would otherwise overwrite what it
    // loaded. An empty value in the table leaves the plugin's own setting alone. A demo given just
    // a threshold uses that one, with an attack of 0.5 ms and a release of 100 ms.
    const bool demoDefaults = options.demo && !options.stateIn.has_value();
    const std::pair<const ParameterSpec*, std::optional<float>> settings[] = {
        {&ParameterSpecs::threshold, options.threshold.has_value() || !demoDefaults
                                         ? options.threshold
                                         : std::optional<float> (demoThresholdDb)},
        {&ParameterSpecs::attack,
         options.attack.has_value() || !demoDefaults ? options.attack : std::optional<float> (demoAttackMs)},
        {&ParameterSpecs::release, options.release.has_value() || !demoDefaults
                                       ? options.release
                                       : std::optional<float> (demoReleaseMs)},
    };
    // Applied after the state file, so a value from the command line wins over the one stored
    // there.
    for (const auto& [spec, value] : settings)
    {
        if (value.has_value() && !plugin->setParameter (*spec, *value, error))
        {
            report (options.plugin, error);
            return exitcodes::failed;
        }
    }

    // Comes after the parameters so that the saved state includes them, and before the rendering,
    // so it is written even if an input fails later.
    if (options.stateOut.has_value())
    {
        if (!saveStateFile (*plugin, *options.stateOut, options.force))
            return exitcodes::failed;
        if (!options.quiet)
            print ("state (" + plugin->settingsText() + ") -> " + displayPath (*options.stateOut) + "\n");
    }

    Session session (options, *plugin);
    int failures = 0;

    // Tells the caller whether to carry on: true after a success or a failure, false after an
    // interruption.
    auto count = [&] (Outcome outcome)
    {
        if (outcome == Outcome::failed)
            ++failures;
        return outcome != Outcome::interrupted;
    };

    if (options.demo)
    {
        if (!count (session.renderDemo()))
            return exitcodes::interrupted;
    }

    for (const auto& input : options.inputs)
    {
        // Catches a signal that arrived while the previous input was being finished, before this
        // one is opened.
        if (renderInterrupted.load())
            return exitcodes::interrupted;
        if (!count (session.renderFile (input)))
            return exitcodes::interrupted;
    }

    // A single failure decides the exit status: with three inputs and one bad one, the other two
    // are still rendered and the run answers failed.
    return failures == 0 ? exitcodes::success : exitcodes::failed;
}
