/*
 * Takes rendered audio to its place on disk. checkWritableTarget() and chooseEncoding() settle the
 * target and the sample format, createWriter() opens the encoder, and SampleEncoder feeds it float
 * blocks, converted to integers where the writer needs them. PendingFile keeps the output under a
 * temporary name beside the target, from create() until commit() flushes and renames it; without a
 * commit the destructor deletes it. WritebackStarter has the kernel start writing early, leaving
 * less for that final flush.
 */
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Reads errno, so call it before anything else can overwrite the failed call's code.
juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

// fsync covers the file's data whichever descriptor wrote it, so a fresh read-only one is enough
// after the writer has closed.
bool syncToDisk (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

// Renames unless the target exists, without a window between the check and the rename.
int renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes mean the kernel or file system lacks the flag. Others, such as EEXIST, are
    // real failures, and errno is left for commit() to report.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;

    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target just the same.
    if (::link (from, to) == 0)
    {
        ::unlink (from);
        // Between link and unlink the file has both names; now only the target's is left.
        return 0;
    }
    return -1;
}

// Finds an option by the start of its text. Failing that, the fallback is clamped to the list: 8
// with five options gives 4, and an empty list gives 0.
int indexOfQuality (juce::AudioFormat& format, const juce::String& startingWith, int fallback)
{
    const auto options = format.getQualityOptions();
    for (int i = 0; i < options.size(); ++i)
        if (options[i].startsWith (startingWith))
            return i;
    return juce::jlimit (0, juce::jmax (0, options.size() - 1), fallback);
}

juce::String listDepths (const juce::Array<int>& depths)
{
    juce::StringArray texts;
    for (int depth : depths)
        texts.add (juce::String (depth));
    return texts.joinIntoString (", ");
}

// Cuts a name like "WAV file" to "WAV". The encoding functions compare these short names, so a
// change here also changes which branch they take.
juce::String shortName (const juce::AudioFormat& format)
{
    const auto name = format.getFormatName();
    return name.startsWithIgnoreCase ("Ogg") ? juce::String ("Ogg Vorbis")
                                             : name.upToFirstOccurrenceOf (" ", false, false);
}
} // namespace

PendingFile::PendingFile (const juce::File& targetIn)
    : target (targetIn)
{
}

PendingFile::~PendingFile()
{
    if (created && !committed)
        temporary.deleteFile();
}

bool PendingFile::create (juce::String& error)
{
    // The temporary file must share the target's folder, because rename cannot move a file across
    // file systems.
    const auto folder = target.getParentDirectory();

    // A name already in use leads to another random one, up to twenty times; other errors end the
    // attempt at once.
    for (int attempt = 0; attempt < 20 && !created; ++attempt)
    {
        const auto name = "." + target.getFileName() + ".partial-" + juce::String ((int) ::getpid()) + "-" +
                          juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        temporary = folder.getChildFile (name);

        // O_EXCL makes the call fail on an existing file instead of opening it. Mode 0666 is
        // narrowed by the umask, so the finished file gets ordinary permissions.
        const int fd =
            ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close (fd);
            // The file is closed again at once, as it only reserves the name; writers open it by
            // path. From here on the destructor is responsible for deleting it.
            created = true;
        }
        else if (errno != EEXIST)
        {
            error = "cannot write in folder " + folder.getFullPathName() + ": " + systemError();
            return false;
        }
    }

    if (!created)
        error = "cannot make a temporary file in " + folder.getFullPathName();
    return created;
}

bool PendingFile::writeAll (const juce::MemoryBlock& data, juce::String& error)
{
    // FileOutputStream appends to an existing file; the one create() made is empty, so the data
    // starts at byte 0.
    juce::FileOutputStream out (temporary);
    // The stream buffers, so a full disk may show up only on flushing; the comma expression
    // flushes first and then reads the status.
    if (!out.openedOk() || !out.write (data.getData(), data.getSize()) ||
        (out.flush(), out.getStatus().failed()))
    {
        error = "cannot write: " + out.getStatus().getErrorMessage();
        return false;
    }
    return true;
}

bool PendingFile::commit (bool replaceExisting, juce::String& error)
{
    // Flushing comes before the rename, so that after a crash the target's name does not stand for
    // data that never reached the disk.
    if (!syncToDisk (temporary))
    {
        error = "cannot flush the written data to disk: " + systemError();
        return false;
    }

    const auto from = temporary.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    // rename() swaps an existing target in one step; the other path refuses one, even if it
    // appeared after checkWritableTarget() ran.
    const int result = replaceExisting ? std::rename (from.c_str(), to.c_str())
                                       : renameWithoutReplacing (from.c_str(), to.c_str());
    if (result != 0)
    {
        error = errno == EEXIST
                    ? juce::String ("appeared while rendering and was left alone; pass --force to replace it")
                    : "cannot be written: " + systemError();
        return false;
    }

    // Set only after the rename worked. On the failures above it stays false and the destructor
    // removes the temporary file.
    committed = true;
    return true;
}

