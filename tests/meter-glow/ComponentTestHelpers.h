#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace componenttest
{
// Counts the repaint requests a component makes and, if asked, collects the areas they name. While
// installed it also stands in for the component's own painting, so render with a component that has
// none installed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    RepaintCounter (juce::Component& c, int& counter, juce::RectangleList<int>* areasToCollect)
        : component (c)
        , count (counter)
        , areas (areasToCollect)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++count;
        if (areas != nullptr)
            areas->add (area);
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    int& count;
    juce::RectangleList<int>* areas;
};

// Makes the component visible and counts its repaint requests into counter from now on, collecting
// the repainted areas into areas when given.
inline void countRepaints (juce::Component& component, int& counter,
                           juce::RectangleList<int>* areas = nullptr)
{
    component.setVisible (true);
    component.setCachedComponentImage (new RepaintCounter (component, counter, areas));
    counter = 0;
}

// Pixels that differ between two images of the same size, as one rectangle per pixel.
inline juce::RectangleList<int> changedPixels (const juce::Image& a, const juce::Image& b)
{
    juce::RectangleList<int> changed;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) !=
                0)
                changed.addWithoutMerging ({x, y, 1, 1});
    return changed;
}

// Every changed pixel lies in a repainted area, and every repainted area holds a changed pixel.
inline ::testing::AssertionResult repaintsCoverExactly (const juce::RectangleList<int>& repainted,
                                                        const juce::RectangleList<int>& changed)
{
    for (const auto& p : changed)
        if (!repainted.containsRectangle (p))
            return ::testing::AssertionFailure()
                   << "pixel " << p.getPosition().toString() << " changed unrepainted";
    for (const auto& r : repainted)
        if (!changed.intersectsRectangle (r))
            return ::testing::AssertionFailure()
                   << "area " << r.toString() << " repainted, nothing in it changed";
    return ::testing::AssertionSuccess();
}

// Paints the component as JUCE would, onto a transparent software image of its size.
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// The stored (premultiplied) pixel, as 0xAARRGGBB.
inline juce::uint32 storedPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getInARGBMaskOrder();
}

inline juce::uint32 storedForm (juce::Colour colour)
{
    return colour.getPixelARGB().getInARGBMaskOrder();
}

inline juce::uint8 alphaAt (const juce::Image& image, int x, int y)
{
    return (juce::uint8) (storedPixel (image, x, y) >> 24);
}
}
