// The window rendered to an image: the handle and pointers where the parameter values put them, the
// bubbles, the meter, the missing-background notice, and the cached face matching the direct drawing.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edtest;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Linear and unclamped, so a value outside the range gives a result below 0 or above 1. Attack 26
// in 0.1 to 50 gives 25.9 / 49.9, about 0.519. The two limits must differ.
float normalised (float v, float minimum, float maximum)
{
    return (v - minimum) / (maximum - minimum);
}

// y grows downwards, so a higher threshold gives a smaller y: -80 dB lies at 294, -10 dB at 169,
// and the default -68 dB at 294 - 125 * 12 / 70, about 272.57.
float expectedHandleCentreY (float thresholdDb)
{
    return 294.0f - 125.0f * normalised (thresholdDb, -80.0f, -10.0f);
}

// Screen direction, in degrees clockwise from +x, in which a pointer at normalised value n points:
// the artwork's line lies at 135 degrees before rotation.
float expectedPointerDegrees (float n)
{
    // The sweep is 260 degrees with 1 degree added at the start. n = 0 gives 136 degrees; n = 1
    // gives 135 + 261 = 396, which fmod brings back to 36.
    return std::fmod (135.0f + (n * 4.537856f + 0.017453292f) * 180.0f / pi, 360.0f);
}

// Takes the shorter way round the circle, so directions on both sides of 0 compare as close: 350
// and 10 differ by 340 one way, and the result is 20. The result lies between 0 and 180.
float angularDistance (float a, float b)
{
    const auto d = std::fmod (std::abs (a - b), 360.0f);
    return std::min (d, 360.0f - d);
}

// Direction around the pivot in which the two pictures differ most, over the ring the pointer covers.
float strongestDifferenceDegrees (const juce::Image& with, const juce::Image& without,
                                  juce::Point<float> pivot)
{
    // Starting below zero lets direction 0 win the first comparison even when nothing differs, so
    // two identical pictures yield 0 degrees, not an error.
    float bestDegrees = 0.0f, best = -1.0f;
    for (int degrees = 0; degrees < 360; ++degrees)
    {
        // Because y points down in the image, a growing angle turns clockwise, the same sense
        // expectedPointerDegrees uses.
        const auto a = (float) degrees * pi / 180.0f;
        float sum = 0.0f;
        // Twelve samples, at radii 13 to 24, are summed per direction, so a line running outwards
        // scores higher than a single differing pixel.
        for (float r = 13.0f; r <= 24.0f; r += 1.0f)
        {
            const auto x = juce::roundToInt (pivot.x + r * std::cos (a));
            const auto y = juce::roundToInt (pivot.y + r * std::sin (a));
            sum += std::abs (luminance (with.getPixelAt (x, y)) - luminance (without.getPixelAt (x, y)));
        }
        // The strict comparison keeps the lowest degree when several directions tie.
        if (sum > best)
        {
            best = sum;
            bestDegrees = (float) degrees;
        }
    }
    return bestDegrees;
}

// Bounding box of the pixels where two pictures differ.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    // Stays empty when no pixel differs, which callers test with isEmpty. The first differing
    // pixel replaces this default box and later ones extend it, so the origin is not drawn in by
    // accident.
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // One channel beyond the tolerance is enough, and alpha is not compared. With
            // tolerance 0 a difference of a single step counts.
            if (std::abs (p.getRed() - q.getRed()) > tolerance ||
                std::abs (p.getGreen() - q.getGreen()) > tolerance ||
                std::abs (p.getBlue() - q.getBlue()) > tolerance)
            {
                const juce::Rectangle<int> one (x, y, 1, 1);
                box = any ? box.getUnion (one) : one;
                any = true;
            }
        }
    return box;
}

// The match is exact and includes alpha, so a pixel where the colour has been blended with its
// surroundings is left out. The result is empty if the colour does not occur.
juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
            {
                const juce::Rectangle<int> one (x, y, 1, 1);
                box = any ? box.getUnion (one) : one;
                any = true;
            }
    return box;
}

// The limit is inclusive and alpha is ignored, so a pair is near exactly when differingArea with
// the same tolerance would pass over it.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (EditorDrawing, HandleStandsWhereTheThresholdPutsIt)
{
    // A flat, opaque marker replaces the artwork so that the handle can be found by colour. This
    // relies on nothing else in the window being drawn in exactly this magenta.
    const auto marker = juce::Colour (0xffff00ff);
    for (const float db : {-80.0f, -68.0f, -45.3f, -22.2f, -10.0f})
    {
        OpenWindow w;
        w.setHostValue (ParameterIDs::threshold, db); // as host automation would
        EditorProbe::setHandleImage (w.window(), solidImage (87, 79, marker));

        // The picture is shown at half size around x 124: 87 x 79 becomes 43.5 x 39.5. The
        // expected box drops the fractions, so at -68 dB the top is 272.57 - 19.75 = 252.82, hence
        // 252.
        const auto yc = expectedHandleCentreY (db);
        EXPECT_EQ (boundsOfColour (w.render(), marker),
                   juce::Rectangle<int> (102, (int) (yc - 19.75f), 43, 39))
            << db << " dB";
    }
}

