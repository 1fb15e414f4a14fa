/*
 * Pits the fast glow routines against slower ways of getting the same picture and asks for
 * identical bytes, not merely close ones. Helpers build software images filled from seeded random
 * generators, so a failing case comes back on the next run. The first tests cover applying a mask
 * of factors to pixels and building that mask from a silhouette. Later ones cover drawing the glow
 * whole, within an area, or as changes to the previous frame, and finally the rectangles that
 * drawing may leave out. In a factor image 0 cuts a pixel, 255 keeps it and values between dim it.
 */
#include "BinaryData.h"
#include "GlowChange.h"
#include "GlowFeatherMask.h"
#include "GlowReferencePasses.h"

#include <gtest/gtest.h>

namespace
{
// The pixels start at zero, which callers rely on: several set just a few pixels and leave the
// rest clear. The software type keeps the pixels in plain memory, so the byte-level access below
// works on them directly.
juce::Image softwareImage (juce::Image::PixelFormat format, int w, int h)
{
    return juce::Image (format, w, h, true, juce::SoftwareImageType());
}

// Compares pixel bytes only: the padding at the end of each line is not part of the picture.
::testing::AssertionResult sameBytes (const juce::Image& a, const juce::Image& b)
{
    // This has to come first, because the loops take their size and pixel stride from the first
    // image and use them to read the second.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return ::testing::AssertionFailure() << "size or format differs";

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < da.height; ++y)
    {
        for (int x = 0; x < da.width; ++x)
        {
            // The stride is the number of bytes per pixel, so the same test serves four-byte ARGB
            // and one-byte single-channel images.
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) !=
                0)
            {
                auto failure = ::testing::AssertionFailure()
                               << "first difference at " << x << ", " << y << ":";
                // Prints the pixel's bytes in memory order as first/second, so a rounding
                // difference of one shows at once.
                for (int i = 0; i < da.pixelStride; ++i)
                    failure << " " << (int) da.getPixelPointer (x, y)[i] << "/"
                            << (int) db.getPixelPointer (x, y)[i];
                return failure;
            }
        }
    }

    return ::testing::AssertionSuccess();
}

// Raw bytes straight into the pixel data: premultiplied where valid is asked for, anything otherwise.
void fillArgb (juce::Image& image, juce::Random& random, bool validPremultiplied)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            // The bound of nextInt is exclusive, so a + 1 lets a channel reach the alpha but not
            // exceed it; alpha 0 gives nextInt (1), which is 0. Without the restriction a channel
            // may be larger than its alpha.
            const auto channel = [&]
            { return (juce::uint8) random.nextInt (validPremultiplied ? a + 1 : 256); };
            // The draws go into named values because C++ does not fix the order in which function
            // arguments are evaluated. Calling channel() inside setARGB could give different
            // pictures from the same seed on different compilers.
            const auto r = channel();
            const auto g = channel();
            const auto b = channel();
            // setARGB stores the four values as they are, without premultiplying, so invalid
            // combinations survive.
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (a, r, g, b);
        }
    }
}

// Factors with plenty of the two special values.
juce::Image randomFactors (int w, int h, juce::Random& random)
{
    auto factors = softwareImage (juce::Image::SingleChannel, w, h);
    const juce::Image::BitmapData data (factors, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // Picks 0 and 1 cut the pixel, 2 and 3 keep it, and the other six take a random value,
            // which may itself be 0 or 255.
            const auto pick = random.nextInt (10);
            *data.getPixelPointer (x, y) = (juce::uint8) (pick < 2   ? 0
                                                          : pick < 4 ? 255
                                                                     : random.nextInt (256));
        }
    }

    return factors;
}

