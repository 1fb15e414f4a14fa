/*
 * Measures decoded artwork against fixed window geometry and returns a GoogleTest result that
 * carries the measured numbers when something is out of place. Window coordinates are scaled to
 * background pixels, and the image probes then find the shapes: by darkness in the background, by
 * alpha in the mask, pointer and handle. The darkness limit is derived from the picture under
 * test, so it follows a change of overall brightness. Each check returns at the first mismatch, so
 * its message names one problem even if there are more. The checks share only constants and can
 * run in any order.
 */
#include "ArtworkFacts.h"

#include "ImageProbes.h"

#include <cmath>
#include <vector>

using namespace imageprobes;

namespace artworkfacts
{
namespace
{
// Window geometry that the pictures must line up with, in window pixels.
constexpr float knobPivotX = 200.0f;
constexpr float attackPivotY = 182.0f;
constexpr float releasePivotY = 262.0f;
// The handle's centre travels along this x, between the two track ends below; the bead check steps
// back half the drawn size from it to find the picture's corner.
constexpr float handleX = 124.0f;
constexpr float trackTop = 169.0f;
constexpr float trackBottom = 294.0f;
constexpr float meterX = 272.0f;
constexpr float meterY = 158.0f;
constexpr float meterWidth = 20.0f;
constexpr int meterDots = 20;
// Dot i has its centre at meterY + 7 i + 2, so the first is at y 160 and the last, i = 19, at y
// 293.
constexpr float meterDotPitch = 7.0f;
constexpr float meterDotDiameter = 4.0f;
// Right and bottom are exclusive, so the area is 40 by 65 window pixels. Its own middle is at y
// 63.5 while the logo's centre is at y 73, which is why containment and centring are checked
// separately.
const juce::Rectangle<int> logoLinkArea = juce::Rectangle<int>::leftTopRightBottom (180, 31, 220, 96);
const juce::Point<float> logoCentre{200.0f, 73.0f};

// The handle picture the window draws at half size, and the bead in it.
constexpr float handleWidth = 87.0f;
constexpr float handleHeight = 79.0f;
// Measured in the full-size picture, before the halving; so is the diameter.
const juce::Point<float> beadCentre{35.0f, 29.0f};
constexpr float beadDiameter = 49.0f;
constexpr int beadAlpha = 204;

// The pointer line in its own picture, drawn at half size and rotated about the picture's centre.
constexpr float pointerAngle = 135.0f;
// Distances from the picture's centre in full-size pixels: the far end at 52 lands 26 window
// pixels from the pivot.
constexpr float pointerNearest = 23.0f;
constexpr float pointerFarthest = 52.0f;
constexpr float pointerWidth = 4.0f;

// Slots in background pixels.
const juce::Rectangle<int> thresholdSlot = juce::Rectangle<int>::leftTopRightBottom (234, 315, 256, 625);
// Right and bottom are exclusive here too: the slot is 24 pixels wide and its last row is 624.
const juce::Rectangle<int> meterSlot = juce::Rectangle<int>::leftTopRightBottom (570, 315, 594, 625);

// Allowed misplacement of a feature in background pixels: one window pixel.
constexpr float placementTolerance = 2.0f;

// The scale is 2.065, so the attack pivot (200, 182) becomes about (413, 375.8).
juce::Point<float> toBackground (juce::Point<float> windowPoint)
{
    return windowPoint * backgroundScale;
}

// Recesses, grooves and the logo are engraved: darker than half the panel's brightness, whatever its
// colour. The panel face dominates the middle of the picture.
float darkLevel (const juce::Image& background)
{
    // About 124 to 702 in background pixels on both axes. The median ignores wells and grooves
    // inside this square as long as they cover less than half of it.
    const auto panelMiddle =
        juce::Rectangle<float>::leftTopRightBottom (60.0f, 60.0f, 340.0f, 340.0f) * backgroundScale;
    return 0.5f * medianLuminance (background, panelMiddle.toNearestInt());
}

juce::String describe (juce::Point<float> p)
{
    return "(" + juce::String (p.x, 2) + ", " + juce::String (p.y, 2) + ")";
}

// Lets a check build its message as a juce::String and return it in one statement; the conversion
// is there because the result is streamed as standard text.
testing::AssertionResult fail (const juce::String& message)
{
    return testing::AssertionFailure() << message.toStdString();
}

// The groove must be where the slot is drawn, its ends within a pixel or two of the slot's.
testing::AssertionResult checkGrooveEnds (const juce::Image& background, float dark,
                                          juce::Rectangle<int> slot, int x, int seedY, const char* name)
{
    const auto column = darkRunInColumn (background, x, seedY, dark);
    if (!column)
        return fail (juce::String (name) + ": no dark groove at x " + juce::String (x));

    // The run's last row is inclusive and getBottom() is one past the end, hence the + 1. For a
    // slot from 315 to 625, a first row of 313 to 317 and a last row of 622 to 626 pass.
    if ((float) std::abs (column->first - slot.getY()) > placementTolerance ||
        (float) std::abs (column->last + 1 - slot.getBottom()) > placementTolerance)
        return fail (juce::String (name) + ": groove runs from y " + juce::String (column->first) + " to " +
                     juce::String (column->last + 1) + ", expected " + juce::String (slot.getY()) + " to " +
                     juce::String (slot.getBottom()));

    return testing::AssertionSuccess();
}

testing::AssertionResult checkGrooveRow (const juce::Image& background, float dark, juce::Rectangle<int> slot,
                                         juce::Point<float> seed, const char* name)
{
    // The seed is cut down to the pixel that contains it, so x 246.35 probes column 246.
    const auto row = darkRunInRow (background, (int) seed.x, (int) seed.y, dark);
    if (!row)
        return fail (juce::String (name) + ": no dark groove under " + describe (seed));

    const auto slotCentre = (float) slot.getCentreX();
    // Centre and width are both needed: a groove that grows equally on both sides keeps its
    // centre, and one that moves keeps its width. The 22-pixel threshold slot accepts widths from
    // 18 to 26, centred within 2 pixels of x 245.
    if (std::abs (row->centre() - slotCentre) > placementTolerance ||
        std::abs (row->length() - slot.getWidth()) > 4)
        return fail (juce::String (name) + ": groove at y " + juce::String ((int) seed.y) + " spans x " +
                     juce::String (row->first) + " to " + juce::String (row->last + 1) + ", expected about " +
                     juce::String (slot.getX()) + " to " + juce::String (slot.getRight()));

    return testing::AssertionSuccess();
}
} // namespace

testing::AssertionResult backgroundIsOpaqueBrownAtTheEdges (const juce::Image& background)
{
    // Opacity is checked over the whole picture, not just its edges; one translucent pixel is
    // enough to fail.
    const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < background.getHeight(); ++y)
        for (int x = 0; x < background.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 255)
                return fail ("alpha " + juce::String (pixels.getPixelColour (x, y).getAlpha()) + " at (" +
                             juce::String (x) + ", " + juce::String (y) + ")");

