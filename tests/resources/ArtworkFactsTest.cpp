/*
 * Runs the artwork checks on the decoded resources and then tests the checks themselves. The first
 * group expects each real picture to match the window's geometry and compares the two background
 * variants with each other. The second group is a table of altered copies: each entry names a
 * picture, a check, a way to change the picture and whether the check should still pass. Moved or
 * rotated shapes must be rejected and recoloured ones accepted, so the tolerances are held from
 * both sides.
 */
#include "ArtworkFacts.h"
#include "ImageProbes.h"
#include "ResourceTable.h"

#include <functional>

using namespace testresources;
using namespace artworkfacts;

namespace
{
using Fact = testing::AssertionResult (*) (const juce::Image&);

// GoogleTest builds a new fixture for each test, so the picture is decoded from the parameter
// before the body starts.
class BackgroundVariant : public testing::TestWithParam<Resource>
{
protected:
    const juce::Image background = decode (GetParam());
};

// The window may draw either variant, so both must line up with its geometry.
TEST_P (BackgroundVariant, LinesUpWithTheWindowGeometry)
{
    // Asserted, not just expected: the checks below read pixels and need a decoded image, while
    // their own failures are independent and all reported.
    ASSERT_TRUE (background.isValid());
    EXPECT_TRUE (backgroundIsOpaqueBrownAtTheEdges (background));
    EXPECT_TRUE (knobWellsSitUnderThePointerPivots (background));
    EXPECT_TRUE (thresholdGrooveRunsUnderTheBead (background));
    EXPECT_TRUE (meterGrooveHoldsTheDots (background));
    EXPECT_TRUE (logoFillsTheLinkArea (background));
}

// The last argument turns the resource's identifier into the test name, which GoogleTest requires
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Artwork, BackgroundVariant,
                          testing::Values (backgroundVariant3(), backgroundVariant4()),
                          [] (const auto& test) { return std::string (test.param.identifier); });

TEST (Artwork, BackgroundVariantsDifferOnlyInShading)
{
    const auto a = decode (backgroundVariant3());
    const auto b = decode (backgroundVariant4());
    // The loop reads both pictures with the first one's coordinates, so unequal sizes must end the
    // test here.
    ASSERT_EQ (a.getBounds(), b.getBounds());

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            // Keeps the largest difference in any single colour channel over the whole picture.
            // Differences of 3, 7 and 5 in one pixel count as 7, not as their sum.
            largest =
                std::max ({largest, std::abs (ca.getRed() - cb.getRed()),
                           std::abs (ca.getGreen() - cb.getGreen()), std::abs (ca.getBlue() - cb.getBlue())});
        }
    // Both limits matter: 0 would mean one picture was supplied twice, and more than 24 that
    // something other than shading changed.
    EXPECT_GT (largest, 0) << "the two variants are the same picture";
    EXPECT_LE (largest, 24) << "the variants should differ by slight shading only";
}

TEST (Artwork, GlowMaskIsThePanelSilhouette)
{
    EXPECT_TRUE (glowMaskIsThePanelSilhouette (decode (glowMask())));
}

TEST (Artwork, BothKnobPointersStartAtTheLowerLeft)
{
    EXPECT_TRUE (pointerIsALineAtTheMinimumAngle (decode (attackPointer())));
    EXPECT_TRUE (pointerIsALineAtTheMinimumAngle (decode (releasePointer())));
}

TEST (Artwork, HandleBeadIsCentredAndTranslucent)
{
    EXPECT_TRUE (handleBeadIsCentredAndTranslucent (decode (thresholdHandle())));
}

