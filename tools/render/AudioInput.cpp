/*
 * Opens an audio file as a SampleSource, or synthesises a short drum pattern as one, and finds out
 * whether a file was cut off or damaged. openAudioFile tries the known formats in turn and copies
 * the reader's properties into the source. The check for damage depends on the format: Ogg pages
 * are walked on opening, WAV and AIFF reads are watched for coming back short, and FLAC gets a
 * second decoding on another thread, started by the first read. checkComplete reports the last
 * two, so it belongs after the last read.
 */
#include "AudioInput.h"

#include "FlacCheck.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>

namespace
{
// Passes reads through and remembers whether one came back short. The WAV and AIFF readers ask
// for exactly the bytes their header promises and fill what is missing with silence, so a short
// read while samples are read means the file was cut off.
class ShortReadWatcher : public juce::InputStream
{
public:
    explicit ShortReadWatcher (std::unique_ptr<juce::InputStream> sourceIn)
        : source (std::move (sourceIn))
    {
    }

    // Short reads count only from here on. Those made while a format probes the stream or parses
    // the header say nothing about missing samples.
    void arm() noexcept
    {
        armed = true;
        shortRead = false;
    }
    bool sawShortRead() const noexcept { return shortRead; }

    int read (void* destination, int numBytes) override
    {
        const int got = source->read (destination, numBytes);
        if (armed && got < numBytes)
            shortRead = true;
        return got;
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false;
    bool shortRead = false;
};

// Cuts the framework's name at its first space, so "WAV file" becomes "WAV". The result also
// steers the code: the completeness checks compare it with "FLAC", "WAV", "AIFF" and "Ogg Vorbis".
juce::String shortFormatName (const juce::AudioFormat& format)
{
    const auto name = format.getFormatName();
    if (name.startsWithIgnoreCase ("Ogg"))
        return "Ogg Vorbis";
    return name.upToFirstOccurrenceOf (" ", false, false);
}

// An Ogg reader takes its length from the last whole page, so a cut-off file just looks shorter.
// Walk the pages instead: a complete stream ends exactly at the end of a page marked last.
juce::String checkOggPages (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return "cannot be read: " + in.getStatus().getErrorMessage();

    const juce::int64 fileSize = in.getTotalLength();
    juce::int64 position = 0;
    bool lastPageEndsStream = false;

    while (position < fileSize)
    {
        std::uint8_t header[27];
        in.setPosition (position);
        if (in.read (header, 27) != 27 || std::memcmp (header, "OggS", 4) != 0)
            return "is truncated or damaged: its Ogg pages break off " +
                   juce::String (juce::roundToInt (100.0 * (double) position / (double) fileSize)) +
                   "% into the file";

        // A page is 27 fixed bytes, a table of segment lengths whose count is byte 26, and then
        // the body. With two segments of 255 and 10 bytes the next page starts 27 + 2 + 265 = 294
        // bytes further on.
        const int numSegments = header[26];
        std::uint8_t segments[255];
        if (in.read (segments, numSegments) != numSegments)
            return "is truncated: its last Ogg page is incomplete";

        juce::int64 bodySize = 0;
        for (int i = 0; i < numSegments; ++i)
            bodySize += segments[i];

        // Overwritten for each page, so after the loop it tells about the final page alone.
        lastPageEndsStream = (header[5] & 0x04) != 0;
        position += 27 + numSegments + bodySize;
    }

    // Bodies are skipped without being read, so a body that was cut off shows only here, as a
    // position beyond the end of the file.
    if (position != fileSize)
        return "is truncated: its last Ogg page is incomplete";
    if (!lastPageEndsStream)
        return "is truncated: its Ogg stream has no final page";
    return {};
}

class FileSource : public SampleSource
{
public:
    juce::File file;
    juce::AudioFormat* format = nullptr;
    ShortReadWatcher* watcher = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Start of the first block that came back short, or -1 while none has.
    juce::int64 firstShortReadAt = -1;
    std::atomic<bool> abandonChecksum{false};
    std::future<juce::String> checksumProblem; // last, so that it is waited for before the rest goes

    // The flag has to be raised before the members go. The future comes from std::async, so its
    // destructor waits for the task, which still uses the file and this flag.
    ~FileSource() override { abandonChecksum = true; }

    void read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) override
    {
        // The checksum needs a decoding of its own: it runs beside the render's.
        if (formatName == "FLAC" && !checksumProblem.valid())
            checksumProblem =
                std::async (std::launch::async, [this] { return checkFlacChecksum (file, abandonChecksum); });
        reader->read (destination.getArrayOfWritePointers(), numChannels, start, numSamples);
        if (watcher != nullptr && watcher->sawShortRead() && firstShortReadAt < 0)
            firstShortReadAt = start;
    }