    // Both values come from the width and serve as y coordinates as well, so the picture has to be
    // square.
    const auto last = background.getWidth() - 1;
    const auto middle = background.getWidth() / 2;
    const juce::Point<int> edgePoints[] = {{0, middle}, {last, middle}, {middle, 0}, {middle, last},
                                           {0, 0},      {last, 0},      {0, last},   {last, last}};
    for (auto point : edgePoints)
    {
        // Each channel has its own range: red 124 to 154, green 100 to 130, blue 77 to 107.
        const auto colour = pixels.getPixelColour (point.x, point.y);
        if (std::abs (colour.getRed() - 139) > 15 || std::abs (colour.getGreen() - 115) > 15 ||
            std::abs (colour.getBlue() - 92) > 15)
            return fail ("edge colour " + colour.toDisplayString (false) + " at " + point.toString());
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult knobWellsSitUnderThePointerPivots (const juce::Image& background)
{
    // Past the recess (61.5 px) but short of the scale ticks (69.5 px), which are dark too.
    constexpr float searchRadius = 67.0f;
    // The pointer, drawn at half size, must stay on the well.
    const auto pointerReach = pointerFarthest * 0.5f * backgroundScale;
    const auto dark = darkLevel (background);

    for (auto pivotY : {attackPivotY, releasePivotY})
    {
        const auto expected = toBackground ({knobPivotX, pivotY});
        const auto well = darkDisc (background, expected, searchRadius, dark);
        if (!well)
            return fail ("no dark knob well around " + describe (expected));

        // Position comes before size, because a radius measured around a misplaced centre would
        // say little about the pointer's room.
        if (well->centre.getDistanceFrom (expected) > placementTolerance)
            return fail ("knob well centred at " + describe (well->centre) + ", pivot at " +
                         describe (expected));

        // The pointer reaches 52 * 0.5 * 2.065 = 53.7 background pixels. A recess of 61.5 leaves
        // nearly 8 to spare, more than the 2 pixels by which its centre may be off.
        if (well->radius < pointerReach)
            return fail ("knob well at " + describe (expected) + " has radius " +
                         juce::String (well->radius, 1) + ", the pointer reaches " +
                         juce::String (pointerReach, 1));
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult thresholdGrooveRunsUnderTheBead (const juce::Image& background)
{
    // Where the window draws the bead: the handle at half size with its top-left corner truncated to whole
    // pixels, the bead's centre scaled with it.
    const auto drawnWidth = std::trunc (handleWidth * 0.5f);
    // 39.5 is cut to 39 and the width's 43.5 to 43, so the two axes shrink by slightly different
    // factors and the bead's centre is scaled per axis.
    const auto drawnHeight = std::trunc (handleHeight * 0.5f);
    const auto dark = darkLevel (background);
    // A quarter of the full width is half of the drawn width. With the numbers here: trunc
    // (102.25) + 35 * 43 / 87 = 119.3 window pixels, or 246.35 in the background, close to the
    // slot's centre at 245.
    const auto beadX = std::trunc (handleX - handleWidth * 0.25f) + beadCentre.x * drawnWidth / handleWidth;

    // Bottom, middle and top of the travel; a groove that leans or narrows can pass at one height
    // and fail at another.
    for (auto handleY : {trackBottom, (trackTop + trackBottom) * 0.5f, trackTop})
    {
        // At the bottom of the track this gives 274 + 14.3 = 288.3, background row 595; at the top
        // 163.3, row 337. Both lie inside the slot's 315 to 625.
        const auto beadY =
            std::trunc (handleY - handleHeight * 0.25f) + beadCentre.y * drawnHeight / handleHeight;
        const auto bead = toBackground ({beadX, beadY});

        if (auto result = checkGrooveRow (background, dark, thresholdSlot, bead, "threshold slot"); !result)
            return result;
    }
    // The rows above prove only position and width, so the groove's length is measured once, along
    // its centre column.
    return checkGrooveEnds (background, dark, thresholdSlot, thresholdSlot.getCentreX(),
                            thresholdSlot.getCentreY(), "threshold slot");
}

testing::AssertionResult meterGrooveHoldsTheDots (const juce::Image& background)
{
    const auto dark = darkLevel (background);
    const auto dotX = (meterX + meterWidth * 0.5f) * backgroundScale;
    // Centre of dot i in background pixels: 330.4 for the first, 605.0 for the last, 14.455 apart.
    auto dotY = [] (int i)
    { return (meterY + (float) i * meterDotPitch + meterDotDiameter * 0.5f) * backgroundScale; };

    for (auto i : {0, meterDots / 2, meterDots - 1})
        if (auto result = checkGrooveRow (background, dark, meterSlot, {dotX, dotY (i)}, "meter slot");
            !result)
            return result;

    // The middle dot serves as seed because it is far from both ends of the groove.
    if (auto result = checkGrooveEnds (background, dark, meterSlot, (int) dotX, (int) dotY (meterDots / 2),
                                       "meter slot");
        !result)
        return result;

    // Sockets, where the groove has them, must sit behind the dots: the groove's texture along the dot
    // column gathers around each dot's centre.
    const auto x = (int) dotX;
    // Eight rows beyond the outer dots' centres exceed half a pitch (7.2), so the first and last
    // dots get as full a window as the others in the loop below.
    const auto top = (int) dotY (0) - 8;
    const auto bottom = (int) dotY (meterDots - 1) + 8;
    std::vector<float> column;
    for (int y = top; y <= bottom; ++y)
        column.push_back (luminance (background.getPixelAt (x, y)));

    auto sorted = column;
    // The median brightness stands for the plain groove between sockets. Only the copy is
    // reordered, since the socket loop needs the column in row order.
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2), sorted.end());
    const auto plain = sorted[sorted.size() / 2];

    float texture = 0.0f;
    for (auto value : column)
        texture += std::abs (value - plain);
    // An average deviation below 2 means an even groove without sockets. There is nothing to
    // centre then, and the check passes on the groove alone.
    if (texture / (float) column.size() < 2.0f)
        return testing::AssertionSuccess();

    // Each dot owns the rows within 7.2 pixels of its centre, so neighbouring windows do not
    // overlap.
    const auto halfPitch = meterDotPitch * backgroundScale * 0.5f;
    for (int i = 0; i < meterDots; ++i)
    {
        const auto centre = dotY (i);
        float near = 0.0f, span = 0.0f, moment = 0.0f;
        for (int y = top; y <= bottom; ++y)
        {
            // Distance from the plain level in either direction, so a socket may be lighter or
            // darker than the groove.
            const auto weight = std::abs (column[(size_t) (y - top)] - plain);
            // Half a pixel is added because the row's centre, not its upper edge, is compared with
            // the dot.
            const auto offset = (float) y + 0.5f - centre;
            if (std::abs (offset) <= halfPitch)
                span += weight;
            // The inner window reaches 4.7 pixels from the centre; the rows between it and half a
            // pitch should be nearly plain.
            if (std::abs (offset) <= halfPitch - 2.5f)
                near += weight, moment += weight * offset;
        }
        // The first test catches a dot without any socket and keeps the division from seeing zero.
        // The second bounds the texture's centre of gravity to 1.5 pixels from the dot, and the
        // third wants 90% of the window's texture in the inner part, which a smeared or displaced
        // socket misses.
        if (near <= 0.0f || std::abs (moment / near) > 1.5f || near < 0.9f * span)
            return fail ("meter socket " + juce::String (i) + " is not centred on the dot at y " +
                         juce::String (centre, 1));
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult logoFillsTheLinkArea (const juce::Image& background)
{
    // Below the panel's top edge and above the maker's name, a little wider than the link area.
    const auto searchArea =
        juce::Rectangle<float>::leftTopRightBottom (160.0f, 46.0f, 240.0f, 100.0f) * backgroundScale;
    const auto logo = darkRegion (background, searchArea.toNearestInt(), darkLevel (background));
    // A few dark specks would still yield bounds, so a minimum area is demanded before those
    // bounds are trusted.
    if (logo.count < 500)
        return fail ("no logo near " + describe (toBackground (logoCentre)));

    // Scaled, the link area runs from about (371.7, 64.0) to (454.3, 198.2), and the logo's whole
    // bounding box must fit in it.
    const auto linkArea = logoLinkArea.toFloat() * backgroundScale;
    if (!linkArea.contains (logo.bounds.toFloat()))
        return fail ("logo spans " + logo.bounds.toString() + ", the link area " + linkArea.toString());

    const auto expected = toBackground (logoCentre);
    const auto centre = logo.bounds.toFloat().getCentre();
    // Each axis may be off by 3 background pixels, about one and a half window pixels. The
    // expected centre is (413, 150.7).
    if (std::abs (centre.x - expected.x) > 1.5f * placementTolerance ||
        std::abs (centre.y - expected.y) > 1.5f * placementTolerance)
        return fail ("logo centred at " + describe (centre) + ", expected " + describe (expected));

    return testing::AssertionSuccess();
}

testing::AssertionResult glowMaskIsThePanelSilhouette (const juce::Image& mask)
{
    const auto w = mask.getWidth(), h = mask.getHeight();
    for (auto corner : {juce::Point<int>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        if (alphaAt (mask, corner.x, corner.y) != 0)
            return fail ("mask corner " + corner.toString() + " has alpha " +
                         juce::String (alphaAt (mask, corner.x, corner.y)));

    // The centre and the middle of each side; a silhouette that stops one pixel short of an edge
    // fails here.
    for (auto point :
         {juce::Point<int>{w / 2, h / 2}, {w / 2, 0}, {0, h / 2}, {w - 1, h / 2}, {w / 2, h - 1}})
        if (alphaAt (mask, point.x, point.y) != 255)
            return fail ("mask at " + point.toString() + " has alpha " +
                         juce::String (alphaAt (mask, point.x, point.y)));

    // The panel's corner radius (124 of its 648 pixels) scaled to the mask leaves r^2 (1 - pi/4) uncovered
    // pixels in each corner; the anti-aliased rim counts as covered, so a few less are fully clear.
    const auto radius = 124.0f * (float) w / 648.0f;
    // For a mask 648 pixels wide the radius is 124 and this gives 15376 * 0.2146, about 3300
    // pixels.
    const auto clearCorner = radius * radius * (1.0f - juce::MathConstants<float>::pi / 4.0f);

    int fewest = std::numeric_limits<int>::max(), most = 0;
    // Right and lower quadrants are placed from the far edge, so with an odd size the middle row
    // or column is left out and all four stay equal in area.
    for (auto quadrant : {juce::Rectangle<int> (0, 0, w / 2, h / 2),
                          {w - w / 2, 0, w / 2, h / 2},
                          {0, h - h / 2, w / 2, h / 2},
                          {w - w / 2, h - h / 2, w / 2, h / 2}})
    {
        const auto clear = countAlphaAtMost (mask, quadrant, 0);
        fewest = std::min (fewest, clear);
        most = std::max (most, clear);
    }
    // For those 3300 pixels the counts may run from about 2640 to 3630. The limit of 12 between
    // corners catches a lopsided mask whose corners each fit that range.
    if ((float) fewest < 0.8f * clearCorner || (float) most > 1.1f * clearCorner || most - fewest > 12)
        return fail ("transparent pixels per corner range from " + juce::String (fewest) + " to " +
                     juce::String (most) + ", expected all alike and about " +
                     juce::String (juce::roundToInt (clearCorner)));

    return testing::AssertionSuccess();
}

testing::AssertionResult pointerIsALineAtTheMinimumAngle (const juce::Image& pointer)
{
    // The picture's centre is the point it is rotated about, so angle and distances are measured
    // from there.
    const juce::Point<float> pivot{(float) pointer.getWidth() * 0.5f, (float) pointer.getHeight() * 0.5f};

    // The line's body; its soft edge is checked separately below.
    const auto line = spoke (pointer, pivot, 128);
    // A length of 29 times a width of 4 gives 116 pixels. The wide range of 58 to 232 only rules
    // out an empty or grossly wrong picture before the finer measurements.
    const auto expectedPixels = (pointerFarthest - pointerNearest) * pointerWidth;
    if ((float) line.count < expectedPixels * 0.5f || (float) line.count > expectedPixels * 2.0f)
        return fail ("pointer line has " + juce::String (line.count) + " opaque pixels");

    if (std::abs (line.angleDegrees - pointerAngle) > 2.0f)
        return fail ("pointer line points at " + juce::String (line.angleDegrees, 1) + " degrees");

    if (std::abs (line.nearest - pointerNearest) > 2.5f || std::abs (line.farthest - pointerFarthest) > 2.5f)
        return fail ("pointer line runs from " + juce::String (line.nearest, 1) + " to " +
                     juce::String (line.farthest, 1) + " pixels out");

    // Half the line's width plus 1.5, so 3.5 pixels to either side of the axis.
    if (line.offAxis > pointerWidth * 0.5f + 1.5f)
        return fail ("pointer line is " + juce::String (line.offAxis, 1) + " pixels off its axis");

    // A second pass with the lowest alpha limit takes in faint pixels too. They may spread a
    // little further than the body, from 19 to 56 pixels out and 5 off the axis, which leaves room
    // for a soft edge but not for stray marks.
    const auto anything = spoke (pointer, pivot, 1);
    if (anything.nearest < pointerNearest - 4.0f || anything.farthest > pointerFarthest + 4.0f ||
        anything.offAxis > pointerWidth * 0.5f + 3.0f)
        return fail ("pointer picture has visible pixels away from the line: from " +
                     juce::String (anything.nearest, 1) + " to " + juce::String (anything.farthest, 1) +
                     " pixels out, up to " + juce::String (anything.offAxis, 1) + " off its axis");

    return testing::AssertionSuccess();
}

testing::AssertionResult handleBeadIsCentredAndTranslucent (const juce::Image& handle)
{
    // The bead's glass, not its shadow or the soft rim.
    const auto bead = alphaRegion (handle, 190);
    if (bead.count == 0)
        return fail ("no bead in the handle picture");

    // Uses the centroid for position, while the bounds below give the size.
    if (std::abs (bead.centroid.x - beadCentre.x) > 1.5f || std::abs (bead.centroid.y - beadCentre.y) > 1.5f)
        return fail ("bead centred at " + describe (bead.centroid) + ", expected " + describe (beadCentre));

    if (std::abs ((float) bead.bounds.getWidth() - beadDiameter) > 3.0f ||
        std::abs ((float) bead.bounds.getHeight() - beadDiameter) > 3.0f)
        return fail ("bead spans " + bead.bounds.toString());

    // Accepts a median alpha from 192 to 216, so both a solid bead and a much fainter one fail.
    if (std::abs (bead.medianAlpha - beadAlpha) > 12)
        return fail ("bead alpha " + juce::String (bead.medianAlpha) + ", expected about " +
                     juce::String (beadAlpha));

    const auto w = handle.getWidth(), h = handle.getHeight();
    for (auto corner : {juce::Point<int>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        if (alphaAt (handle, corner.x, corner.y) != 0)
            return fail ("handle corner " + corner.toString() + " is not transparent");

    return testing::AssertionSuccess();
}
} // namespace artworkfacts