TEST (EditorDrawing, HandleOfAnotherSizeStaysCentredOnItsPosition)
{
    const auto marker = juce::Colour (0xff00ff00);
    OpenWindow w;
    EditorProbe::setHandleImage (w.window(), solidImage (60, 100, marker));
    // No host value is set here, so the handle stands at the default -68 dB. Half of 60 x 100 is
    // 30 x 50, which puts the left edge at 124 - 15 = 109 and the top at 247.57, cut to 247.
    const auto yc = expectedHandleCentreY (-68.0f);
    EXPECT_EQ (boundsOfColour (w.render(), marker), juce::Rectangle<int> (109, (int) (yc - 25.0f), 30, 50));
}

TEST (EditorDrawing, TheBeadSitsInTheThresholdSlot)
{
    // With the shipped artwork the bead must cover the slot (x 113 to 124) at the handle's height.
    for (const float db : {-80.0f, -45.0f, -10.0f})
    {
        OpenWindow w;
        w.setHostValue (ParameterIDs::threshold, db);
        const auto with = w.render();
        // An empty image removes the handle and leaves the rest as it was, so the difference
        // between the two renders is the handle alone.
        EditorProbe::setHandleImage (w.window(), {});
        const auto without = w.render();

        // The tolerance of 8 leaves out faint traces of the artwork that would widen the box.
        const auto bead = differingArea (with, without, 8);
        const auto yc = expectedHandleCentreY (db);
        // getRight is one past the last pixel, so the two checks together demand that columns 113
        // to 123 lie within the box. The vertical check allows 6 px around a point 2 px above the
        // computed centre.
        EXPECT_LE (bead.getX(), 113) << db << " dB";
        EXPECT_GE (bead.getRight(), 124) << db << " dB";
        EXPECT_NEAR (bead.getCentreY(), yc - 2.0f, 6.0f) << db << " dB";
    }
}

TEST (EditorDrawing, PointersTurnWithTheirParameters)
{
    struct Case
    {
        const char* id;
        // The limits have to equal the parameter's own range, because the host value is set in
        // real units while the expected angle is worked out from these numbers.
        float value, minimum, maximum;
        juce::Point<float> pivot;
    };
    for (const auto& c : {Case{ParameterIDs::attack, 0.1f, 0.1f, 50.0f, {200.0f, 182.0f}},
                          Case{ParameterIDs::attack, 26.0f, 0.1f, 50.0f, {200.0f, 182.0f}},
                          Case{ParameterIDs::attack, 50.0f, 0.1f, 50.0f, {200.0f, 182.0f}},
                          Case{ParameterIDs::attack, 12.3f, 0.1f, 50.0f, {200.0f, 182.0f}},
                          Case{ParameterIDs::release, 5.0f, 5.0f, 500.0f, {200.0f, 262.0f}},
                          Case{ParameterIDs::release, 200.0f, 5.0f, 500.0f, {200.0f, 262.0f}},
                          Case{ParameterIDs::release, 500.0f, 5.0f, 500.0f, {200.0f, 262.0f}},
                          Case{ParameterIDs::release, 377.7f, 5.0f, 500.0f, {200.0f, 262.0f}}})
    {
        OpenWindow w;
        w.setHostValue (c.id, c.value);
        const auto with = w.render();
        const auto attackImage = EditorProbe::attackPointerImage (w.window());
        // Both pointers go at once, yet they cannot disturb each other's measurement: the pivots
        // are 80 px apart and the sampled ring reaches out 24 px.
        EditorProbe::setPointerImages (w.window(), {}, {});
        const auto without = w.render();
        EditorProbe::setPointerImages (w.window(), attackImage, attackImage);

        // Attack 26 normalises to 0.519, which turns the pointer 134.95 degrees on from 136. The
        // expected 270.95 is almost straight up.
        const auto expected = expectedPointerDegrees (normalised (c.value, c.minimum, c.maximum));
        const auto seen = strongestDifferenceDegrees (with, without, c.pivot);
        // Four degrees leave room for the whole-degree search and for samples rounded to whole
        // pixels. angularDistance keeps the check valid where the direction passes 360.
        EXPECT_LE (angularDistance (seen, expected), 4.0f)
            << c.id << " " << c.value << ": expected " << expected << " degrees, drawn at " << seen;
    }
}