    // For FLAC this waits for the checksum thread, or decodes on the calling thread if nothing was
    // read. Taking the result empties the future, so a second call would decode the whole file
    // again.
    juce::String checkComplete() override
    {
        // The position is that of a block's start, hence "about": a short block starting at sample
        // 88200 of a 44100 Hz file is reported as 2.00 s.
        if (firstShortReadAt >= 0)
            return "is truncated: the file ends about " +
                   juce::String ((double) firstShortReadAt / sampleRate, 2) + " s into the " +
                   juce::String ((double) lengthInSamples / sampleRate, 2) + " s its header announces";

        if (formatName == "FLAC")
            return checksumProblem.valid() ? checksumProblem.get()
                                           : checkFlacChecksum (file, abandonChecksum);
        return {};
    }
};

juce::String describeOpenError (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.openedOk())
        return {};
    const auto message = in.getStatus().getErrorMessage();
    return "cannot be read: " + (message.isNotEmpty() ? message : juce::String (std::strerror (errno)));
}

class DemoSource : public SampleSource
{
public:
    juce::AudioBuffer<float> signal;

    // The requested range must lie inside the signal, as nothing is clipped or padded here.
    void read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
            destination.copyFrom (ch, 0, signal, ch, (int) start, numSamples);
    }
};

enum class HitKind
{
    kick,
    snare,
    hat
};

struct Hit
{
    double time;
    HitKind kind;
    float pan; // -1 left .. +1 right
};

// Adds one drum-like hit, shaped so that it decays into the noise floor well before the next.
void addHit (juce::AudioBuffer<float>& buffer, double sampleRate, const Hit& hit, juce::Random& random)
{
    const int start = (int) (hit.time * sampleRate);
    // Clips the tail at the end of the buffer. At 48 kHz a full hit is 21600 samples.
    const int length = juce::jmin ((int) (0.45 * sampleRate), buffer.getNumSamples() - start);
    // Equal-power panning: the squares of both gains add up to 1. The centre gives 0.707 on each
    // side, a pan of -0.2 gives 0.775 left and 0.632 right.
    const float left = std::sqrt (0.5f * (1.0f - hit.pan));
    const float right = std::sqrt (0.5f * (1.0f + hit.pan));

    double phase = 0.0;
    float previousNoise = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        // Drawn for every sample whatever the kind of hit. The generator is shared, so drawing
        // more or fewer numbers here changes the noise of all later hits.
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        float value = 0.0f;

        switch (hit.kind)
        {
            case HitKind::kick:
            {
                // The pitch falls from 138 Hz towards 48 Hz. The phase is summed step by step
                // because computing it from t and the current frequency would bend the sweep.
                const double frequency = 48.0 + 90.0 * std::exp (-t / 0.025);
                phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
                value = 0.7f * (float) (std::sin (phase) * std::exp (-t / 0.055)) +
                        0.25f * noise * (float) std::exp (-t / 0.002);
                break;
            }
            case HitKind::snare:
                phase += juce::MathConstants<double>::twoPi * 190.0 / sampleRate;
                value = 0.25f * (float) (std::sin (phase) * std::exp (-t / 0.03)) +
                        0.35f * noise * (float) std::exp (-t / 0.04);
                break;
            case HitKind::hat:
                // The difference of neighbouring noise samples weakens the low frequencies, which
                // leaves a bright hiss.
                value = 0.2f * (noise - previousNoise) * (float) std::exp (-t / 0.012);
                break;
        }
        previousNoise = noise;

        // Added rather than written, so the noise floor stays and hits may overlap, as those at
        // 1.40 s and 1.75 s do with their 0.45 s length. The buffer must have two channels.
        buffer.addSample (0, start + i, value * left);
        buffer.addSample (1, start + i, value * right);
    }
}
} // namespace

juce::String describeChannels (int numChannels)
{
    return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo" : juce::String (numChannels) + " channels";
}

