#pragma once

// What the Linux build does, written to files by torvale-windows-reference on Linux and read back by
// the Windows tests under Wine: audio runs, decoded pictures and the settled editor picture.

#include "ReferenceRun.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace reference
{
// One run of the gate workout through the processor with one state.
struct AudioCase
{
    const char* name;
    int numChannels;
    double sampleRate;
    std::vector<int> blockSizes;
    float thresholdDb, attackMs, releaseMs;
};

const std::vector<AudioCase>& audioCases();

// The editor as a host shows it after a second: sweep finished, meter settled, transport stopped or
// playing (meter lit by 40 dB of reduction).
juce::Image settledEditorPicture (bool playing);

// Raw files: samples as 32-bit floats, channel after channel; pictures as width, height and one
// 0xAARRGGBB word per pixel (unpremultiplied, as getPixelAt answers).
bool writeChannels (const juce::File& file, const Channels& channels);
Channels readChannels (const juce::File& file, int numChannels);
bool writePixels (const juce::File& file, const juce::Image& image);
juce::Image readPixels (const juce::File& file);

juce::File audioFile (const juce::File& folder, const AudioCase& c);
juce::File pictureFile (const juce::File& folder, const juce::String& resourceName);
juce::File editorFile (const juce::File& folder, bool playing);
} // namespace reference