TEST (EditorDrawing, PointerOfAnotherSizeStillTurnsAboutThePivot)
{
    // A 120 x 80 picture with a block 45 px right of its centre: at half size, 22.5 px from the pivot.
    juce::Image pointer (juce::Image::ARGB, 120, 80, true);
    // The rest of the picture is transparent, so the block is all that shows. It spans 100 to 110
    // across and 35 to 45 down, with its centre level with the picture's centre at (60, 40).
    pointer.clear ({100, 35, 10, 10}, juce::Colours::red);

    for (const float attack : {0.1f, 20.0f, 50.0f})
    {
        OpenWindow w;
        w.setHostValue (ParameterIDs::attack, attack);
        // The release pointer is empty in both renders, so the block on the attack knob is the
        // sole difference.
        EditorProbe::setPointerImages (w.window(), {}, {});
        const auto without = w.render();
        EditorProbe::setPointerImages (w.window(), pointer, {});
        const auto with = w.render();

        const auto box = differingArea (with, without, 30);
        // The block lies along +x before rotation, so the artwork's 135 degrees are not added.
        // Attack 20 gives about 1.827 radians, which puts the block near (194.3, 203.8).
        const auto angle = normalised (attack, 0.1f, 50.0f) * 4.537856f + 0.017453292f;
        EXPECT_NEAR (box.toFloat().getCentreX(), 200.0f + 22.5f * std::cos (angle), 1.5f) << attack;
        EXPECT_NEAR (box.toFloat().getCentreY(), 182.0f + 22.5f * std::sin (angle), 1.5f) << attack;
    }
}

TEST (EditorDrawing, BubbleIsDrawnInItsLabelsBoundsAndGoesWithTheRelease)
{
    OpenWindow w;
    const auto plain = w.render();

    w.press (200.0f, 150.0f);
    w.tick();
    const auto withBubble = w.render();
    const auto bounds = EditorProbe::attackBubble (w.window()).getBounds();
    // Stops the test if the bubble is not in place, since every sample below is taken relative to
    // these bounds.
    ASSERT_EQ (bounds.getY(), 133);

    const auto changed = differingArea (withBubble, plain);
    // Any pixel changed outside the label fails, so this also proves that the press itself alters
    // nothing else in the window.
    EXPECT_TRUE (bounds.contains (changed)) << changed.toString() << " outside " << bounds.toString();
    EXPECT_GE (changed.getWidth(), bounds.getWidth() - 2);

    // The fill: 0xd95a4632 over whatever lies below.
    const juce::Point<int> inside (bounds.getX() + 3, bounds.getCentreY());
    const auto below = plain.getPixelAt (inside.x, inside.y);
    const auto fill = juce::Colour (0xd95a4632);
    // The fill is translucent, so the expected colour has to be mixed from the pixel that was
    // there before. The sample sits 3 px in from the left edge to stay clear of the text.
    const auto expected = below.overlaidWith (fill);
    EXPECT_TRUE (near (withBubble.getPixelAt (inside.x, inside.y), expected, 3))
        << withBubble.getPixelAt (inside.x, inside.y).toDisplayString (true) << " vs "
        << expected.toDisplayString (true);

    // White text in the middle.
    float brightest = 0.0f;
    for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        brightest = std::max (brightest, luminance (withBubble.getPixelAt (x, bounds.getCentreY())));
    EXPECT_GT (brightest, 200.0f);

    // Gone from the very next picture once released, before any tick hides the label.
    w.release (200.0f, 150.0f);
    // Tolerance 0 demands the earlier picture back exactly, although the pointer is still over the
    // knob.
    EXPECT_TRUE (differingArea (w.render(), plain).isEmpty());
}

TEST (EditorDrawing, MeterIsDarkWhileStoppedAndLitWhilePlaying)
{
    struct Case
    {
        bool running;
        bool lit;
    };
    for (const auto& c : {Case{false, false}, Case{true, true}})
    {
        OpenWindow w;
        w.processor->transportRunning.store (c.running);
        // The same 30 dB is stored in both cases, so the transport flag alone decides whether the
        // dots light.
        w.processor->channelReductionDb[0].store (30.0f);
        for (int i = 0; i < 30; ++i)
        {
            w.tick();
            // The timers are driven by hand, which keeps the test independent of real time. The
            // window's tick comes first in each round, then the meter's own step, and the repeats
            // give the level time to settle.
            static_cast<juce::Timer&> (EditorProbe::meter (w.window())).timerCallback();
        }
        const auto image = w.render();

        // Dots are 4 px at x 280 to 284, 7 px apart from y 158.
        for (int dot = 0; dot < 20; ++dot)
        {
            // Samples the middle of each dot: 160 for the first, 160 + 7 * 19 = 293 for the last.
            // The wide gap between the limits 120 and 235 keeps a half-lit dot from passing either
            // way.
            const auto l = meanLuminance (image, {282.0f, 160.0f + 7.0f * (float) dot}, 1.0f);
            if (c.lit)
            {
                EXPECT_GT (l, 235.0f) << "dot " << dot;
            }
            else
            {
                EXPECT_LT (l, 120.0f) << "dot " << dot;
            }
        }
    }
}

