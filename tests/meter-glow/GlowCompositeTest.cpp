// The glow composed over the window's picture must leave the bytes that drawing the picture and then the
// glow through Graphics leaves, on every instruction set, and nothing outside the rectangles asked for.
#include "GlowComposite.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::Image image (juce::Image::PixelFormat format, int w, int h)
{
    return juce::Image (format, w, h, true, juce::SoftwareImageType());
}

// Glow pixels of every kind: clear, opaque, channels at their alpha, random ones, and channels above their
// alpha, which the blend keeps to 255.
juce::Image glowPixels (int w, int h)
{
    auto glow = image (juce::Image::ARGB, w, h);
    juce::Random random (20261221);
    const juce::Image::BitmapData data (glow, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto kind = random.nextInt (7);
            const auto a = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
            const auto channel = [&] {
                return (juce::uint8) (kind == 2   ? a
                                      : kind == 6 ? random.nextInt (256)
                                                  : random.nextInt ((int) a + 1));
            };
            const auto r = channel();
            const auto g = channel();
            const auto b = channel();
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (a, r, g, b);
        }
    return glow;
}

juce::Image picturePixels (int w, int h)
{
    auto picture = image (juce::Image::RGB, w, h);
    juce::Random random (7);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y))
                ->setARGB (255, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                           (juce::uint8) (x % 3 == 0 ? 255 : random.nextInt (256)));
    return picture;
}
// What the screen gets: the picture copied, the glow blended over it.
juce::Image drawnOver (const juce::Image& picture, const juce::Image& glow)
{
    auto screen = image (juce::Image::ARGB, picture.getWidth(), picture.getHeight());
    juce::Graphics g (screen);
    g.drawImageAt (picture, 0, 0);
    g.drawImageAt (glow, 0, 0);
    return screen;
}

// One row for each width from 1 up, starting at columns that step by stride, odd and even.
juce::RectangleList<int> rowsOfEveryWidth (int widest, int stride)
{
    juce::RectangleList<int> area;
    for (int width = 1; width <= widest; ++width)
        area.addWithoutMerging ({(width * stride) % 40 + 1, width - 1, width, 1});
    return area;
}

// Composes on every path the processor has, into an image filled with a marker colour, and checks the
// rectangles against what the screen got and everything else against the marker.
void expectComposedOnEveryPath (const juce::Image& screen, const juce::Image& picture,
                                const juce::Image& glow, const juce::RectangleList<int>& area)
{
    const juce::Colour marker (0xff123456);
    for (const auto path : {GlowCompositePath::plain, GlowCompositePath::ssse3, GlowCompositePath::avx2})
    {
        if (!isGlowCompositePathAvailable (path))
            continue;
        SCOPED_TRACE ("path " + std::to_string ((int) path));

        auto out = image (juce::Image::RGB, screen.getWidth(), screen.getHeight());
        out.clear (out.getBounds(), marker);
        composeGlowOverBackdrop (out, picture, glow, area, path);

        int wrong = 0, touchedOutside = 0;
        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x)
            {
                const auto got = out.getPixelAt (x, y);
                if (area.containsPoint ({x, y}))
                    wrong += got != screen.getPixelAt (x, y) ? 1 : 0;
                else
                    touchedOutside += got != marker ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);
        EXPECT_EQ (touchedOutside, 0);
    }
}
} // namespace

TEST (GlowComposite, GivesTheBytesOfThePictureDrawnThenTheGlowOnEveryPath)
{
    constexpr int w = 61, h = 23;
    const auto picture = picturePixels (w, h);
    const auto glow = glowPixels (w, h);

    // Past the widest step, at odd places, the whole width, one clipped.
    auto area = rowsOfEveryWidth (19, 7);
    area.addWithoutMerging ({0, 19, w, 3});
    area.addWithoutMerging ({50, 22, 40, 5});

    expectComposedOnEveryPath (drawnOver (picture, glow), picture, glow, area);
}

// A glow smaller by a whole factor covers a square of the picture's pixels with each of its own: composed
// straight from it, the bytes are those of the glow magnified first, on every path and from odd columns.
TEST (GlowComposite, ComposesAGlowSmallerByAWholeFactorAsItsMagnifiedPicture)
{
    for (const int factor : {2, 3})
    {
        SCOPED_TRACE ("factor " + std::to_string (factor));
        constexpr int logicalWidth = 31, logicalHeight = 9;
        const auto w = logicalWidth * factor, h = logicalHeight * factor;
        const auto picture = picturePixels (w, h);
        const auto glow = glowPixels (logicalWidth, logicalHeight);

        auto magnified = image (juce::Image::ARGB, w, h);
        magnifyGlow (glow, magnified, factor, juce::RectangleList<int> (magnified.getBounds()));

        auto area = rowsOfEveryWidth (21, 5);
        area.addWithoutMerging ({0, 21, w, 6});

        expectComposedOnEveryPath (drawnOver (picture, magnified), picture, glow, area);
    }
}

// Each logical pixel covers its square of physical ones, whatever column and row a rectangle starts on;
// nothing outside the rectangles is written.
TEST (GlowComposite, MagnifiesEveryPixelFromAnyColumn)
{
    for (const int factor : {2, 3})
    {
        SCOPED_TRACE ("factor " + std::to_string (factor));
        constexpr int logicalWidth = 31, logicalHeight = 9;
        const auto glow = glowPixels (logicalWidth, logicalHeight);
        auto magnified = image (juce::Image::ARGB, logicalWidth * factor, logicalHeight * factor);
        magnified.clear (magnified.getBounds(), juce::Colour (0x12345678));
        const auto before = magnified.createCopy();

        auto area = rowsOfEveryWidth (21, 1);
        area.addWithoutMerging ({3, 14, logicalWidth * factor - 3, 4});
        magnifyGlow (glow, magnified, factor, area);

        for (int y = 0; y < magnified.getHeight(); ++y)
            for (int x = 0; x < magnified.getWidth(); ++x)
            {
                const auto wanted = area.containsPoint ({x, y}) ? glow.getPixelAt (x / factor, y / factor)
                                                                : before.getPixelAt (x, y);
                ASSERT_EQ (magnified.getPixelAt (x, y).getARGB(), wanted.getARGB()) << x << ", " << y;
            }
    }
}
