#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace componenttest
{
// Counts the repaint requests a component makes. While installed it also stands in for the
// component's own painting, so render with a component that has none installed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (int& counter)
        : count (counter)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

private:
    int& count;
};

// Makes the component visible and counts its repaint requests into counter from now on.
inline void countRepaints (juce::Component& component, int& counter)
{
    component.setVisible (true);
    component.setCachedComponentImage (new RepaintCounter (counter));
    counter = 0;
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
