#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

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
};

// Picks the format from the target's extension and the depth from the request or the input.
// An empty error with a null format cannot happen.
OutputEncoding chooseEncoding (juce::AudioFormatManager& formats, const juce::File& target, int inputBits,
                               int requestedBits, juce::String& error);

std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputEncoding& encoding,
                                                       std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels);

juce::String describeEncoding (const OutputEncoding& encoding);