// Factors in runs, as a feather mask has them: long stretches wholly cut or wholly kept, with feathered
// pixels between, so runs start and end on every column, across the ambient glow's edges too.
juce::Image runFactors (int w, int h, juce::Random& random)
{
    auto factors = softwareImage (juce::Image::SingleChannel, w, h);
    const juce::Image::BitmapData data (factors, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;)
        {
            const auto pick = random.nextInt (5);
            // Two picks in five cut and two keep. The fifth gives 1 to 254, so a feathered run
            // can't turn out as either special value.
            const auto value = (juce::uint8) (pick < 2 ? 0 : pick < 4 ? 255 : 1 + random.nextInt (254));
            // Feathered runs last 1 to 3 pixels, the others 1 to 40.
            const auto length = pick == 4 ? 1 + random.nextInt (3) : 1 + random.nextInt (40);
            // This loop advances x itself, which is why the loop around it has no step. The x < w
            // check clips the last run at the row's end, and the next row starts a new one.
            for (int i = 0; i < length && x < w; ++i, ++x)
                *data.getPixelPointer (x, y) = value;
        }

    return factors;
}

// Both passes change the image they are given, so each gets its own copy and the caller's pixels
// stay as they were.
void expectMaskPassesAgree (const juce::Image& pixels, const juce::Image& factors)
{
    auto fast = pixels.createCopy();
    auto slow = pixels.createCopy();
    applyGlowFeatherMask (fast, factors);
    glowreference::applyFeatherMaskPerPixel (slow, factors);
    EXPECT_TRUE (sameBytes (fast, slow));
}
}

TEST (GlowMaskPass, MatchesThePerPixelRoundTripOnRandomBuffers)
{
    juce::Random random (0x5eed);

    // The odd widths leave a remainder for any loop that takes pixels in blocks, and 1 by 1 is the
    // smallest picture there is.
    for (auto size : {juce::Point<int> (1, 1), juce::Point<int> (7, 3), juce::Point<int> (33, 17),
                      juce::Point<int> (400, 400)})
    {
        // Arbitrary bytes include colours above their alpha, so the two passes must also agree on
        // input that is not valid premultiplied colour.
        for (auto valid : {true, false})
        {
            SCOPED_TRACE (size.toString() + (valid ? " premultiplied" : " arbitrary bytes"));
            auto pixels = softwareImage (juce::Image::ARGB, size.x, size.y);
            fillArgb (pixels, random, valid);
            expectMaskPassesAgree (pixels, randomFactors (size.x, size.y, random));
        }
    }
}

TEST (GlowMaskPass, MatchesThePerPixelRoundTripForEveryAlphaAndFactor)
{
    // Rows are the pixel's alpha, columns the factor; the colour runs through the extremes.
    auto factors = softwareImage (juce::Image::SingleChannel, 256, 256);
    {
        // The braces end the write access before the image is read by the passes.
        const juce::Image::BitmapData data (factors, juce::Image::BitmapData::writeOnly);
        // With the factor equal to x and the alpha equal to y, 256 by 256 pixels hold each pair of
        // the two exactly once.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                *data.getPixelPointer (x, y) = (juce::uint8) x;
    }

    // At alpha 128 and factor 10, pattern 0 gives 128, 64, 0, pattern 1 gives 42, 1, 112 and
    // pattern 2 gives 255, 10, 245. Pattern 0 stays within the alpha, pattern 1 leaves it only on
    // row 0, where green is 1, and pattern 2 mostly ignores it.
    for (int pattern = 0; pattern < 3; ++pattern)
    {
        SCOPED_TRACE (pattern);
        auto pixels = softwareImage (juce::Image::ARGB, 256, 256);
        {
            const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < 256; ++y)
            {
                for (int x = 0; x < 256; ++x)
                {
                    const auto a = (juce::uint8) y;
                    const auto r = (juce::uint8) (pattern == 0 ? a : pattern == 1 ? a / 3 : 255);
                    const auto g = (juce::uint8) (pattern == 0 ? a / 2 : pattern == 1 ? 1 : x);
                    const auto b = (juce::uint8) (pattern == 0 ? 0 : pattern == 1 ? (a * 7) / 8 : 255 - x);
                    reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (a, r, g, b);
                }
            }
        }

        expectMaskPassesAgree (pixels, factors);
    }
}

