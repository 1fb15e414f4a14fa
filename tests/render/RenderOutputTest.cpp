/*
 * Runs the render tool as a separate process on generated audio, then checks the exit code, the
 * files it wrote and the summary it printed. A test typically writes a burst-over-noise signal
 * into a temporary folder, calls runTool there and reads the result back. Where exact samples or
 * levels matter, processInProcess pushes the same signal through the plug-in's processor in this
 * process, and its output is the reference. Settings feeds both sides, as command-line options and
 * as parameter values, so the two gates are set alike. The input has to be on disk before the run,
 * and the folder disappears when the test's scope ends.
 */
#include "RenderToolHelpers.h"

#include "AudioTestHelpers.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace rendertest;

namespace
{
// One set of gate settings used on both sides of a comparison: args() turns it into options for
// the tool, and processInProcess sets the same numbers as parameters. A field added here has to
// reach both, or the two gates differ and the sample comparisons fail.
struct Settings
{
    // Lies between the two levels burstsOverNoise is built from, a -65 dB floor and a -12 dB tone,
    // so the gate opens on the bursts and closes between them.
    float thresholdDb = -40.0f;
    float attackMs = 2.0f;
    // Short enough for the gate to close well inside the half second between two bursts.
    float releaseMs = 50.0f;

    // Option names and values are separate strings, as in --threshold -40, because runTool hands
    // every entry to the process as one argument with no shell to split it.
    juce::StringArray args() const
    {
        return {"--threshold", juce::String (thresholdDb), "--attack", juce::String (attackMs),
                "--release",   juce::String (releaseMs)};
    }
};

// Takes the value in the parameter's own unit (dB or ms). setValueNotifyingHost expects the
// normalised 0 to 1 range, hence the conversion. The id must be one the processor has registered,
// since the pointer is used directly.
void setParameter (TORVALEAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The same gate, run in this process on the same samples. perSampleReduction, if given, gets the
// gate's own reduction after every sample (blocks of one sample).
juce::AudioBuffer<float> processInProcess (const juce::AudioBuffer<float>& input, double sampleRate,
                                           const Settings& settings, int blockSize,
                                           std::vector<float>* perSampleReduction = nullptr)
{
    // A new processor for every call, so no gate state from an earlier signal can leak into the
    // reference.
    TORVALEAudioProcessor processor;
    const auto set =
        input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a buffer.
    EXPECT_TRUE (processor.setBusesLayout (layout));

    setParameter (processor, ParameterIDs::threshold, settings.thresholdDb);
    setParameter (processor, ParameterIDs::attack, settings.attackMs);
    setParameter (processor, ParameterIDs::release, settings.releaseMs);

    // The reduction is read once after each processBlock call, so a value for every sample needs
    // blocks of one sample. This must come before prepareToPlay, which is told the block size.
    if (perSampleReduction != nullptr)
        blockSize = 1;
    processor.prepareToPlay (sampleRate, blockSize);

    // Processing happens in place on this copy, so the caller's input stays intact for later
    // comparisons.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The last block is cut to what is left: 105840 samples in blocks of 512 give 206 full
        // blocks and one of 368.
        const int n = juce::jmin (blockSize, output.getNumSamples() - start);
        // Refers to the samples inside output instead of copying them, so what processBlock writes
        // lands directly in the result.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        if (perSampleReduction != nullptr)
            perSampleReduction->push_back (processor.channelReductionDb[0].load());
    }
    return output;
}

// RMS level of one channel between two times in seconds. At 44100 Hz the quiet window from 0.85 to
// 0.98 s starts at sample 37485 and covers about 5733 samples. The range is not checked against
// the buffer, so the audio must be at least as long as the end time; the shortest signal measured
// this way lasts 1.2 s.
float segmentRmsDb (const juce::AudioBuffer<float>& audio, int channel, double sampleRate, double from,
                    double to)
{
    const int start = (int) (from * sampleRate);
    return testaudio::rmsDb (audio.getReadPointer (channel) + start, (int) ((to - from) * sampleRate));
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs with the same bits, which ==
// would call different.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// 0.85 s to 0.98 s of burstsOverNoise: noise only, long enough after a burst for the gate to close.
constexpr double quietFrom = 0.85, quietTo = 0.98;

//==============================================================================
struct ExactCase
{
    int channels;
    int toolBlockSize;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// struct. A case then shows up as stereo-blocks-of-100 instead of a dump of raw bytes.
void PrintTo (const ExactCase& c, std::ostream* os)
{
    *os << (c.channels == 1 ? "mono" : "stereo") << "-blocks-of-" << c.toolBlockSize;
}

class RenderMatchesProcessor : public ::testing::TestWithParam<ExactCase>
{
};

TEST_P (RenderMatchesProcessor, FloatOutputEqualsTheInProcessGateSampleForSample)
{
    const auto param = GetParam();
    const double rate = 44100.0;
    TempFolder folder;
    const auto input = burstsOverNoise (rate, param.channels, 2.4);
    // At 32 bits the file holds floats, so the tool reads exactly the samples that
    // processInProcess gets, with no rounding in between.
    writeAudio (folder / "in.wav", input, rate, 32);

    const Settings settings;
    auto args = settings.args();
    args.addArray ({"in.wav", "-o", "out.wav", "--block-size", juce::String (param.toolBlockSize)});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (folder / "out.wav");
    ASSERT_TRUE (rendered.has_value());
    ASSERT_EQ (rendered->audio.getNumChannels(), param.channels);
    ASSERT_EQ (rendered->audio.getNumSamples(), input.getNumSamples());

    // The reference always uses blocks of 512 while the tool's size varies by case, so equality
    // also shows that the result does not depend on how the signal is cut into blocks.
    const auto expected = processInProcess (input, rate, settings, 512);
    // Counted and checked once at the end: a wrong render then gives one failure with a number,
    // not one for each of more than 100000 samples.
    int mismatches = 0;
    for (int ch = 0; ch < param.channels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            mismatches += sameBits (rendered->audio.getSample (ch, i), expected.getSample (ch, i)) ? 0 : 1;
    EXPECT_EQ (mismatches, 0);

    // And the gate did close: equality with an untouched copy would prove nothing.
    EXPECT_LT (segmentRmsDb (rendered->audio, 0, rate, quietFrom, quietTo),
               segmentRmsDb (input, 0, rate, quietFrom, quietTo) - 30.0f);
}

// The 2.4 s signal has 105840 samples, a multiple of none of these block sizes, so every case ends
// in a partial block: 40 samples for size 100, 3440 for size 4096.
INSTANTIATE_TEST_SUITE_P (Layouts, RenderMatchesProcessor,
                          ::testing::Values (ExactCase{1, 512}, ExactCase{2, 512}, ExactCase{2, 100},
                                             ExactCase{1, 4096}));

//==============================================================================
struct FormatCase
{
    // Includes the dot, since the tests append it to a base name; PrintTo skips it with extension
    // + 1.
    const char* extension;
    // 0 in the Ogg case, where writeAudio ignores the number and asks for its own depth.
    int bits;
    double sampleRate;
    int channels;
    bool checkGate; // 8-bit samples cannot hold the -65 dB noise floor
};

void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << (c.extension + 1) << "-" << c.bits << "bit-" << (int) c.sampleRate << "Hz-" << c.channels << "ch";
}

class RenderKeepsFormat : public ::testing::TestWithParam<FormatCase>
{
};

// Gives the tool no output name and no depth, so what is checked here is what it chooses by itself
// from the input file.
TEST_P (RenderKeepsFormat, OutputHasTheInputsFormatRateChannelsAndDepth)
{
    const auto param = GetParam();
    if (juce::String (param.extension) == ".flac" && !canDecodeFlac())
        GTEST_SKIP() << flacSkipReason;
    TempFolder folder;
    const juce::String inName = juce::String ("in") + param.extension;
    writeAudio (folder / inName, burstsOverNoise (param.sampleRate, param.channels, 1.2), param.sampleRate,
                param.bits);
    // The input is read back and serves as the yardstick for format name, depth and length,
    // because a codec may report something other than what was asked for. The Ogg case asks for 0
    // bits, so param.bits could not be compared.
    const auto original = readAudio (folder / inName);
    ASSERT_TRUE (original.has_value());

    auto args = Settings().args();
    args.add (inName);
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The name the tool picks without -o: in.flac becomes in-gated.flac, in the same folder.
    const auto rendered = readAudio (folder / (juce::String ("in-gated") + param.extension));
    ASSERT_TRUE (rendered.has_value()) << result.out;
    EXPECT_EQ (rendered->formatName, original->formatName);
    EXPECT_EQ (rendered->sampleRate, param.sampleRate);
    EXPECT_EQ (rendered->audio.getNumChannels(), param.channels);
    EXPECT_EQ (rendered->bitsPerSample, original->bitsPerSample);
    EXPECT_EQ (rendered->floatingPoint, original->floatingPoint);
    EXPECT_EQ (rendered->audio.getNumSamples(), original->audio.getNumSamples());

    if (param.checkGate)
    {
        // Both levels come from decoded files, so the encoding's own noise is in both. If the
        // input measures -65 dB in the quiet window, the output has to measure below -90 dB.
        EXPECT_LT (segmentRmsDb (rendered->audio, 0, param.sampleRate, quietFrom, quietTo),
                   segmentRmsDb (original->audio, 0, param.sampleRate, quietFrom, quietTo) - 25.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Formats, RenderKeepsFormat,
    ::testing::Values (FormatCase{".wav", 16, 44100.0, 1, true}, FormatCase{".wav", 24, 48000.0, 2, true},
                       FormatCase{".wav", 32, 96000.0, 2, true}, FormatCase{".wav", 8, 22050.0, 1, false},
                       FormatCase{".aiff", 16, 44100.0, 2, true}, FormatCase{".aif", 24, 32000.0, 1, true},
                       FormatCase{".flac", 16, 44100.0, 2, true}, FormatCase{".flac", 24, 88200.0, 1, true},
                       FormatCase{".ogg", 0, 44100.0, 2, true}));

//==============================================================================
struct IntegerCase
{
    const char* extension;
    int bits;
    int channels;
};

void PrintTo (const IntegerCase& c, std::ostream* os)
{
    *os << (c.extension + 1) << "-" << c.bits << "bit-" << c.channels << "ch";
}

// The plain TEST further down can share this name, because GoogleTest registers the parameterised
// suite under its instantiation prefix, as Encodings/RenderEncodesLikeTheFramework.
class RenderEncodesLikeTheFramework : public ::testing::TestWithParam<IntegerCase>
{
};

// The tool converts to integers itself, many samples at a time, and hands the writer long runs
// of frames: the file must still be byte for byte what the framework's writer makes of the
// gate's output, clipping and rounding included, over more frames than the tool keeps in flight.
TEST_P (RenderEncodesLikeTheFramework, FileEqualsTheFrameworksWriterOnTheInProcessGate)
{
    const auto param = GetParam();
    const double rate = 44100.0;
    TempFolder folder;

    // Bursts pushed past full scale, with values on the edges of clipping and of rounding.
    auto input = burstsOverNoise (rate, param.channels, 4.0);
    // Full scale and beyond in both signs, the largest float below 1, half steps of the 16-bit
    // scale (32767) and of the 24-bit scale (8388607) where rounding can go either way, both
    // zeros, and a subnormal number.
    const float edges[] = {
        1.0f,         -1.0f,         1.5f,           -3.0f,           0.99999994f, -0.99999994f, 0.5f / 32767,
        1.5f / 32767, -2.5f / 32767, 0.5f / 8388607, -1.5f / 8388607, 0.0f,        -0.0f,        1.0e-40f};
    for (int ch = 0; ch < param.channels; ++ch)
    {
        auto* samples = input.getWritePointer (ch);
        // Only samples above 0.01 (-40 dB) change, so the noise floor stays and the gate still has
        // pauses to close in. Every fifth index takes the next edge value and the other loud
        // samples are multiplied by 4. A loud sample at 8835 gives 8835 / 5 = 1767 and 1767 % 14 =
        // 3, so it becomes edges[3], which is -3.0.
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (std::abs (samples[i]) > 0.01f)
                samples[i] = i % 5 == 0 ? edges[(size_t) (i / 5) % std::size (edges)] : samples[i] * 4.0f;
    }
    writeAudio (folder / "in.wav", input, rate, 32);

    const Settings settings;
    auto args = settings.args();
    const juce::String outName = juce::String ("out") + param.extension;
    args.addArray ({"in.wav", "-o", outName, "--bit-depth", juce::String (param.bits)});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Has a different base name but the same extension, because writeAudio picks the format from
    // the extension.
    const auto expectedFile = folder / (juce::String ("expected") + param.extension);
    writeAudio (expectedFile, processInProcess (input, rate, settings, 512), rate, param.bits);

    juce::MemoryBlock rendered, expected;
    ASSERT_TRUE ((folder / outName).loadFileAsData (rendered));
    ASSERT_TRUE (expectedFile.loadFileAsData (expected));
    // Guards the comparison below, since two empty files would also be equal. The smallest case,
    // 16-bit mono, holds 176400 frames of two bytes, well above this limit of one byte per frame.
    EXPECT_GT (rendered.getSize(), (size_t) input.getNumSamples());
    // Compared as a plain bool with the two sizes as the message, which keeps a failure from
    // printing file contents. The headers are part of the comparison too.
    EXPECT_TRUE (rendered == expected) << rendered.getSize() << " bytes against " << expected.getSize();
}

// WAV stores its samples little-endian and AIFF big-endian, so the cases cover both byte orders at
// 16 and at 24 bits.
INSTANTIATE_TEST_SUITE_P (Encodings, RenderEncodesLikeTheFramework,
                          ::testing::Values (IntegerCase{".wav", 16, 2}, IntegerCase{".wav", 24, 1},
                                             IntegerCase{".aiff", 24, 2}, IntegerCase{".aif", 16, 1}));

// The Vorbis encoder's output depends on how much each write hands it, so the tool must feed it
// one block per write as a simple render loop does, not in its larger chunks.
TEST (RenderEncodesLikeTheFramework, OggIsEncodedBlockByBlock)
{
    const double rate = 44100.0;
    // Used three times: as the tool's --block-size, for the in-process gate and for the writes
    // below. The 176400 samples make exactly 588 blocks of 300.
    const int blockSize = 300;
    TempFolder folder;
    const auto input = burstsOverNoise (rate, 2, 4.0);
    writeAudio (folder / "in.wav", input, rate, 32);

    const Settings settings;
    auto args = settings.args();
    args.addArray ({"in.wav", "-o", "out.ogg", "--block-size", juce::String (blockSize)});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The framework's writer on the in-process gate's output, one block per write, at the
    // quality the tool picks.
    const auto gated = processInProcess (input, rate, settings, blockSize);
    juce::OggVorbisAudioFormat ogg;
    // indexOf gives -1 when the list has no such entry, and the assertion stops the test before
    // that could be passed on as a quality index.
    const int quality = ogg.getQualityOptions().indexOf ("256 kbps");
    ASSERT_GE (quality, 0);
    // release() moves the file stream into a pointer of the base type, because the newer
    // createWriterFor takes a reference to a unique_ptr of OutputStream and empties it on success.
    std::unique_ptr<juce::OutputStream> stream ((folder / "expected.ogg").createOutputStream().release());
#if JUCE_MAJOR_VERSION >= 8
    auto writer = ogg.createWriterFor (stream, juce::AudioFormatWriterOptions{}
                                                   .withSampleRate (rate)
                                                   .withNumChannels (2)
                                                   .withBitsPerSample (32)
                                                   .withQualityOptionIndex (quality));
#else
    // This older overload takes a raw pointer, and the writer owns the stream only if one was
    // created. Releasing it then avoids a double delete; on failure the unique_ptr still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        ogg.createWriterFor (stream.get(), rate, 2, 32, {}, quality));
    if (writer != nullptr)
        stream.release();
#endif
    ASSERT_NE (writer, nullptr);
    for (int start = 0; start < gated.getNumSamples(); start += blockSize)
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (
            gated, start, juce::jmin (blockSize, gated.getNumSamples() - start)));
    // Destroying the writer ends the Ogg stream and closes the file. Reading it earlier could miss
    // the last samples.
    writer.reset();

    // The streams' serial numbers are random, so the decoded audio is compared.
    const auto rendered = readAudio (folder / "out.ogg");
    const auto expected = readAudio (folder / "expected.ogg");
    ASSERT_TRUE (rendered.has_value() && expected.has_value());
    ASSERT_EQ (rendered->audio.getNumSamples(), expected->audio.getNumSamples());
    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected->audio.getNumSamples(); ++i)
            mismatches +=
                sameBits (rendered->audio.getSample (ch, i), expected->audio.getSample (ch, i)) ? 0 : 1;
    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
struct DepthCase
{
    // Input and output are full file names, since their extensions decide the formats on both
    // sides.
    const char* input;
    int inputBits;
    const char* output;
    const char* bitDepthOption; // nullptr: none
    // Compared as a prefix, so WAV matches a longer name such as "WAV file".
    const char* expectedFormat;
    int expectedBits;
    const char* expectedNote; // nullptr: no note line
};

void PrintTo (const DepthCase& c, std::ostream* os)
{
    *os << c.input << "-" << c.inputBits << "bit-to-" << c.output << "-"
        << (c.bitDepthOption ? c.bitDepthOption : "kept");
}

class RenderChangesDepth : public ::testing::TestWithParam<DepthCase>
{
};

TEST_P (RenderChangesDepth, BitDepthOptionAndOutputExtensionDecide)
{
    const auto param = GetParam();
    // FLAC on either side needs a decoder: the tool has to read such an input, and the test has to
    // read such an output.
    const bool flac =
        juce::String (param.input).endsWith (".flac") || juce::String (param.output).endsWith (".flac");
    if (flac && !canDecodeFlac())
        GTEST_SKIP() << flacSkipReason;
    TempFolder folder;
    // Half a second is enough, as only format, depth and the note are checked here, not the gated
    // sound.
    writeAudio (folder / param.input, burstsOverNoise (48000.0, 2, 0.5), 48000.0, param.inputBits);

    juce::StringArray args{param.input, "-o", param.output};
    if (param.bitDepthOption != nullptr)
        args.addArray ({"--bit-depth", param.bitDepthOption});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (folder / param.output);
    ASSERT_TRUE (rendered.has_value());
    EXPECT_TRUE (rendered->formatName.startsWith (param.expectedFormat)) << rendered->formatName;
    EXPECT_EQ (rendered->bitsPerSample, param.expectedBits);

    // summaryField returns an empty string when there is no such line, which is how the cases
    // without a note are recognised.
    const auto note = summaryField (result.out, "note");
    if (param.expectedNote == nullptr)
    {
        EXPECT_TRUE (note.isEmpty()) << note;
    }
    else
    {
        EXPECT_TRUE (note.contains (param.expectedNote)) << result.out;
    }
}

// FLAC output without --bit-depth is where the depth changes unasked: 32 bits become 24 and 8
// become 16, and the summary has to say so. A change requested with the option, such as 24 to 16,
// is expected to print no note.
INSTANTIATE_TEST_SUITE_P (
    Depths, RenderChangesDepth,
    ::testing::Values (DepthCase{"in.wav", 24, "out.wav", "16", "WAV", 16, nullptr},
                       DepthCase{"in.flac", 16, "out.flac", "24", "FLAC", 24, nullptr},
                       DepthCase{"in.wav", 32, "out.flac", nullptr, "FLAC", 24, "written as 24-bit"},
                       DepthCase{"in.wav", 8, "out.flac", nullptr, "FLAC", 16, "written as 16-bit"},
                       DepthCase{"in.aiff", 16, "out.wav", nullptr, "WAV", 16, nullptr},
                       DepthCase{"in.flac", 24, "out.aiff", "8", "AIFF", 8, nullptr}));

//==============================================================================
TEST (RenderSummary, MatchesTheGatesOwnReductionAndTheFilesLevels)
{
    const double rate = 48000.0;
    TempFolder folder;
    const auto input = burstsOverNoise (rate, 2, 2.4);
    writeAudio (folder / "in.wav", input, rate, 32);

    const Settings settings;
    auto args = settings.args();
    args.addArray ({"in.wav", "-o", "out.wav"});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    std::vector<float> reduction;
    // One reduction value per sample, taken from the first channel only. The output buffer is kept
    // for the level checks further down.
    const auto output = processInProcess (input, rate, settings, 1, &reduction);

    double closed = 0.0, sum = 0.0, deepest = 0.0;
    for (float r : reduction)
    {
        // A sample counts as closed when it is reduced by more than 1 dB, and it adds its own
        // length, 1/48000 s. 48000 such samples make one second.
        closed += r > 1.0f ? 1.0 / rate : 0.0;
        sum += r;
        deepest = std::max (deepest, (double) r);
    }
    ASSERT_GT (closed, 0.5); // a summary of a gate that never closed would test nothing

    EXPECT_NEAR (leadingNumber (summaryField (result.out, "duration")), 2.4, 0.0005);
    // The tolerance of 0.002 s equals 96 samples at this rate.
    EXPECT_NEAR (leadingNumber (summaryField (result.out, "gate closed")), closed, 0.002) << result.out;
    // One line carries several values. The text after the label is cut out and leadingNumber reads
    // the number at its start. A missing label leaves an empty string, which reads as 0. The
    // tolerance of 0.051 dB allows for a value rounded to one decimal, at most 0.05 off, plus a
    // little.
    const auto reductionLine = summaryField (result.out, "reduction");
    EXPECT_NEAR (leadingNumber (reductionLine.fromFirstOccurrenceOf ("deepest", false, false)), deepest,
                 0.051);
    EXPECT_NEAR (leadingNumber (reductionLine.fromFirstOccurrenceOf ("average", false, false)),
                 sum / (double) reduction.size(), 0.051);

    // Peak is the largest absolute sample on any channel. RMS pools the squares of all channels
    // before the root, so it is not an average of per-channel dB values.
    auto levelDb = [] (const juce::AudioBuffer<float>& audio, bool peak)
    {
        double squares = 0.0, top = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double v = audio.getSample (ch, i);
                squares += v * v;
                top = std::max (top, std::abs (v));
            }
        const double rms = std::sqrt (squares / (audio.getNumChannels() * audio.getNumSamples()));
        return 20.0 * std::log10 (peak ? top : rms);
    };

    const auto peakLine = summaryField (result.out, "peak");
    const auto rmsLine = summaryField (result.out, "rms");
    EXPECT_NEAR (leadingNumber (peakLine.fromFirstOccurrenceOf ("in", false, false)), levelDb (input, true),
                 0.051);
    EXPECT_NEAR (leadingNumber (peakLine.fromFirstOccurrenceOf ("out", false, false)), levelDb (output, true),
                 0.051);
    EXPECT_NEAR (leadingNumber (rmsLine.fromFirstOccurrenceOf ("in", false, false)), levelDb (input, false),
                 0.051);
    EXPECT_NEAR (leadingNumber (rmsLine.fromFirstOccurrenceOf ("out", false, false)), levelDb (output, false),
                 0.051);
}

//==============================================================================
TEST (RenderDemo, WritesAGatedDemoAndSaysWhatTheGateDid)
{
    TempFolder folder;
    const auto result = runTool (folder.get(), {"--demo"});
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Taken right after the run and before anything else is written, so the folder holds only what
    // the tool made. Subfolders and hidden files count as well.
    const auto files = snapshot (folder.get());
    ASSERT_EQ (files.size(), 1u) << "only the demo output, no leftovers";
    const auto demo = readAudio (folder / "torvale-demo.wav");
    ASSERT_TRUE (demo.has_value());
    EXPECT_EQ (demo->sampleRate, 48000.0);
    EXPECT_EQ (demo->audio.getNumChannels(), 2);
    EXPECT_EQ (demo->audio.getNumSamples(), 4 * 48000);

    EXPECT_GT (leadingNumber (summaryField (result.out, "gate closed")), 1.0) << result.out;
    EXPECT_GT (leadingNumber (
                   summaryField (result.out, "reduction").fromFirstOccurrenceOf ("deepest", false, false)),
               40.0);
    EXPECT_TRUE (summaryField (result.out, "settings").contains ("threshold -45.0 dB"));

    // The -60 dB floor between the hits is gone from the output: its quietest 50 ms is near silence.
    const int window = 2400;
    // Starts at 0 dB, so the first quieter window replaces it. The loop takes 80 windows of 2400
    // samples, without overlap, from the 192000 samples of the first channel.
    float quietest = 0.0f;
    for (int start = 0; start + window <= demo->audio.getNumSamples(); start += window)
        quietest = std::min (quietest, testaudio::rmsDb (demo->audio.getReadPointer (0) + start, window));
    EXPECT_LT (quietest, -95.0f);

    // Runs in the same folder on purpose: the file from the first run is what makes this one fail.
    const auto again = runTool (folder.get(), {"--demo"});
    EXPECT_EQ (again.exitCode, 1) << "an existing demo output is only replaced with --force";
}

TEST (RenderPlot, IsAPngOfTheWaveformsAndTheReduction)
{
    TempFolder folder;
    const auto result = runTool (folder.get(), {"--demo", "--plot", "demo.png"});
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (summaryField (result.out, "picture").contains ("demo.png"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE ((folder / "demo.png").loadFileAsData (bytes));
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Checked before memcmp, which would otherwise read past the end of a shorter file.
    ASSERT_GE (bytes.getSize(), sizeof (signature));
    EXPECT_EQ (std::memcmp (bytes.getData(), signature, sizeof (signature)), 0);

    // false means the stream reads from bytes without copying, so bytes has to outlive it.
    juce::MemoryInputStream stream (bytes, false);
    juce::PNGImageFormat png;
    const auto image = png.decodeImage (stream);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 600);

    // Pixel facts: all three traces are drawn, and the output, whose noise floor the gate removed,
    // covers clearly less of the picture than the input.
    int inputPixels = 0, outputPixels = 0, reductionPixels = 0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Alpha is forced to opaque, so only red, green and blue decide. The match is exact: a
            // pixel blended with its background at the edge of a trace counts for none of the
            // three.
            const auto argb = pixels.getPixelColour (x, y).getARGB() | 0xff000000u;
            inputPixels += argb == 0xff3566b8u ? 1 : 0;
            outputPixels += argb == 0xff1b8a5au ? 1 : 0;
            reductionPixels += argb == 0xffe0662bu ? 1 : 0;
        }
    EXPECT_GT (inputPixels, 20000);
    EXPECT_GT (outputPixels, 5000);
    // At most three quarters of the input's area, in whole numbers: 24000 input pixels would allow
    // 17999 output pixels.
    EXPECT_LT (outputPixels, inputPixels * 3 / 4);
    EXPECT_GT (reductionPixels, 1000);
}

//==============================================================================
// What the plug-in ends up holding, as the summary's settings line shows it, for ways of
// setting it: options, their text forms, and state files moving between runs.
struct SettingsCase
{
    const char* name;
    std::vector<juce::StringArray> earlierRuns; // run first, in the same folder
    juce::StringArray args;                     // the run whose settings are checked
    const char* expected;
};

void PrintTo (const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (RenderSettings, ReachThePlugin)
{
    // A reference is enough, as GoogleTest keeps the parameter alive for the whole test, and it
    // avoids copying the lists of runs.
    const auto& param = GetParam();
    TempFolder folder;
    writeAudio (folder / "in.wav", burstsOverNoise (44100.0, 1, 0.3), 44100.0, 16);

    {
        // A bare state block, as a host hands it to a plug-in: threshold -51.5 dB, release 42 ms.
        TORVALEAudioProcessor processor;
        // Attack is left alone, so the cases that load this block expect its default of 26.0 ms.
        setParameter (processor, ParameterIDs::threshold, -51.5f);
        setParameter (processor, ParameterIDs::release, 42.0f);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        ASSERT_TRUE ((folder / "bare.state").replaceWithData (block.getData(), block.getSize()));
    }

    // Comes after bare.state is written, because one case loads that file in its earlier run.
    // These runs must succeed: otherwise the checked run would fail on a missing state file and
    // hide the cause.
    for (const auto& earlier : param.earlierRuns)
    {
        const auto result = runTool (folder.get(), earlier);
        ASSERT_EQ (result.exitCode, 0) << earlier.joinIntoString (" ") << "\n" << result.err;
    }

    // The case's own options go first, then the input and output common to all cases. The earlier
    // runs above get no audio file at all.
    auto args = param.args;
    args.addArray ({"in.wav", "-o", "out.wav"});
    const auto result = runTool (folder.get(), args);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The whole line is compared, so a parameter that should have kept its value is checked along
    // with those that were set.
    EXPECT_EQ (summaryField (result.out, "settings"), juce::String (param.expected));
}

// All three values differ from the defaults of -68, 26 and 200, so a value lost on the way through
// the file shows up as its default.
const juce::StringArray saveState{"--threshold", "-33.3", "--attack",     "4.2",
                                  "--release",   "321",   "--save-state", "gate.state"};
// Sets the threshold only; the case that loads it expects the defaults 26.0 and 200.0 for the
// other two.
const juce::StringArray savePreset{"--threshold", "-61", "--save-state", "gate.vstpreset"};

// In OptionsOverrideTheState the file holds attack 4.2 and the option says 9: the result is 9.0,
// while threshold and release still come from the file. StateSurvivesTwoHops loads bare.state,
// saves it again as hop.state and checks a third reader of the same values.
INSTANTIATE_TEST_SUITE_P (
    Ways, RenderSettings,
    ::testing::Values (
        SettingsCase{"Defaults", {}, {}, "threshold -68.0 dB, attack 26.0 ms, release 200.0 ms"},
        SettingsCase{"Options", {}, Settings().args(), "threshold -40.0 dB, attack 2.0 ms, release 50.0 ms"},
        SettingsCase{"UnitsAndEqualsForm",
                     {},
                     {"--threshold", "-30 dB", "--attack=5ms", "--release=250"},
                     "threshold -30.0 dB, attack 5.0 ms, release 250.0 ms"},
        SettingsCase{"SnappedToTheStep",
                     {},
                     {"--threshold", "-45.04", "--attack", "0.1", "--release", "500"},
                     "threshold -45.0 dB, attack 0.1 ms, release 500.0 ms"},
        SettingsCase{"SavedStateLoads",
                     {saveState},
                     {"--state", "gate.state"},
                     "threshold -33.3 dB, attack 4.2 ms, release 321.0 ms"},
        SettingsCase{"OptionsOverrideTheState",
                     {saveState},
                     {"--state", "gate.state", "--attack", "9"},
                     "threshold -33.3 dB, attack 9.0 ms, release 321.0 ms"},
        SettingsCase{"BareBlockLoads",
                     {},
                     {"--state", "bare.state"},
                     "threshold -51.5 dB, attack 26.0 ms, release 42.0 ms"},
        SettingsCase{"StateSurvivesTwoHops",
                     {{"--state", "bare.state", "--save-state", "hop.state"}},
                     {"--state", "hop.state"},
                     "threshold -51.5 dB, attack 26.0 ms, release 42.0 ms"},
        SettingsCase{"PresetFileLoads",
                     {savePreset},
                     {"--state", "gate.vstpreset"},
                     "threshold -61.0 dB, attack 26.0 ms, release 200.0 ms"}));

TEST (RenderState, SavedFileIsThePluginsBlockWithTheFrameworkTrailer)
{
    TempFolder folder;
    const auto result = runTool (folder.get(), {"--threshold", "-33.3", "--save-state", "gate.state"});
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::MemoryBlock block;
    ASSERT_TRUE ((folder / "gate.state").loadFileAsData (block));
    // Ensures that the 4 bytes at the start and the 15 at the end, compared below, lie inside the
    // block.
    ASSERT_GT (block.getSize(), 24u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + block.getSize() - 15,
                            "JUCEPrivateData", 15),
               0);

    // A plug-in given the block directly, as a host would, takes the value.
    TORVALEAudioProcessor processor;
    // The block goes in whole, trailer included, exactly as it was saved.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIDs::threshold)->load(), -33.3f, 1e-4f);
}
} // namespace
