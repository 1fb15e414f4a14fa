#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the window's moving parts from their images. Each image is placed from its actual pixel
// size, so replacement artwork of another size still lands centred on its track or pivot.
namespace ControlDrawing
{
// The handle image at half size, centred on (centreX, centreY). A null image draws nothing.
void drawHandle (juce::Graphics&, const juce::Image& handle, float centreX, float centreY);

// The pointer image at half size, centred on the pivot and turned clockwise by angle radians.
void drawPointer (juce::Graphics&, const juce::Image& pointer, juce::Point<float> pivot, float angle);

// A rounded value bubble with its text in white.
void drawBubble (juce::Graphics&, juce::Rectangle<float> bounds, const juce::String& text);

// Plain default typeface, 12 px high: the bubbles' text.
juce::Font bubbleFont();

// Bubble width for a text: the text's width in bubbleFont(), rounded up, plus 12 px of margin.
int bubbleWidth (const juce::String& text);

inline constexpr int bubbleHeight = 20;
inline const juce::Colour bubbleFill{0xd95a4632};
} // namespace ControlDrawing