// Copies of the real pictures, moved, rotated or recoloured, show that every check notices a
// misplacement of a pixel or two yet lets a change of colour through.
juce::Image shifted (const juce::Image& source, int dx, int dy)
{
    // The new image starts out cleared, so the strip uncovered by the move is transparent and what
    // leaves the frame is lost.
    juce::Image copy (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    juce::Graphics g (copy);
    g.drawImageAt (source, dx, dy);
    return copy;
}

juce::Image rotated (const juce::Image& source, float degrees)
{
    juce::Image copy (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    juce::Graphics g (copy);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Turns about the picture's centre, the same point the pointer check measures from, so the
    // line's angle changes while its distances stay nearly the same.
    g.drawImageTransformed (source, juce::AffineTransform::rotation (juce::degreesToRadians (degrees),
                                                                     (float) source.getWidth() * 0.5f,
                                                                     (float) source.getHeight() * 0.5f));
    return copy;
}

juce::Image withEachPixel (const juce::Image& source, std::function<juce::Colour (juce::Colour)> change)
{
    // A juce::Image shares its pixels when copied by assignment; createCopy() gives separate ones,
    // so the source stays as decoded.
    auto copy = source.createCopy();
    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < copy.getHeight(); ++y)
        for (int x = 0; x < copy.getWidth(); ++x)
            pixels.setPixelColour (x, y, change (pixels.getPixelColour (x, y)));
    return copy;
}

// One row of the table: `fact` must accept the untouched `resource`, and must return `holds` for
// the copy made by `alter`. The resource is kept by address, so it has to outlive the registered
// tests.
struct AlteredCopy
{
    const char* name;
    const Resource* resource;
    Fact fact;
    std::function<juce::Image (const juce::Image&)> alter;
    bool holds;
};

// GoogleTest finds this by argument lookup and prints the entry's name in place of its raw bytes.
void PrintTo (const AlteredCopy& alteredCopy, std::ostream* os)
{
    *os << alteredCopy.name;
}

// The offsets are captured by value, as the returned function runs long after this call has ended.
auto shiftBy (int dx, int dy)
{
    return [=] (const juce::Image& image) { return shifted (image, dx, dy); };
}

auto rotateBy (float degrees)
{
    return [=] (const juce::Image& image) { return rotated (image, degrees); };
}

// The middle of the meter groove moved down within itself: the groove's ends stay, its sockets move.
juce::Image meterSocketsMoved (const juce::Image& background)
{
    // Lies within the meter slot's 315 to 625 rows, so the groove's ends are never touched.
    const auto insideGroove = juce::Rectangle<int>::leftTopRightBottom (566, 325, 598, 612);
    auto copy = background.createCopy();
    juce::Graphics g (copy);
    g.reduceClipRegion (insideGroove);
    // Reads from the untouched source while drawing into the copy, so no row is read after being
    // overwritten. The clip cuts off the four rows pushed past the bottom, and the top four keep
    // their old content. Four pixels is well beyond the 1.5 a socket may be off.
    g.drawImageAt (background.getClippedImage (insideGroove), insideGroove.getX(), insideGroove.getY() + 4);
    return copy;
}

// A restyle keeps the shapes: darker overall, or the same shapes in another colour.
juce::Image darkened (const juce::Image& image)
{
    // Scales the three colour channels by the same factor, 1 / 1.15, so shapes and panel darken
    // together, and the limit derived from the panel goes down with them.
    return withEachPixel (image, [] (juce::Colour c) { return c.darker (0.15f); });
}

juce::Image amber (const juce::Image& image)
{
    return withEachPixel (image,
                          [] (juce::Colour c)
                          {
                              // Brightness and alpha are carried over from the old pixel, so only
                              // the tint changes and checks based on alpha see the same shape.
                              return juce::Colour (240, 160, 60)
                                  .withMultipliedBrightness (c.getBrightness())
                                  .withAlpha (c.getAlpha());
                          });
}

juce::Image moreOpaque (const juce::Image& image)
{
    // The bead's alpha of about 204 becomes 255, far above the accepted 216. The cap at 255 keeps
    // the cast to eight bits from wrapping round.
    return withEachPixel (
        image, [] (juce::Colour c)
        { return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * 1.25f))); });
}

class ArtworkCheck : public testing::TestWithParam<AlteredCopy>
{
};

