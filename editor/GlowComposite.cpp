#include "GlowComposite.h"

#include <cstring>

void composeGlowOverBackdrop (juce::Image& out, const juce::Image& backdrop, const juce::Image& glow,
                              const juce::RectangleList<int>& pixels)
{
    if (!out.isValid() || out.getFormat() != juce::Image::RGB || backdrop.getFormat() != juce::Image::RGB ||
        glow.getFormat() != juce::Image::ARGB || backdrop.getBounds() != out.getBounds() ||
        glow.getBounds() != out.getBounds())
    {
        jassertfalse;
        return;
    }

    const juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData under (backdrop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (glow, juce::Image::BitmapData::readOnly);

    for (const auto& r : pixels)
    {
        const auto area = r.getIntersection (out.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* dest = reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (0, y));
            const auto* face = reinterpret_cast<const juce::PixelRGB*> (under.getPixelPointer (0, y));
            const auto* light = reinterpret_cast<const juce::uint32*> (over.getPixelPointer (0, y));

            for (int x = area.getX(); x < area.getRight();)
            {
                // Clear glow leaves the picture as it is: copied a run at a time.
                auto end = x;
                while (end < area.getRight() && light[end] == 0)
                    ++end;
                if (end > x)
                {
                    std::memcpy (dest + x, face + x, (size_t) (end - x) * sizeof (juce::PixelRGB));
                    x = end;
                    continue;
                }

                // The blends the screen's pixel goes through: the picture set over it, the glow over that.
                juce::PixelARGB pixel;
                pixel.set (face[x]);
                pixel.blend (reinterpret_cast<const juce::PixelARGB*> (light)[x]);
                dest[x].set (pixel);
                ++x;
            }
        }
    }
}
