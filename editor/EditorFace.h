#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's face: white, then the device picture stretched over the whole area, or a plain fill with
// a red notice in the context's current font when the picture is missing.
void paintEditorFace (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area);