TEST_P (ArtworkCheck, NoticesMisplacementButNotRecolouring)
{
    const auto& param = GetParam();
    const auto original = decode (*param.resource);
    // Without this, a check that rejects everything would satisfy all the entries that expect a
    // rejection.
    ASSERT_TRUE (param.fact (original)) << "the unaltered picture must pass";
    const auto altered = param.fact (param.alter (original));
    // The message is that of the altered picture's check, and tells which measurement failed when
    // a recoloured copy is wrongly rejected.
    EXPECT_EQ ((bool) altered, param.holds) << altered.message();
}

INSTANTIATE_TEST_SUITE_P (
    Artwork, ArtworkCheck,
    testing::Values (
        AlteredCopy{"WellsShiftedRight", &backgroundVariant3(), knobWellsSitUnderThePointerPivots,
                    shiftBy (4, 0), false},
        AlteredCopy{"WellsShiftedUp", &backgroundVariant3(), knobWellsSitUnderThePointerPivots,
                    shiftBy (0, -4), false},
        AlteredCopy{"WellsDarkened", &backgroundVariant3(), knobWellsSitUnderThePointerPivots, darkened,
                    true},
        AlteredCopy{"ThresholdSlotShiftedLeft", &backgroundVariant3(), thresholdGrooveRunsUnderTheBead,
                    shiftBy (-4, 0), false},
        AlteredCopy{"ThresholdSlotShiftedDown", &backgroundVariant3(), thresholdGrooveRunsUnderTheBead,
                    shiftBy (0, 4), false},
        AlteredCopy{"ThresholdSlotDarkened", &backgroundVariant3(), thresholdGrooveRunsUnderTheBead, darkened,
                    true},
        AlteredCopy{"MeterSlotShiftedRight", &backgroundVariant3(), meterGrooveHoldsTheDots, shiftBy (4, 0),
                    false},
        AlteredCopy{"MeterSlotShiftedDown", &backgroundVariant3(), meterGrooveHoldsTheDots, shiftBy (0, 3),
                    false},
        AlteredCopy{"MeterSocketsMoved", &backgroundVariant3(), meterGrooveHoldsTheDots, meterSocketsMoved,
                    false},
        AlteredCopy{"MeterSlotDarkened", &backgroundVariant3(), meterGrooveHoldsTheDots, darkened, true},
        AlteredCopy{"LogoShiftedUp", &backgroundVariant3(), logoFillsTheLinkArea, shiftBy (0, -4), false},
        AlteredCopy{"LogoShiftedLeft", &backgroundVariant3(), logoFillsTheLinkArea, shiftBy (-4, 0), false},
        AlteredCopy{"LogoDarkened", &backgroundVariant3(), logoFillsTheLinkArea, darkened, true},
        AlteredCopy{"MaskShiftedDown", &glowMask(), glowMaskIsThePanelSilhouette, shiftBy (0, 2), false},
        AlteredCopy{"MaskRecoloured", &glowMask(), glowMaskIsThePanelSilhouette, amber, true},
        AlteredCopy{"PointerRotated", &attackPointer(), pointerIsALineAtTheMinimumAngle, rotateBy (3.0f),
                    false},
        AlteredCopy{"PointerMovedOutwards", &attackPointer(), pointerIsALineAtTheMinimumAngle,
                    shiftBy (-2, 2), false},
        AlteredCopy{"PointerMovedSideways", &attackPointer(), pointerIsALineAtTheMinimumAngle, shiftBy (2, 2),
                    false},
        AlteredCopy{"PointerRecoloured", &attackPointer(), pointerIsALineAtTheMinimumAngle, amber, true},
        AlteredCopy{"BeadShiftedRight", &thresholdHandle(), handleBeadIsCentredAndTranslucent, shiftBy (2, 0),
                    false},
        AlteredCopy{"BeadShiftedUp", &thresholdHandle(), handleBeadIsCentredAndTranslucent, shiftBy (0, -3),
                    false},
        AlteredCopy{"BeadMadeOpaque", &thresholdHandle(), handleBeadIsCentredAndTranslucent, moreOpaque,
                    false},
        AlteredCopy{"BeadRecoloured", &thresholdHandle(), handleBeadIsCentredAndTranslucent, amber, true}),
    [] (const auto& test) { return std::string (test.param.name); });
} // namespace
