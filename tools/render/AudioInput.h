#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Where the samples of one render come from: a file, or the built-in demo signal.
class SampleSource
{
public:
    virtual ~SampleSource() = default;

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;    // "WAV", "FLAC", ...
    juce::String fileExtension; // the format's usual one, with the dot

    virtual void read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) = 0;

    // After every sample was read: empty if the source delivered all it promised, else why not.
    virtual juce::String checkComplete() { return {}; }
};

// Opens an audio file for rendering, refusing with a message what cannot be rendered faithfully.
std::unique_ptr<SampleSource> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                             juce::String& error);

// The demo: a few drum-like hits over a -60 dB noise floor, 48 kHz stereo.
std::unique_ptr<SampleSource> makeDemoSource();

juce::String describeChannels (int numChannels);
