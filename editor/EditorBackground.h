#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's face: white, then the device picture stretched over the whole window, or a plain
// fill with a red notice when the picture is missing.
//
// Stretching the 826-pixel picture down costs more than everything else the window draws, and the
// window repaints 30 times a second. The face is therefore drawn once, with the same calls, into an
// image of the window's physical pixel size, and that image is copied on every frame until the
// window's size or the display scale changes.
class EditorBackground
{
public:
    // Paints the face into area, without any caching.
    static void paintFace (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area);

    // Paints the face for a component of the given local bounds, from the cache when it still fits.
    void draw (juce::Graphics&, const juce::Image& picture, juce::Rectangle<int> bounds);

    // Forgets the cached face, e.g. after the picture changed.
    void invalidate() noexcept { cache = {}; }

    bool hasCachedFace() const noexcept { return cache.isValid(); }

private:
    juce::Image cache;
    juce::Rectangle<int> cachedBounds;
    float cachedScale = 0.0f;
};
