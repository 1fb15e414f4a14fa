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

// The settled editor with the pointer resting at the point, showing the value bubble there; the
// bubbles' text boxes go to textArea. The bubbles hold the one text the editor draws from a font.
inline constexpr float hoverX = 200.0f, hoverY = 150.0f;
juce::Image hoveredEditorPicture (juce::Rectangle<int>& textArea);

// Raw files: samples as 32-bit floats, channel after channel; pictures as width, height and one
// 0xAARRGGBB word per pixel (unpremultiplied, as getPixelAt answers).
bool writeChannels (const juce::File& file, const Channels& channels);
Channels readChannels (const juce::File& file, int numChannels);
// Pictures are read back as plain words: an image would premultiply them again and lose bits.
struct Pixels
{
    int width = 0, height = 0;
    std::vector<juce::uint32> argb;

    bool isValid() const { return width > 0 && height > 0; }
    juce::Colour at (int x, int y) const
    {
        return juce::Colour (argb[(size_t) y * (size_t) width + (size_t) x]);
    }
};

bool writePixels (const juce::File& file, const juce::Image& image);
Pixels readPixels (const juce::File& file);

juce::File audioFile (const juce::File& folder, const AudioCase& c);
juce::File pictureFile (const juce::File& folder, const juce::String& resourceName);
juce::File editorFile (const juce::File& folder, bool playing);
juce::File hoveredEditorFile (const juce::File& folder);
} // namespace reference
