#pragma once

// Reading back what a plug-in window shows on Wine's desktop, for the editor tests of both modules.

#include "ReferenceFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <windows.h>

#include <functional>

namespace screen
{
// What the screen shows in the area, through the desktop's device context.
juce::Image grab (juce::Rectangle<int> area);

// Pixels that differ from the Linux picture by more than rounding, inside or outside the panel.
struct Difference
{
    int panel = 0, margin = 0;
};

Difference compare (const juce::Image& shot, const reference::Pixels& wanted);

// Runs the thread's Windows queue, which carries the framework's messages and timers and the
// windows' events, for the given time.
void pumpMessages (int milliseconds);

// A second of audio (runAudio, then the queue, in turns), then until the panel in the area shows the
// wanted picture or 20 s have passed, so that a loaded machine gets longer. Before each look the
// window is repainted as a host's system repaint does: JUCE 7 on Windows paints what changed on the
// display's vertical blank, which Wine on a virtual X server never signals.
Difference settle (const std::function<void()>& runAudio, HWND window, juce::Rectangle<int> area,
                   const reference::Pixels& wanted, juce::Image& shot);

// Writes the picture as a PNG file, replacing an older one.
void save (const juce::Image& shot, const juce::File& file);
} // namespace screen