// Returns null with the reason in error, or the source with error left untouched. The plain causes
// (folder, missing, unreadable, empty) are ruled out first, so that the message about unknown
// formats is left for files that hold some data.
std::unique_ptr<SampleSource> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                             juce::String& error)
{
    if (file.isDirectory())
    {
        error = "is a folder, not an audio file";
        return nullptr;
    }
    if (!file.exists())
    {
        error = "no such file";
        return nullptr;
    }
    if (auto problem = describeOpenError (file); problem.isNotEmpty())
    {
        error = problem;
        return nullptr;
    }
    if (file.getSize() == 0)
    {
        error = "is empty, not an audio file";
        return nullptr;
    }

    auto source = std::make_unique<FileSource>();
    source->file = file;

    for (int i = 0; i < formats.getNumKnownFormats() && source->reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        // Each format gets a fresh stream, as a failed attempt may have moved the old one. The
        // watcher sits outside the buffer: inside, it would see the buffer's read-ahead, which
        // comes back short at the end of a complete file too.
        auto watcher = std::make_unique<ShortReadWatcher> (
            std::make_unique<juce::BufferedInputStream> (file.createInputStream().release(), 65536, true));

        // With false the stream is not deleted when the format refuses it, so the watcher stays
        // ours and goes at the end of the round. On success the reader deletes it, which is why it
        // is released below.
        if (auto* reader = format->createReaderFor (watcher.get(), false))
        {
            source->reader.reset (reader);
            source->format = format;
            source->watcher = watcher.release(); // the reader owns it now
        }
    }

    if (source->reader == nullptr)
    {
        error = "not an audio file this tool reads (WAV, AIFF, FLAC or Ogg Vorbis), or its header is damaged";
        return nullptr;
    }

    const auto& reader = *source->reader;
    source->formatName = shortFormatName (*source->format);
    source->fileExtension = source->format->getFileExtensions()[0];
    source->sampleRate = reader.sampleRate;
    source->numChannels = (int) reader.numChannels;
    source->lengthInSamples = reader.lengthInSamples;
    source->bitsPerSample = (int) reader.bitsPerSample;
    source->floatingPoint = reader.usesFloatingPointData;

    if (source->numChannels != 1 && source->numChannels != 2)
    {
        error =
            "has " + describeChannels (source->numChannels) + "; only mono and stereo files can be rendered";
        return nullptr;
    }
    // Written as a negated range so that a NaN sample rate is refused too, since every comparison
    // with NaN is false.
    if (!(source->sampleRate >= 1000.0 && source->sampleRate <= 1.0e6) || source->lengthInSamples < 0)
    {
        error = "has a damaged header (sample rate " + juce::String (source->sampleRate) + " Hz)";
        return nullptr;
    }

    if (source->formatName == "Ogg Vorbis")
    {
        if (auto problem = checkOggPages (file); problem.isNotEmpty())
        {
            error = problem;
            return nullptr;
        }
    }
    else if (source->formatName == "WAV" || source->formatName == "AIFF")
    {
        // Only now, with the header parsed, does a short read mean missing samples.
        source->watcher->arm();
    }

    return source;
}

// Four seconds of stereo, the same on every run because the generator starts from a fixed seed.
std::unique_ptr<SampleSource> makeDemoSource()
{
    constexpr double sampleRate = 48000.0;
    constexpr double seconds = 4.0;
    constexpr float floorRmsDb = -60.0f;

    auto demo = std::make_unique<DemoSource>();
    demo->sampleRate = sampleRate;
    demo->numChannels = 2;
    demo->lengthInSamples = (juce::int64) (sampleRate * seconds);
    demo->bitsPerSample = 24;
    demo->formatName = "WAV";
    demo->fileExtension = ".wav";
    demo->signal.setSize (2, (int) demo->lengthInSamples);

    // Uniform noise of peak a has an RMS of a / sqrt(3).
    juce::Random random (0x70a1e);
    // -60 dB is an RMS of 0.001, so the peak comes to about 0.00173.
    const float floorPeak = std::pow (10.0f, floorRmsDb / 20.0f) * std::sqrt (3.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = demo->signal.getWritePointer (ch);
        // Every sample is assigned here, which setSize alone does not ensure. It must come before
        // the hits, which add to what is there.
        for (int i = 0; i < demo->signal.getNumSamples(); ++i)
            samples[i] = floorPeak * (random.nextFloat() * 2.0f - 1.0f);
    }

    const Hit hits[] = {
        {0.20, HitKind::kick, 0.0f}, {0.80, HitKind::snare, -0.2f}, {1.40, HitKind::kick, 0.0f},
        {1.75, HitKind::hat, 0.4f},  {2.20, HitKind::snare, -0.2f}, {2.80, HitKind::kick, 0.0f},
        {3.05, HitKind::kick, 0.0f}, {3.40, HitKind::snare, -0.2f},
    };
    for (const auto& hit : hits)
        addHit (demo->signal, sampleRate, hit, random);

    return demo;
}