namespace
{
// Makes a silhouette of four overlapping ellipses with alphas from 1 to 255. They may start up to
// 5 pixels outside the left or top edge and run past the others, so the shape is often cut off by
// the image border.
juce::Image randomBlobMask (int w, int h, juce::Random& random)
{
    auto mask = softwareImage (juce::Image::ARGB, w, h);
    juce::Graphics g (mask);

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colours::grey.withAlpha ((juce::uint8) (1 + random.nextInt (255))));
        g.fillEllipse (random.nextFloat() * (float) w - 5.0f, random.nextFloat() * (float) h - 5.0f,
                       5.0f + random.nextFloat() * (float) w * 0.5f,
                       5.0f + random.nextFloat() * (float) h * 0.5f);
    }

    // Scattered single pixels of the faintest coverage.
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
    // These replace what an ellipse left there, so they can also thin out a covered spot.
    // Positions may repeat, so there are at most ten. Black is enough, as the colour plays no part
    // in the mask.
    for (int i = 0; i < 10; ++i)
        reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (random.nextInt (w), random.nextInt (h)))
            ->setARGB (1, 0, 0, 0);

    return mask;
}
}

TEST (GlowFeatherMaskBuild, MatchesTheSquareSearch)
{
    struct Case
    {
        // ox and oy say where the mask's top left corner lies in the buffer, and may be negative.
        int maskW, maskH, bufferW, bufferH, ox, oy, radius;
    };

    // Besides plain placements, the mask overhangs the left and top, the right and bottom, or both
    // sides at once. In the case at 45, 45 it lies beyond a 10 by 10 buffer and out of reach of
    // its radius of 8. Radii of 0 and -2 must also give what the search gives.
    const Case cases[] = {
        {40, 30, 80, 70, 20, 20, 8},  {40, 30, 80, 70, 20, 20, 1}, {40, 30, 80, 70, 20, 20, 3},
        {40, 30, 50, 40, -12, -9, 8}, {40, 30, 50, 40, 30, 25, 5}, {60, 20, 30, 30, -5, 4, 8},
        {25, 25, 60, 60, 17, 40, 12}, {1, 1, 20, 20, 9, 9, 8},     {30, 30, 40, 40, 5, 5, 0},
        {30, 30, 40, 40, 5, 5, -2},   {30, 30, 10, 10, 45, 45, 8}, {20, 30, 1, 1, 0, 0, 8},
    };

    juce::Random random (0xfea7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("mask %dx%d, buffer %dx%d at %d,%d, radius %d", c.maskW,
                                               c.maskH, c.bufferW, c.bufferH, c.ox, c.oy, c.radius)
                          .toStdString());
        for (int trial = 0; trial < 2; ++trial)
        {
            const auto mask = randomBlobMask (c.maskW, c.maskH, random);
            EXPECT_TRUE (sameBytes (
                buildGlowFeatherMask (mask, c.bufferW, c.bufferH, c.ox, c.oy, c.radius),
                glowreference::buildFeatherMaskBySearch (mask, c.bufferW, c.bufferH, c.ox, c.oy, c.radius)));
        }
    }
}

TEST (GlowFeatherMaskBuild, MatchesTheSquareSearchForThePanelMask)
{
    const auto mask = juce::ImageCache::getFromMemory (BinaryData::TORVALE_glow_mask_png,
                                                       BinaryData::TORVALE_glow_mask_pngSize);
    // Stops here if the embedded picture did not decode, since the checks below would then say
    // nothing about the feathering.
    ASSERT_TRUE (mask.isValid());

    const auto fast = buildGlowFeatherMask (mask, 400, 400, 37, 37, 8);
    EXPECT_TRUE (sameBytes (fast, glowreference::buildFeatherMaskBySearch (mask, 400, 400, 37, 37, 8)));

    // The panel is clear, its surroundings ramp up within 8 px, the window's corners keep all light.
    EXPECT_EQ (fast.getPixelAt (200, 200).getAlpha(), 0);
    // The mask starts at row 37, so row 36 is one pixel away: 255 * 1 / 8 is 31.875, stored as 31.
    // Row 29 is 8 pixels away, the full radius, and keeps everything.
    EXPECT_EQ (fast.getPixelAt (200, 36).getAlpha(), 31);
    EXPECT_EQ (fast.getPixelAt (200, 29).getAlpha(), 255);
    EXPECT_EQ (fast.getPixelAt (5, 5).getAlpha(), 255);
}