// A failed open leaves fd negative, which turns wrote() into a no-op; this is a speed-up, and
// commit() does the flush that counts.
WritebackStarter::WritebackStarter (const juce::File& file)
    : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC))
{
}

WritebackStarter::~WritebackStarter()
{
    if (fd >= 0)
        ::close (fd);
}

// Takes the total length so far, not the size of the last write. With startedAt at 0, a call at 5
// MiB does nothing, one at 9 MiB starts writing, and the next start comes at 17 MiB or later.
void WritebackStarter::wrote (juce::int64 length)
{
    constexpr juce::int64 step = 8 << 20;
    if (fd < 0 || length - startedAt < step)
        return;
    // Whatever is dirty so far: pages already on their way are left alone, and nothing waits.
    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    startedAt = length;
}

// Returns an empty string if the target can be written, otherwise the reason. This is an early
// answer to spare a wasted render; commit() has the last word.
juce::String checkWritableTarget (const juce::File& target, bool replaceExisting)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return "is a folder";
    if (!folder.isDirectory())
        return "cannot be written: folder " + folder.getFullPathName() + " does not exist";
    if (target.exists() && !replaceExisting)
        return "already exists; pass --force to replace it";
    // Creating and renaming need write and search rights on the folder, not on an existing target
    // file.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "cannot be written: folder " + folder.getFullPathName() + ": " + systemError();
    return {};
}

