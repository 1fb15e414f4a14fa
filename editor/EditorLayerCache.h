#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// A layer of the window that looks the same from frame to frame, kept as an opaque image of the window's
// physical pixel size and copied onto each frame.
//
// The window repaints completely 30 times a second, but its face changes never and its controls only
// when a value moves. The layer is painted with the same calls it would get on screen, into an image
// with the screen's scale, so the copy matches the direct drawing pixel for pixel. It is painted again
// when the component's size, the display scale or the key (what the layer shows) changes.
class EditorLayerCache
{
public:
    using Key = std::array<float, 3>;

    // pieces, when given, tile bounds (in the same coordinates): only those the clip touches are copied,
    // each on its own, which costs the renderer less than the whole picture under a clip of many parts.
    // Pieces whose flag in skip (by index) is set are left for someone else to draw.
    template <typename PaintLayer>
    void draw (juce::Graphics& g, juce::Rectangle<int> bounds, const Key& key, PaintLayer&& paintLayer,
               const juce::RectangleList<int>* pieces = nullptr, const std::vector<char>* skip = nullptr)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (bounds.isEmpty() || scale <= 0.0f)
            return;

        if (!fits (bounds, scale, key))
        {
            juce::Graphics layer (prepare (bounds, scale, key));
            layer.addTransform (juce::AffineTransform::scale (scale));
            layer.setFont (g.getCurrentFont());
            paintLayer (layer);
        }

        if (pieces == nullptr)
        {
            copyOnto (g, bounds, scale);
            return;
        }

        copyPieces (g, bounds, *pieces, skip, false);
    }

    // Copies the pieces whose flag in flags is set (by index), as draw would have; the layer must be
    // valid for this paint, as draw leaves it.
    void copyFlaggedPieces (juce::Graphics& g, juce::Rectangle<int> bounds,
                            const juce::RectangleList<int>& pieces, const std::vector<char>& flags) const
    {
        copyPieces (g, bounds, pieces, &flags, true);
    }

    void invalidate() noexcept { image = {}; }
    bool isValid() const noexcept { return image.isValid(); }
    // The picture as last painted, and a count that changes each time it is painted.
    const juce::Image& getImage() const noexcept { return image; }
    juce::uint32 getVersion() const noexcept { return version; }

private:
    bool fits (juce::Rectangle<int> bounds, float scale, const Key& key) const noexcept;
    juce::Image& prepare (juce::Rectangle<int> bounds, float scale, const Key& key);
    void copyOnto (juce::Graphics&, juce::Rectangle<int> bounds, float scale) const;
    void copyPieceOnto (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<int> piece,
                        float scale) const;
    void copyPieces (juce::Graphics&, juce::Rectangle<int> bounds, const juce::RectangleList<int>& pieces,
                     const std::vector<char>* flags, bool flagged) const;

    // What the cached image was painted for: the display scale, then the key.
    using State = std::array<float, 4>;
    static State makeState (float scale, const Key& key) noexcept { return {scale, key[0], key[1], key[2]}; }

    juce::Image image;
    juce::Rectangle<int> cachedBounds;
    State cachedState{};
    juce::uint32 version = 0;
};