TEST (EditorDrawing, MissingBackgroundShowsTheNoticeAndEverythingElseStillDraws)
{
    OpenWindow w;
    EditorProbe::setBackgroundImage (w.window(), {});
    w.processor->transportRunning.store (true);
    w.processor->channelReductionDb[0].store (30.0f);
    auto* glow = EditorProbe::glow (w.window());
    for (int i = 0; i < 20; ++i)
    {
        w.tick();
        static_cast<juce::Timer&> (EditorProbe::meter (w.window())).timerCallback();
        static_cast<juce::Timer&> (*glow).timerCallback();
    }
    // The move asks for the attack bubble and the tick after it places it; without that tick the
    // bubble would be absent from the picture checked below.
    w.move (200.0f, 150.0f);
    w.tick();
    const auto image = w.render();

    // The flat fill that stands in for the background, sampled at four points away from the
    // controls.
    const auto fill = juce::Colour (0xfff0ebe5);
    for (const auto& p : {juce::Point<int> (60, 200), juce::Point<int> (340, 200),
                          juce::Point<int> (200, 340), juce::Point<int> (330, 110)})
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), fill, 1)) << p.toString();

    // Counts clearly red pixels in a 200 x 30 strip. Glyph edges blended with the fill may fail
    // the colour test, so the limit of 60 asks for only 1 percent of the strip.
    int red = 0;
    for (int y = 185; y < 215; ++y)
        for (int x = 100; x < 300; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red += (c.getRed() > 200 && c.getGreen() < 90 && c.getBlue() < 90) ? 1 : 0;
        }
    EXPECT_GT (red, 60) << "no red notice";

    const auto bubble = EditorProbe::attackBubble (w.window()).getBounds();
    EXPECT_TRUE (near (image.getPixelAt (bubble.getX() + 3, bubble.getCentreY()),
                       fill.overlaidWith (juce::Colour (0xd95a4632)), 3))
        << "bubble";

    // Each of the other parts, taken away, changes the picture where it belongs.
    const auto yc = expectedHandleCentreY (-68.0f);
    const auto handleImage = EditorProbe::handleImage (w.window());
    // From here each part is removed, compared with the full picture and put back before the next
    // one goes, so every difference belongs to one part.
    EditorProbe::setHandleImage (w.window(), {});
    const auto handleArea = differingArea (image, w.render());
    EditorProbe::setHandleImage (w.window(), handleImage);
    EXPECT_FALSE (handleArea.isEmpty());
    // The area needs to lie within the handle's box, not fill it, since artwork may have
    // transparent margins.
    EXPECT_TRUE (juce::Rectangle<int> (102, (int) (yc - 19.75f), 43, 39).contains (handleArea))
        << handleArea.toString();

    const auto pointerImage = EditorProbe::attackPointerImage (w.window());
    EditorProbe::setPointerImages (w.window(), {}, {});
    const auto pointerArea = differingArea (image, w.render());
    EditorProbe::setPointerImages (w.window(), pointerImage, pointerImage);
    EXPECT_FALSE (pointerArea.isEmpty());
    // This box encloses a 100 px square around each pivot: y 132 to 232 for the attack and 212 to
    // 312 for the release.
    EXPECT_TRUE (juce::Rectangle<int> (150, 132, 100, 180).contains (pointerArea)) << pointerArea.toString();

    EditorProbe::meter (w.window()).setVisible (false);
    const auto meterArea = differingArea (image, w.render());
    EditorProbe::meter (w.window()).setVisible (true);
    EXPECT_FALSE (meterArea.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (272, 158, 20, 140).contains (meterArea)) << meterArea.toString();
    EXPECT_GT (luminance (image.getPixelAt (282, 160)), 245.0f) << "meter";

    glow->setVisible (false);
    const auto withoutGlow = w.render();
    glow->setVisible (true);
    // The glow must brighten the window's edge at x 8 and leave the panel at x 60 untouched.
    EXPECT_GT (luminance (image.getPixelAt (8, 200)), luminance (withoutGlow.getPixelAt (8, 200))) << "glow";
    EXPECT_EQ (withoutGlow.getPixelAt (60, 200), image.getPixelAt (60, 200)) << "glow over the panel";
}
