#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>

// The first and one past the last column in [begin, end) where two rows of pixels differ; begin and
// begin if they differ nowhere.
std::pair<int, int> findChangedColumns (const juce::uint32* a, const juce::uint32* b, int begin,
                                        int end) noexcept;

// Where two ARGB pictures of one size differ inside the given non-overlapping rectangles: in bands of
// bandHeight rows (the last one of each rectangle may be shorter), from the first differing column of the
// band to the last. Few rectangles for the screen to repaint, none over rows that did not change, none
// overlapping.
juce::RectangleList<int> findChangedPixels (const juce::Image& before, const juce::Image& after,
                                            const juce::RectangleList<int>& area, int bandHeight);

// Fewer, larger rectangles over the same pixels, for a repaint: each rectangle costs the display path a
// request, an event and a pass over the clip, as much as rectangleCost pixels do, so two are joined
// where their bounding box adds at most that many pixels. Covers every pixel of the given rectangles
// (which may overlap); the result's rectangles never overlap.
juce::RectangleList<int> joinForRepaint (const juce::RectangleList<int>& pieces, int rectangleCost);

// Copies the rectangles (clipped to both) from one ARGB picture into another of the same format.
void copyPixels (juce::Image& into, const juce::Image& from, const juce::RectangleList<int>& area);