TEST (GlowFeatherMaskBuild, NonArgbMasks)
{
    // Only the alpha counts: a single-channel mask by its values, an RGB one covers everything.
    auto single = softwareImage (juce::Image::SingleChannel, 10, 10);
    // An alpha of 1 is the faintest coverage there is, and it must count as covered just like 255.
    single.setPixelAt (4, 4, juce::Colours::white.withAlpha ((juce::uint8) 1));
    auto rgb = softwareImage (juce::Image::RGB, 10, 10);

    for (const auto& mask : {single, rgb})
        EXPECT_TRUE (sameBytes (buildGlowFeatherMask (mask, 30, 30, 10, 10, 4),
                                glowreference::buildFeatherMaskBySearch (mask, 30, 30, 10, 10, 4)));

    // The covered pixel 4, 4 lands at 14, 14 in the buffer, so 15, 14 is one pixel away: 255 * 1 /
    // 4 is 63.75, stored as 63.
    EXPECT_EQ (buildGlowFeatherMask (single, 30, 30, 10, 10, 4).getPixelAt (15, 14).getAlpha(), 63);
    // The RGB mask spans 10 to 19 in both directions, so this is its last covered pixel. It is
    // black throughout, yet still cuts, because a format without alpha counts as opaque.
    EXPECT_EQ (buildGlowFeatherMask (rgb, 30, 30, 10, 10, 4).getPixelAt (19, 19).getAlpha(), 0);
}

TEST (GlowRendererTest, MatchesTheGraphicsFillsByteForByte)
{
    struct Case
    {
        int w, h;
        float pulse, ambient, centreX, centreY, ambientRadius;
    };

    // The values include a pulse or ambient of zero, strengths above 1, strengths too faint for
    // one 8-bit step, and centres in or near a corner.
    const Case cases[] = {
        {400, 400, 0.38f, 0.15f, 0.5f, 0.5f, 0.25f},   {400, 400, 0.75f, 0.2f, 0.0f, 1.0f, 0.25f},
        {400, 400, 0.0f, 0.2f, 0.3f, 0.7f, 0.25f},     {400, 400, 0.5f, 0.0f, 0.3f, 0.7f, 0.25f},
        {401, 257, 0.6f, 0.9f, 0.123f, 0.877f, 0.25f}, {37, 91, 1.0f, 1.0f, 0.5f, 0.5f, 0.01f},
        {64, 64, 3.0f, 5.0f, 0.9f, 0.1f, 2.0f},        {1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f},
        {300, 120, 0.2f, 0.6f, 0.999f, 0.001f, 0.6f},  {250, 250, 0.0005f, 0.0005f, 0.5f, 0.5f, 0.25f},
    };

    GlowConfig config;
    config.innerTint = juce::Colour (0xfff5e0c0);
    config.outerTint = juce::Colour (0xffe0f0ff);
    GlowRenderer renderer;
    juce::Random random (0x91ad);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("%dx%d pulse %g ambient %g at %g, %g", c.w, c.h, c.pulse,
                                               c.ambient, c.centreX, c.centreY)
                          .toStdString());
        // The radius changes in the same config object between renders, so the renderer must
        // notice a new value and not just a new size.
        config.ambientRadius = c.ambientRadius;

        auto expected = softwareImage (juce::Image::ARGB, c.w, c.h);
        renderGlowImage (expected, config, c.pulse, c.ambient, c.centreX, c.centreY);

        // Whatever the buffer held before is replaced; the same renderer serves changing geometry.
        auto actual = softwareImage (juce::Image::ARGB, c.w, c.h);
        // Random bytes make a pixel that the renderer fails to write show up as a difference.
        fillArgb (actual, random, false);
        // The empty image at the end means that there are no factors.
        renderer.render (actual, config, c.pulse, c.ambient, c.centreX, c.centreY, {});
        EXPECT_TRUE (sameBytes (actual, expected));

        // With factors, the pixels they clear are left transparent and the rest are untouched.
        const auto factors = randomFactors (c.w, c.h, random);
        // Without the further flag only a factor of 0 has an effect: a pixel with factor 128 keeps
        // its full strength. The expected picture below is therefore changed just where the factor
        // is 0.
        renderer.render (actual, config, c.pulse, c.ambient, c.centreX, c.centreY, factors);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (factors.getPixelAt (x, y).getAlpha() == 0)
                    expected.setPixelAt (x, y, juce::Colours::transparentBlack);
        EXPECT_TRUE (sameBytes (actual, expected));

        // Applying run-structured factors in the same pass, over the whole buffer and over an area only,
        // gives what feathering the finished picture afterwards gives.
        const auto runs = runFactors (c.w, c.h, random);
        auto feathered = softwareImage (juce::Image::ARGB, c.w, c.h);
        renderGlowImage (feathered, config, c.pulse, c.ambient, c.centreX, c.centreY);
        glowreference::applyFeatherMaskPerPixel (feathered, runs);
        fillArgb (actual, random, false);
        // The flag makes the renderer scale by the factors while drawing, so the result has to
        // round exactly as the separate pass does.
        renderer.render (actual, config, c.pulse, c.ambient, c.centreX, c.centreY, runs, true);
        EXPECT_TRUE (sameBytes (actual, feathered));

        // The added 1 keeps the part from being empty: a 1 by 1 buffer gives 0, 0, 1, 1, and 400
        // by 400 gives 80, 133, 201, 201.
        const juce::Rectangle<int> part (c.w / 5, c.h / 3, c.w / 2 + 1, c.h / 2 + 1);
        const juce::RectangleList<int> area (part);
        fillArgb (actual, random, false);
        // Taken after the random fill, so that writes outside the part can be detected.
        const auto before = actual.createCopy();
        renderer.render (actual, config, c.pulse, c.ambient, c.centreX, c.centreY, runs, true, &area);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const auto& wanted = part.contains (x, y) ? feathered : before;
                ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), wanted.getPixelAt (x, y).getARGB())
                    << x << ", " << y;
            }
    }
}