// A requestedBits of 0 means no depth was asked for. On failure, error is set and a default
// encoding is returned.
OutputEncoding chooseEncoding (juce::AudioFormatManager& formats, const juce::File& target, int inputBits,
                               int requestedBits, juce::String& error)
{
    OutputEncoding encoding;
    encoding.format = formats.findFormatForFileExtension (target.getFileExtension());
    if (encoding.format == nullptr)
    {
        error = "the output name must end in .wav, .aif, .aiff, .flac or .ogg";
        return {};
    }

    const auto name = shortName (*encoding.format);
    const auto depths = encoding.format->getPossibleBitDepths();

    if (name == "Ogg Vorbis")
    {
        if (requestedBits != 0)
        {
            error = "--bit-depth does not apply to Ogg Vorbis output";
            return {};
        }
        encoding.bitsPerSample = depths.isEmpty() ? 32 : depths.getLast(); // what the encoder asks for
        encoding.qualityIndex = indexOfQuality (*encoding.format, "256", 8);
        encoding.dependsOnWriteSizes = true;
        return encoding;
    }

    if (name == "FLAC")
        encoding.qualityIndex = indexOfQuality (*encoding.format, "5", 5);

    // An explicit depth is met exactly or refused, not replaced by a near one.
    if (requestedBits != 0)
    {
        if (!depths.contains (requestedBits))
        {
            error = "--bit-depth " + juce::String (requestedBits) + ": " + name + " output takes " +
                    listDepths (depths) + " bits";
            return {};
        }
        encoding.bitsPerSample = requestedBits;
        return encoding;
    }

    if (depths.contains (inputBits))
    {
        encoding.bitsPerSample = inputBits;
        return encoding;
    }

    // The nearest depth the format holds, rounding up on a tie so that nothing is lost needlessly.
    int best = depths.getFirst();
    // For depths 16 and 24, a 20-bit input is 4 away from both; <= lets the later entry win,
    // giving 24. Rounding up on a tie therefore relies on the list being in ascending order.
    for (int depth : depths)
        if (std::abs (depth - inputBits) <= std::abs (best - inputBits))
            best = depth;
    encoding.bitsPerSample = best;
    encoding.note = name + " holds " + listDepths (depths) + "-bit samples; the " + juce::String (inputBits) +
                    "-bit input is written as " + juce::String (best) + "-bit";
    return encoding;
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputEncoding& encoding,
                                                       std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::AudioFormatWriterOptions{}
                       .withSampleRate (sampleRate)
                       .withNumChannels (numChannels)
                       .withBitsPerSample (encoding.bitsPerSample)
                       .withQualityOptionIndex (encoding.qualityIndex);
    // 32-bit WAV stays float, as the framework's 7 series wrote it; other formats ignore this.
    if (encoding.bitsPerSample == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    // The stream is passed by reference and taken over only on success; if no writer results, it
    // is destroyed here.
    return encoding.format->createWriterFor (stream, options);
#else
    // This interface takes a bare pointer. Until a writer exists the unique_ptr keeps the stream,
    // so a failure does not leak it, and releasing it on success prevents a double delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        encoding.format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                          encoding.bitsPerSample, {}, encoding.qualityIndex));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
#endif
}

juce::String describeEncoding (const OutputEncoding& encoding)
{
    const auto name = shortName (*encoding.format);
    if (name == "Ogg Vorbis")
        return name + " " + encoding.format->getQualityOptions()[encoding.qualityIndex];
    // Matches createWriter(), where 32-bit WAV is written as float.
    if (name == "WAV" && encoding.bitsPerSample == 32)
        return name + " 32-bit float";
    return name + " " + juce::String (encoding.bitsPerSample) + "-bit";
}

// One block holds all channels end to end: with 2 channels of 512 frames, the second starts at
// index 512. The pointer list has one extra entry left null, as JUCE writers expect a
// null-terminated list.
SampleEncoder::SampleEncoder (juce::AudioFormatWriter& writerIn, int numChannelsIn, int maxFramesIn)
    : writer (writerIn)
    , numChannels (numChannelsIn)
    , integers ((size_t) numChannelsIn * (size_t) maxFramesIn)
    , channels ((size_t) numChannelsIn + 1, nullptr)
    , maxFrames (maxFramesIn)
{
    for (int ch = 0; ch < numChannels; ++ch)
        channels[(size_t) ch] = integers + (size_t) ch * (size_t) maxFrames;
}

bool SampleEncoder::write (const juce::AudioBuffer<float>& samples, int numFrames)
{
    jassert (numFrames <= maxFrames && samples.getNumChannels() == numChannels);
    if (numFrames <= 0)
        return true;
    // JUCE passes float samples through the same int pointers, so only the pointer type changes
    // here and no value is converted.
    if (writer.isFloatingPoint())
        return writer.write (
            reinterpret_cast<const int**> (const_cast<const float**> (samples.getArrayOfReadPointers())),
            numFrames);

    // Integer writers take samples scaled to the full 32-bit range whatever the file's depth, so
    // one conversion serves them all.
    for (int ch = 0; ch < numChannels; ++ch)
        floatsToInts (channels[(size_t) ch], samples.getReadPointer (ch), numFrames);
    return writer.write (const_cast<const int**> (channels.data()), numFrames);
}

// Each sample as the framework converts it: widened to double, clipped at full scale, else
// scaled by INT_MAX and rounded by adding 1.5 * 2^52 and keeping the low 32 bits of the sum. A
// NaN lands on the same integer both ways, being the same double arithmetic.
void SampleEncoder::floatsToInts (int* destination, const float* source, int numSamples) noexcept
{
    constexpr double scale = (double) INT_MAX;
    // Doubles of this size are exactly 1 apart, so the addition itself rounds to a whole number,
    // ties to even: 0.5 scales to 1073741823.5 and becomes 1073741824. The factor 1.5 keeps
    // negative samples in the same range, with their two's complement value in the low 32 bits.
    constexpr double rounder = 6755399441055744.0;
    int i = 0;

#if defined(__SSE2__)
    const __m128 minusOne = _mm_set1_ps (-1.0f), one = _mm_set1_ps (1.0f);
    const __m128d scales = _mm_set1_pd (scale), rounders = _mm_set1_pd (rounder);
    const __m128i lowest = _mm_set1_epi32 (INT_MIN), highest = _mm_set1_epi32 (INT_MAX);

    // The low halves of two doubles' bits, in the lower two lanes.
    auto lowBits = [&] (__m128d x)
    {
        const __m128d sum = _mm_add_pd (_mm_mul_pd (x, scales), rounders);
        // The low half of each double sits in lanes 0 and 2; the shuffle brings them to lanes 0
        // and 1.
        return _mm_shuffle_epi32 (_mm_castpd_si128 (sum), _MM_SHUFFLE (2, 0, 2, 0));
    };

    // Handles whole groups of four and leaves the rest to the loop below: of 10 samples, 8 go here
    // and 2 there. Without SSE2 that loop does them all.
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = _mm_loadu_ps (source + i);
        // The widening takes only the lower two floats, so movehl brings the upper two down for
        // the second half.
        const __m128i rounded =
            _mm_unpacklo_epi64 (lowBits (_mm_cvtps_pd (x)), lowBits (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
        // Each comparison fills a lane with ones or zeros, a mask to pick the clipped or the
        // rounded value. A NaN fails both comparisons and keeps the rounded one.
        const __m128i low = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
        const __m128i high = _mm_castps_si128 (_mm_cmpge_ps (x, one));
        __m128i result = _mm_or_si128 (_mm_andnot_si128 (low, rounded), _mm_and_si128 (low, lowest));
        result = _mm_or_si128 (_mm_andnot_si128 (high, result), _mm_and_si128 (high, highest));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), result);
    }
#endif

    // Must agree with the vector loop bit for bit, or a sample's value would depend on where it
    // falls in a block.
    for (; i < numSamples; ++i)
    {
        const double sample = source[i];
        if (sample <= -1.0)
            destination[i] = INT_MIN;
        else if (sample >= 1.0)
            destination[i] = INT_MAX;
        else
        {
            const double sum = scale * sample + rounder;
            std::uint64_t bits;
            // Copying the bytes reads the double's bits without breaking the aliasing rules.
            std::memcpy (&bits, &sum, sizeof (bits));
            destination[i] = (int) (std::uint32_t) bits;
        }
    }
}
