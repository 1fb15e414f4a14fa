#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// A file written under a hidden temporary name beside its target and renamed onto it only by
// commit(), so the target is never seen half written. An uncommitted file is deleted with this
// object, including when a render is interrupted.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    // Creates the temporary file; the error says why the target's folder cannot take it.
    bool create (juce::String& error);
    const juce::File& getTemporary() const noexcept { return temporary; }
    const juce::File& getTarget() const noexcept { return target; }

    bool writeAll (const juce::MemoryBlock& data, juce::String& error);

    // Flushes to disk and renames onto the target. Without replaceExisting a target that exists
    // (even one that appeared meanwhile) is left alone and the commit fails.
    bool commit (bool replaceExisting, juce::String& error);

private:
    juce::File target;
    juce::File temporary;
    bool created = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Asks the kernel to start putting a file being written on disk as it grows, so that the sync
// before the rename finds little left to do. Only a hint: nothing fails when it is not taken.
class WritebackStarter
{
public:
    explicit WritebackStarter (const juce::File& file);
    ~WritebackStarter();

    // Called with the file's length so far; starts writeback every few megabytes.
    void wrote (juce::int64 length);

private:
    int fd = -1;
    juce::int64 startedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (WritebackStarter)
};

// Checks that a file may be written at target before any work is done: its folder exists and
// takes files, and it is not there already unless it may be replaced.
juce::String checkWritableTarget (const juce::File& target, bool replaceExisting);

// What the rendered audio is written as.
struct OutputEncoding
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0; // 0 for formats without one (Ogg Vorbis)
    int qualityIndex = 0;
    juce::String note; // says why the input's depth was not kept, if it was not
    // The encoder's output depends on how many samples each write hands it (the Vorbis encoder's
    // block decisions do), so it must be fed exactly as it always was: one block per write.
    bool dependsOnWriteSizes = false;
};

// Picks the format from the target's extension and the depth from the request or the input.
// An empty error with a null format cannot happen.
OutputEncoding chooseEncoding (juce::AudioFormatManager& formats, const juce::File& target, int inputBits,
                               int requestedBits, juce::String& error);

std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputEncoding& encoding,
                                                       std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels);

juce::String describeEncoding (const OutputEncoding& encoding);

// Hands a writer many frames at a time. An integer writer gets the framework's own conversion
// of the floats (same double arithmetic, same rounding, same clipping), done several samples at
// a time; a float writer gets the floats as they are.
class SampleEncoder
{
public:
    SampleEncoder (juce::AudioFormatWriter& writer, int numChannels, int maxFrames);

    bool write (const juce::AudioBuffer<float>& samples, int numFrames);

    // Exposed for the tests' sake: the conversion an integer writer is given.
    static void floatsToInts (int* destination, const float* source, int numSamples) noexcept;

private:
    juce::AudioFormatWriter& writer;
    int numChannels;
    juce::HeapBlock<int> integers;
    std::vector<int*> channels; // null-terminated, as the writers expect
    int maxFrames;
};