// Frame after frame, a render that writes only the pixels that differ leaves the buffer as a whole render
// would, outside the area untouched, and reports the same bands as comparing the two frames afterwards.
TEST (GlowRendererTest, RenderingOnlyTheChangesGivesTheFrameAndWhereItDiffers)
{
    struct Look
    {
        float pulse, ambient, centreX, centreY;
    };
    // A first frame, the same again, a small step, the ambient glow moved, parts switched off and on.
    const Look looks[] = {
        {0.4f, 0.2f, 0.3f, 0.7f},   {0.4f, 0.2f, 0.3f, 0.7f}, {0.405f, 0.2f, 0.3f, 0.7f},
        {0.405f, 0.2f, 0.6f, 0.1f}, {0.0f, 0.2f, 0.6f, 0.1f}, {0.0f, 0.0f, 0.6f, 0.1f},
        {0.75f, 0.9f, 0.5f, 0.5f},  {0.7f, 0.9f, 0.5f, 0.5f}, {0.7f, 0.0f, 0.5f, 0.5f},
    };

    GlowConfig config;
    config.innerTint = juce::Colour (0xfff5e0c0);
    config.outerTint = juce::Colour (0xffe0f0ff);
    juce::Random random (0x5eed);
    const auto w = 203, h = 151;
    const auto factors = runFactors (w, h, random);
    juce::RectangleList<int> area;
    // addWithoutMerging does not look for overlaps, so the rectangles must be disjoint as given:
    // the first ends at row 21, where the second starts, and the third lies further right. The
    // third reaches x = 210 in a buffer 203 wide, so the area is not clipped to the image
    // beforehand.
    for (const auto& r : {juce::Rectangle<int> (0, 0, w, 21), juce::Rectangle<int> (3, 21, 40, 100),
                          juce::Rectangle<int> (150, 37, 60, 114)})
        area.addWithoutMerging (r);

    for (const auto band : {16, 5, 1})
    {
        SCOPED_TRACE ("bands of " + std::to_string (band));
        // Separate renderers keep the two ways independent, and new ones for each band size start
        // without anything kept from the last.
        GlowRenderer changing, whole;
        auto buffer = softwareImage (juce::Image::ARGB, w, h);
        // The first frame is compared with random content, so nearly all of the area changes;
        // later looks build on the frame before.
        fillArgb (buffer, random, false);
        for (const auto& look : looks)
        {
            SCOPED_TRACE (juce::String::formatted ("pulse %g ambient %g at %g, %g", look.pulse, look.ambient,
                                                   look.centreX, look.centreY)
                              .toStdString());
            // The copy must be made before renderChanges, which writes into the buffer. The
            // expected frame starts from it too, so both agree outside the area unless one of them
            // strays there.
            const auto before = buffer.createCopy();
            auto expected = before.createCopy();
            whole.render (expected, config, look.pulse, look.ambient, look.centreX, look.centreY, factors,
                          true, &area);

            juce::RectangleList<int> changed;
            changing.renderChanges (buffer, config, look.pulse, look.ambient, look.centreX, look.centreY,
                                    factors, area, band, changed);
            EXPECT_TRUE (sameBytes (buffer, expected));

            // For the repeated second look, before and expected hold the same pixels, so this
            // finds nothing and renderChanges must report nothing.
            const auto found = findChangedPixels (before, expected, area, band);
            // An assertion, because the loop below reads both lists by the same index. The order
            // of the rectangles has to match as well.
            ASSERT_EQ (changed.getNumRectangles(), found.getNumRectangles());
            for (int i = 0; i < found.getNumRectangles(); ++i)
                EXPECT_EQ (changed.getRectangle (i), found.getRectangle (i)) << i;
        }
    }
}

TEST (GlowFeatherMaskBuild, CutRectanglesLieWhollyInTheClearedPart)
{
    juce::Random random (0xc07);
    const auto panel = juce::ImageCache::getFromMemory (BinaryData::TORVALE_glow_mask_png,
                                                        BinaryData::TORVALE_glow_mask_pngSize);

    // The real panel comes first, as the last check uses front(). The random masks of 60 by 50 sit
    // in 80 by 70, leaving a border of 10 pixels all round.
    std::vector<juce::Image> factorImages{buildGlowFeatherMask (panel, 400, 400, 37, 37, 8)};
    for (int i = 0; i < 4; ++i)
        factorImages.push_back (buildGlowFeatherMask (randomBlobMask (60, 50, random), 80, 70, 10, 10, 4));

    for (const auto& factors : factorImages)
    {
        // The second argument is the largest number of rectangles wanted.
        const auto cut = getGlowFeatherMaskCutRectangles (factors, 4);
        EXPECT_LE (cut.getNumRectangles(), 4);

        juce::int64 area = 0;
        for (const auto& r : cut)
        {
            area += (juce::int64) r.getWidth() * r.getHeight();
            // One pixel with a factor above 0 would be a visible piece of glow missing, so the
            // rectangles are checked pixel by pixel.
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    ASSERT_EQ (factors.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

            for (const auto& other : cut)
            {
                // Comparing addresses skips the rectangle itself while still catching two equal
                // ones in the list. Overlaps would also count twice in the area.
                if (&other != &r)
                {
                    EXPECT_FALSE (r.intersects (other));
                }
            }
        }

        // Guards against an empty list, which would pass the checks above without testing
        // anything.
        EXPECT_GT (area, 0);
    }

    // For the panel, most of the silhouette is left out of the drawing.
    juce::int64 panelArea = 0;
    for (const auto& r : getGlowFeatherMaskCutRectangles (factorImages.front(), 4))
        panelArea += (juce::int64) r.getWidth() * r.getHeight();
    // The buffer has 160000 pixels, so more than 37.5 percent of it must be covered by at most
    // four rectangles.
    EXPECT_GT (panelArea, 60000);
}
