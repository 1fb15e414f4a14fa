/*
 * Drives GlowOverlay by calling its timer callback directly, then checks its intensities, its
 * rendered pixels and the areas it asks to repaint. Ticks move the phases and smooth the pulse and
 * ambient levels, while the feather mask that cuts the panel out of the glow is built on the first
 * paint that needs it, so tests that look at the mask or the glow area render first. Repaint tests
 * run two overlays in step: one has its requests recorded, and the other is rendered to show what
 * really changed. Pictures are compared byte for byte where the result must be exact, and with
 * small tolerances where gradients and smoothing round.
 */
#include "GlowOverlay.h"
#include "BinaryData.h"
#include "ComponentTestHelpers.h"
#include "GlowFeatherMask.h"
#include "GlowReferencePasses.h"

#include <gtest/gtest.h>

using namespace componenttest;

namespace
{
// Calling the callback by hand makes time a count of ticks, so results don't depend on how fast
// the test runs.
void tick (GlowOverlay& overlay, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        overlay.timerCallback();
}

// Every pixel has the same alpha, so the silhouette is the full w by h rectangle and distances to
// its edge can be worked out by hand.
juce::Image filledMask (int w, int h, juce::uint8 alpha)
{
    juce::Image mask (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    mask.clear (mask.getBounds(), juce::Colour (0xff808080).withAlpha (alpha));
    return mask;
}

// The image comes from the shared image cache, so other holders may see the same pixels; treat it
// as read-only.
juce::Image panelMask()
{
    return juce::ImageCache::getFromMemory (BinaryData::TORVALE_glow_mask_png,
                                            BinaryData::TORVALE_glow_mask_pngSize);
}

// The target the pulse was smoothed towards on the last tick, worked back from two readings.
float inferredTarget (float before, float after, const GlowConfig& config)
{
    // Inverts after = before + (target - before) * k, with the direction of the move telling which
    // rate applied. With a fall rate of 0.25, a drop from 0.2 to 0.15 gives 0.2 - 0.05 / 0.25 = 0.
    // If the reading did not move, either rate gives the reading itself.
    const auto k = after < before ? config.fallRate : config.riseRate;
    return before + (after - before) / k;
}

float breathingTarget (float phase, const GlowConfig& config)
{
    // Maps the sine from -1..1 onto pulseFloor..pulsePeak, so phase 0 lies halfway between them
    // and a quarter turn reaches the peak.
    return config.pulseFloor + (std::sin (phase) + 1.0f) * 0.5f * (config.pulsePeak - config.pulseFloor);
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    // Size and format must match before the rows are compared, since the loop below takes its row
    // length from the first image and reads the second at the same offsets.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    // Compares just the pixel bytes of each row; a row may end in padding whose content means
    // nothing.
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y),
                         (size_t) (da.width * da.pixelStride)) != 0)
            return false;

    return true;
}
}

TEST (GlowOverlay, TimerRateFollowsTheConfig)
{
    struct Case
    {
        int hz;
        bool running;
        int intervalMs;
    };

    // The interval is 1000 / hz in whole milliseconds: 30 gives 33 and 60 gives 16. At 2000 the
    // division gives 0, which is raised to 1 ms. Zero and negative rates leave the timer stopped.
    for (auto c :
         {Case{30, true, 33}, Case{60, true, 16}, Case{2000, true, 1}, Case{0, false, 0}, Case{-5, false, 0}})
    {
        GlowConfig config;
        config.frameRateHz = c.hz;
        GlowOverlay overlay (config);
        EXPECT_EQ (overlay.isTimerRunning(), c.running) << c.hz;
        if (c.running)
        {
            EXPECT_EQ (overlay.getTimerInterval(), c.intervalMs) << c.hz;
        }
    }
}

TEST (GlowOverlay, IsTransparentToMouseAndPaint)
{
    GlowOverlay overlay ({});
    // Both start true, so the checks can pass only if the overlay reports false for itself and for
    // its children.
    bool childClicks = true, selfClicks = true;
    overlay.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
    EXPECT_FALSE (overlay.isOpaque());
}

TEST (GlowOverlay, OpeningFlashRisesPeaksAndHandsOverToTheFall)
{
    GlowOverlay overlay ({});
    overlay.setSize (400, 400);

    overlay.triggerFlash();
    tick (overlay, 1);
    // The ambient readings here and at tick 27 fit a level of 0.2 that closes 5 percent of its gap
    // each tick: 0.2 x 0.05 = 0.01 at first, and 0.2 x (1 - 0.95^27) = 0.15 later.
    EXPECT_NEAR (overlay.getAmbientIntensity(), 0.01f, 1.0e-6f);

    tick (overlay, 19);
    EXPECT_TRUE (overlay.isFlashActive());
    const auto atTick20 = overlay.getPulseIntensity();
    // The flash target is a sine that tops out near tick 13, but the smoothed pulse trails behind
    // and goes on rising until the sinking target drops below it, after tick 21.
    tick (overlay, 1);
    const auto atTick21 = overlay.getPulseIntensity();
    EXPECT_NEAR (atTick21, 0.38f, 0.005f);
    EXPECT_GT (atTick21, atTick20);
    tick (overlay, 1);
    EXPECT_LT (overlay.getPulseIntensity(), atTick21) << "the pulse peaks at tick 21";

    tick (overlay, 4);
    EXPECT_TRUE (overlay.isFlashActive()) << "tick 26: phase 3.12 is still below pi";
    // The phase goes from 3.12 to 3.24 and passes pi, which ends the flash and resets the phase to
    // 0.
    tick (overlay, 1);
    EXPECT_FALSE (overlay.isFlashActive()) << "tick 27";
    EXPECT_EQ (overlay.getFlashPhase(), 0.0f);
    EXPECT_NEAR (overlay.getAmbientIntensity(), 0.15f, 0.001f);

    // Without a flash or breathing the target is 0, so each tick takes away a quarter of what is
    // left.
    for (int i = 28; i <= 40; ++i)
    {
        const auto before = overlay.getPulseIntensity();
        tick (overlay, 1);
        EXPECT_NEAR (overlay.getPulseIntensity(), before * 0.75f, 1.0e-6f) << "tick " << i;
    }
}

TEST (GlowOverlay, PulseTargetsBreathingThenAFlashThatTakesOver)
{
    const GlowConfig config;
    GlowOverlay overlay (config);
    overlay.setBreathing (true);

    const auto expectTarget = [&] (float expected, const char* what, int i)
    {
        // The target itself can't be read, so it is worked back from the pulse before and after
        // one tick. Dividing by the rate magnifies rounding errors, so the tolerance has to be
        // wider than for the pulse itself.
        const auto before = overlay.getPulseIntensity();
        tick (overlay, 1);
        EXPECT_NEAR (inferredTarget (before, overlay.getPulseIntensity(), config), expected, 2.0e-4f)
            << what << " tick " << i;
    };

    // A model of the overlay's breath phase. It steps before the target is computed, so the first
    // tick already breathes at one breathStep, not at 0.
    auto phase = 0.0f;
    for (int i = 1; i <= 30; ++i)
    {
        phase = std::fmod (phase + config.breathStep, juce::MathConstants<float>::twoPi);
        expectTarget (breathingTarget (phase, config), "breathing", i);
    }

    overlay.triggerFlash();
    for (int i = 1; i <= 26; ++i)
    {
        phase = std::fmod (phase + config.breathStep, juce::MathConstants<float>::twoPi);
        // While the flash runs its sine replaces the breathing target rather than adding to it.
        // The loop stops at 26 because the next step would pass pi.
        expectTarget (std::sin ((float) i * config.flashStep) * config.pulsePeak, "flash", i);
        EXPECT_NEAR (overlay.getBreathPhase(), phase, 1.0e-4f) << "breathing runs on underneath";
    }

    // The first pass here is the 27th tick since the trigger: the one that ends the flash must
    // already aim at the breathing target, with no tick in between aiming at 0.
    for (int i = 1; i <= 30; ++i)
    {
        phase = std::fmod (phase + config.breathStep, juce::MathConstants<float>::twoPi);
        expectTarget (breathingTarget (phase, config), "after the flash", i);
        EXPECT_FALSE (overlay.isFlashActive());
    }

    // Switched off, the phase holds and the pulse falls towards 0.
    overlay.setBreathing (false);
    // Read after the switch and before the next tick, so the loop shows that ticks no longer
    // advance the phase.
    const auto heldPhase = overlay.getBreathPhase();
    for (int i = 1; i <= 5; ++i)
    {
        expectTarget (0.0f, "off", i);
        EXPECT_EQ (overlay.getBreathPhase(), heldPhase);
    }
}

TEST (GlowOverlay, BreathingPeriodIsAbout45Ticks)
{
    GlowOverlay overlay ({});
    overlay.setBreathing (true);

    std::vector<float> pulse;
    for (int i = 0; i < 700; ++i)
    {
        tick (overlay, 1);
        pulse.push_back (overlay.getPulseIntensity());
        // The phase must wrap at a full turn instead of growing, over about 15 breaths in these
        // 700 ticks.
        ASSERT_GE (overlay.getBreathPhase(), 0.0f);
        ASSERT_LT (overlay.getBreathPhase(), juce::MathConstants<float>::twoPi);
    }

    std::vector<int> peaks;
    // The first 100 ticks are left out while the pulse settles into its rhythm. Comparing with >
    // on the left and >= on the right counts a top of two equal readings once.
    for (size_t i = 100; i + 1 < pulse.size(); ++i)
        if (pulse[i] > pulse[i - 1] && pulse[i] >= pulse[i + 1])
            peaks.push_back ((int) i);

    ASSERT_GE (peaks.size(), 10u);
    // Measured from the first peak to the last, n peaks span n - 1 periods.
    const auto meanPeriod = (float) (peaks.back() - peaks.front()) / (float) (peaks.size() - 1);
    EXPECT_NEAR (meanPeriod, juce::MathConstants<float>::twoPi / 0.14f, 0.2f);

    // One breath lasts 2 pi / 0.14 = 44.88 ticks, but peaks fall on whole ticks, so the gaps are a
    // mix of 44 and 45.
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_TRUE (peaks[i] - peaks[i - 1] == 44 || peaks[i] - peaks[i - 1] == 45)
            << peaks[i] - peaks[i - 1];
}

TEST (GlowOverlay, PositionHasADeadBandAndIsClamped)
{
    struct Step
    {
        float x, y;
        float expectedX, expectedY;
    };

    // Window fractions of a 400 px window: a 4 px move is inside the dead band, 5 px is not.
    const Step steps[] = {
        {204.0f / 400.0f, 200.0f / 400.0f, 0.5f, 0.5f},
        {200.0f / 400.0f, 196.0f / 400.0f, 0.5f, 0.5f},
        {204.0f / 400.0f, 204.0f / 400.0f, 0.5f, 0.5f},
        {205.0f / 400.0f, 201.0f / 400.0f, 0.5125f, 0.5025f},
        {0.5125f, 0.52f, 0.5125f, 0.52f},
        {-0.3f, 1.7f, 0.0f, 1.0f},
        {-5.0f, 0.995f, 0.0f, 1.0f},
        {2.0f, -1.0f, 1.0f, 0.0f},
    };

    GlowOverlay overlay ({});
    // The steps share one overlay, so each is judged against where the last one ended. The dead
    // band is tested per axis: 4 px on both axes is ignored although the diagonal is longer than 5
    // px, and once one axis passes it, both are taken, as 205 and 201 show. Clamping comes first:
    // -5 becomes 0, which equals the held x, and 0.995 is within the band of 1, so nothing moves.
    for (const auto& s : steps)
    {
        overlay.setGlowPosition (s.x, s.y);
        EXPECT_FLOAT_EQ (overlay.getGlowPosition().x, s.expectedX) << s.x << ", " << s.y;
        EXPECT_FLOAT_EQ (overlay.getGlowPosition().y, s.expectedY) << s.x << ", " << s.y;
    }
}

TEST (GlowOverlay, AmbientGlowFollowsItsPosition)
{
    GlowOverlay overlay ({});
    overlay.setSize (400, 400);
    overlay.setGlowPosition (0.1f, 0.9f);
    // Enough ticks for the ambient level to rise well above the alpha of 20 asked for below.
    tick (overlay, 30);
    const auto image = render (overlay);

    // No pulse: only the ambient glow, 100 px around (40, 360).
    EXPECT_EQ (overlay.getPulseIntensity(), 0.0f);
    // The probes lie at the centre, 50 px out, 120 px out and in the opposite corner, so the light
    // must fade with distance and end at its radius.
    EXPECT_GT (alphaAt (image, 40, 360), 20);
    EXPECT_GT (alphaAt (image, 40, 360), alphaAt (image, 90, 360));
    EXPECT_EQ (alphaAt (image, 160, 360), 0);
    EXPECT_EQ (alphaAt (image, 360, 40), 0);
}

TEST (GlowOverlay, DrawsNothingBeforeTheFirstTickOrWithoutABuffer)
{
    GlowOverlay overlay ({});
    overlay.setSize (400, 400);
    EXPECT_TRUE (sameBytes (render (overlay), juce::Image (juce::Image::ARGB, 400, 400, true)));

    tick (overlay, 1);
    const auto first = render (overlay);
    EXPECT_GT (alphaAt (first, 200, 200), 0) << "ambient 0.01 already shows, uncut without a mask";

    GlowOverlay unsized ({});
    tick (unsized, 5);
    EXPECT_FALSE (unsized.getGlowBuffer().isValid());
    juce::Image target (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (target);
    // Called directly, because a component without a size has no area for a normal paint to reach;
    // paint itself must cope with a missing buffer.
    unsized.paint (g);
    EXPECT_TRUE (sameBytes (target, juce::Image (juce::Image::ARGB, 10, 10, true)));
}

TEST (GlowOverlay, CutsTheSilhouetteAndFeathersItsEdge)
{
    // A wide, full-strength ambient glow, so that every probe sees plenty of light.
    GlowConfig config;
    config.maskX = 50.0f;
    config.maskY = 60.0f;
    config.ambientLevel = 1.0f;
    // A rate of 1 closes the whole gap, so a single tick brings the ambient glow to full strength.
    config.riseRate = 1.0f;
    config.ambientRadius = 1.5f;
    GlowOverlay cut (config);
    GlowOverlay uncut (config);
    cut.setMaskImage (filledMask (100, 80, 255));

    for (auto* overlay : {&cut, &uncut})
    {
        overlay->setSize (200, 200);
        tick (*overlay, 1);
    }

    const auto withMask = render (cut);
    const auto without = render (uncut);

    // The silhouette is 100x80 placed at (50, 60), so it covers columns 50..149 and rows 60..139,
    // and no light at all may remain there.
    for (int y = 60; y < 140; ++y)
        for (int x = 50; x < 150; ++x)
            ASSERT_EQ (storedPixel (withMask, x, y), 0u) << x << ", " << y;

    struct Probe
    {
        int x, y, factor;
    };
    // Left of the silhouette at distances 1, 2, 8, 9; a corner diagonal at sqrt 2; below it at 1.
    for (auto p : {Probe{49, 100, 31}, Probe{48, 100, 63}, Probe{42, 100, 255}, Probe{41, 100, 255},
                   Probe{49, 59, 45}, Probe{100, 140, 31}, Probe{5, 5, 255}})
    {
        const auto uncutAlpha = (int) alphaAt (without, p.x, p.y);
        ASSERT_GT (uncutAlpha, 40) << "the probe must see some glow";
        // The factor is the distance to the silhouette over 8 px, scaled to 255 and rounded down:
        // 1 px gives 31, sqrt 2 gives 45, 2 px gives 63, and from 8 px on it is 255.
        EXPECT_EQ ((int) alphaAt (withMask, p.x, p.y), uncutAlpha * p.factor / 255) << p.x << ", " << p.y;
        if (p.factor == 255)
        {
            // At full factor the cut must leave the colour channels as they were too, not just the
            // alpha.
            EXPECT_EQ (storedPixel (withMask, p.x, p.y), storedPixel (without, p.x, p.y));
        }
    }
}

TEST (GlowOverlay, FeatherMaskPlacementTruncatesAndAnyAlphaCovers)
{
    struct Case
    {
        float maskX, maskY;
        juce::uint8 alpha;
        int ox, oy;
    };

    // Positions are cut towards zero: 37.9 becomes 37 and -3.7 becomes -3, where rounding down
    // would give -4. An alpha of 1 covers as fully as 255, so the three cases expect the same
    // factors relative to their origin.
    for (auto c :
         {Case{37.0f, 37.0f, 255, 37, 37}, Case{37.9f, 12.2f, 1, 37, 12}, Case{-3.7f, -3.7f, 128, -3, -3}})
    {
        SCOPED_TRACE (juce::String (c.maskX) + ", " + juce::String (c.maskY));
        GlowConfig config;
        config.maskX = c.maskX;
        config.maskY = c.maskY;
        GlowOverlay overlay (config);
        overlay.setMaskImage (filledMask (100, 80, c.alpha));
        overlay.setSize (200, 200);
        tick (overlay, 1);
        // The picture is thrown away; the paint is what builds the feather mask.
        render (overlay);

        ASSERT_TRUE (overlay.isFeatherMaskValid());
        const auto& feather = overlay.getFeatherMask();
        ASSERT_EQ (feather.getFormat(), juce::Image::SingleChannel);
        ASSERT_EQ (feather.getBounds(), juce::Rectangle<int> (200, 200));
        const auto at = [&] (int x, int y) { return (int) feather.getPixelAt (x, y).getAlpha(); };

        // Column ox + 99 is the last one covered, so ox + 100 is at distance 1 and ox + 107 at
        // distance 8, where the feather ends. The corner pixel (ox + 100, oy + 80) is one step off
        // on both axes: 255 x sqrt 2 / 8 = 45.
        EXPECT_EQ (at (c.ox + 99, c.oy + 40), 0);
        EXPECT_EQ (at (c.ox + 100, c.oy + 40), 31);
        EXPECT_EQ (at (c.ox + 101, c.oy + 40), 63);
        EXPECT_EQ (at (c.ox + 100, c.oy + 80), 45);
        EXPECT_EQ (at (c.ox + 50, c.oy + 80), 31);
        EXPECT_EQ (at (c.ox + 107, c.oy + 40), 255);
        EXPECT_EQ (at (c.ox + 50, c.oy + 88), 255);
        EXPECT_EQ (at (c.ox + 106, c.oy + 84), 255) << "distance sqrt 74: in the square, beyond the radius";
        EXPECT_EQ (at (c.ox + 104, c.oy + 84), 225) << "distance sqrt 50";
        EXPECT_EQ (at (199, 199), 255);
    }
}

TEST (GlowOverlay, SettingTheSameMaskAgainForcesARebuild)
{
    GlowConfig config;
    config.maskX = 50.0f;
    config.maskY = 50.0f;
    GlowOverlay overlay (config);
    auto mask = filledMask (100, 100, 255);
    overlay.setMaskImage (mask);
    overlay.setSize (200, 200);
    // Ticks come before the first paint, so there is light at (100, 100) that only the mask can
    // hold back.
    tick (overlay, 10);

    EXPECT_FALSE (overlay.isFeatherMaskValid()) << "built lazily";
    EXPECT_EQ (alphaAt (render (overlay), 100, 100), 0);
    EXPECT_TRUE (overlay.isFeatherMaskValid());

    // The image is shared: emptying it changes nothing until the overlay is told.
    mask.clear (mask.getBounds(), juce::Colours::transparentBlack);
    EXPECT_EQ (alphaAt (render (overlay), 100, 100), 0);

    // The handle is the same but its pixels were changed in place, so setMaskImage must drop the
    // feather mask without comparing images. Skipping an equal image would go on cutting out the
    // old silhouette.
    overlay.setMaskImage (mask);
    EXPECT_FALSE (overlay.isFeatherMaskValid());
    EXPECT_GT (alphaAt (render (overlay), 100, 100), 0);
    EXPECT_TRUE (overlay.isFeatherMaskValid());

    overlay.setMaskImage ({});
    EXPECT_GT (alphaAt (render (overlay), 100, 100), 0) << "no mask: drawn uncut";
}

TEST (GlowOverlay, ResizeReplacesTheBufferUnlessItWouldBeEmpty)
{
    GlowOverlay overlay ({});
    overlay.setMaskImage (filledMask (100, 100, 255));
    overlay.setSize (400, 400);
    tick (overlay, 5);
    render (overlay);

    // These handles share the overlay's pixels, and == on images asks whether both refer to the
    // same data. The checks below therefore tell a kept buffer from a new one with equal content.
    const auto buffer = overlay.getGlowBuffer();
    const auto feather = overlay.getFeatherMask();
    ASSERT_EQ (buffer.getBounds(), juce::Rectangle<int> (400, 400));
    EXPECT_EQ (buffer.getFormat(), juce::Image::ARGB);

    // A width or height of 0 can't hold an image, so the old buffer and mask stay in place and
    // stay valid until a usable size arrives.
    for (auto size : {juce::Point<int> (0, 400), juce::Point<int> (400, 0), juce::Point<int> (0, 0)})
    {
        overlay.setSize (size.x, size.y);
        EXPECT_TRUE (overlay.getGlowBuffer() == buffer) << size.toString();
        EXPECT_TRUE (overlay.getFeatherMask() == feather) << size.toString();
        EXPECT_TRUE (overlay.isFeatherMaskValid());
    }

    overlay.setSize (300, 250);
    EXPECT_FALSE (overlay.getGlowBuffer() == buffer);
    EXPECT_EQ (overlay.getGlowBuffer().getBounds(), juce::Rectangle<int> (300, 250));
    EXPECT_EQ (alphaAt (overlay.getGlowBuffer(), 150, 125), 0) << "a new buffer starts clear";

    // No tick runs between the resize and this paint, so the paint has to fill the new, clear
    // buffer from the intensities the overlay kept.
    const auto image = render (overlay);
    EXPECT_EQ (overlay.getFeatherMask().getBounds(), juce::Rectangle<int> (300, 250))
        << "rebuilt for the new size";
    EXPECT_EQ (alphaAt (image, 80, 80), 0);
    EXPECT_GT (alphaAt (image, 150, 125), 0);
}

TEST (GlowOverlay, PanelMaskPaintMatchesThePerPixelDescription)
{
    const auto mask = panelMask();
    ASSERT_TRUE (mask.isValid());

    GlowOverlay overlay ({});
    overlay.setMaskImage (mask);
    overlay.setSize (400, 400);
    overlay.triggerFlash();

    // Over a busy background, so that anything drawn where nothing should be shows.
    juce::Image background (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
    {
        // A fixed seed gives the same background on each run. Channels are drawn from 0 up to the
        // alpha, which keeps the pixels valid in premultiplied form.
        juce::Random random (0xb6);
        const juce::Image::BitmapData data (background, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
            {
                const auto a = (juce::uint8) random.nextInt (256);
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))
                    ->setARGB (a, (juce::uint8) random.nextInt (a + 1), (juce::uint8) random.nextInt (a + 1),
                               (juce::uint8) random.nextInt (a + 1));
            }
    }

    struct Moment
    {
        int ticks;
        float x, y;
        bool breathing;
    };

    // Mid-flash, pointer moves (in and out of the window), breathing, and the steady ambient glow.
    for (auto m :
         {Moment{12, 0.2f, 0.85f, false}, Moment{3, 0.6f, 0.4f, false}, Moment{20, -1.0f, 0.5f, true},
          Moment{40, 1.0f, 1.0f, true}, Moment{100, 0.5f, 0.02f, false}})
    {
        // The moments follow one another on the same overlay, so ticks add up: the second one is
        // still inside the flash at tick 15, and the third starts there and runs past its end into
        // breathing.
        SCOPED_TRACE (m.ticks);
        overlay.setGlowPosition (m.x, m.y);
        overlay.setBreathing (m.breathing);
        tick (overlay, m.ticks);

        // Both painters start from their own copy of the same background, and no tick runs between
        // them, so a difference can come only from how they paint.
        auto fast = background.createCopy();
        auto slow = background.createCopy();
        juce::Image scratch (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
        {
            juce::Graphics g (fast);
            overlay.paintEntireComponent (g, false);
        }
        {
            juce::Graphics g (slow);
            glowreference::paintPerPixel (g, overlay, scratch);
        }

        EXPECT_TRUE (sameBytes (fast, slow));
        // Two painters that both drew nothing would agree as well, so the glow must be seen to
        // change the picture.
        EXPECT_FALSE (sameBytes (fast, background)) << "the glow shows";
        EXPECT_EQ (storedPixel (fast, 200, 200), storedPixel (background, 200, 200)) << "not over the panel";
        EXPECT_EQ (storedPixel (fast, 100, 250), storedPixel (background, 100, 250));
    }
}

namespace
{
// The colour a probe expects: the constant white of the centre, or one of the two tints set in
// tintedConfig.
enum class Hue
{
    white,
    inner,
    outer
};

struct GradientProbe
{
    int x, y;
    int alpha;
    Hue hue;
};

// Tints that tell the stops apart: inner red, outer blue, against the constant white.
GlowConfig tintedConfig()
{
    GlowConfig config;
    config.outerTint = juce::Colour (0xff0000ff);
    config.innerTint = juce::Colour (0xffff0000);
    config.riseRate = 1.0f; // one tick reaches each target
    return config;
}

void expectGradient (GlowOverlay& overlay, std::initializer_list<GradientProbe> probes)
{
    const auto image = render (overlay);

    for (const auto& p : probes)
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        // getPixelAt gives the colour with the alpha divided out, so the hue can be judged apart
        // from the strength.
        const auto colour = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR ((int) colour.getAlpha(), p.alpha, 2);

        // Faint pixels hold their channels in too few steps to judge a hue: at alpha 8, one step
        // of a stored channel is worth about 32 of 255.
        if (p.alpha < 20)
            continue;

        // The margin of 10 allows for one stored step at the faintest hue checked, alpha 26, where
        // 255 / 26 is about 10.
        const auto high = [] (juce::uint8 v) { return v >= 245; };
        const auto low = [] (juce::uint8 v) { return v <= 10; };
        const auto r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
        const auto hueMatches = p.hue == Hue::white   ? high (r) && high (g) && high (b)
                                : p.hue == Hue::inner ? high (r) && low (g) && low (b)
                                                      : low (r) && low (g) && high (b);
        EXPECT_TRUE (hueMatches) << colour.toString();
    }
}
}

TEST (GlowOverlay, PulseGradientStops)
{
    // With the peak at 1 and the ambient glow off, the alphas show the strengths of the stops
    // directly: 217 is 0.85 of 255, 153 is 0.6, 89 is 0.35, 51 is 0.2 and 26 is 0.1.
    auto config = tintedConfig();
    config.flashStep = juce::MathConstants<float>::halfPi; // the first tick's target is the full peak
    config.pulsePeak = 1.0f;
    config.ambientLevel = 0.0f;
    GlowOverlay overlay (config);
    overlay.setSize (400, 400);
    overlay.triggerFlash();
    tick (overlay, 1);
    ASSERT_FLOAT_EQ (overlay.getPulseIntensity(), 1.0f);
    ASSERT_EQ (overlay.getAmbientIntensity(), 0.0f);

    // Radius 0.95 x 400 = 380 px around the centre; probes sit on the stops (diagonals for the far ones).
    expectGradient (overlay, {
                                 {200, 200, 255, Hue::white},
                                 {238, 200, 217, Hue::white}, // 0.1
                                 {295, 200, 153, Hue::inner}, // 0.25
                                 {200, 48, 89, Hue::inner},   // 0.4
                                 {348, 348, 51, Hue::outer},  // 0.55
                                 {388, 388, 26, Hue::outer},  // 0.7
                             });
}

TEST (GlowOverlay, PulseGradientEndsOnTheTransparentEndColourBeforeTheLastStop)
{
    // Saturated so that the 0.7 stop is opaque and the last added stop half transparent: between
    // 0.7 and 1.0 the light fades towards the end colour (alpha 0), not towards that last stop.
    auto config = tintedConfig();
    config.flashStep = juce::MathConstants<float>::halfPi;
    config.pulsePeak = 10.0f;
    config.ambientLevel = 0.0f;
    GlowOverlay overlay (config);
    overlay.setSize (400, 400);
    overlay.triggerFlash();
    // At (399, 399) the fade leaves 255 x (1 - 0.135) = 220. A fade towards a half transparent
    // last stop would leave about 238, well outside the tolerance of 2.
    tick (overlay, 1);

    // (399, 399) lies 281 px out: 0.135 of the way from the 0.7 stop to 1.0.
    expectGradient (overlay, {{388, 388, 255, Hue::outer}, {399, 399, 220, Hue::outer}});
}

TEST (GlowOverlay, AmbientGradientStops)
{
    auto config = tintedConfig();
    config.ambientLevel = 1.0f;
    config.ambientRadius = 1.0f;
    GlowOverlay overlay (config);
    overlay.setSize (400, 400);
    // Away from the middle, so the probes also prove that the gradient moves with its position.
    // The distances are 60, 120, 200 and about 280 px, which are the stops at 0.15, 0.3, 0.5 and
    // 0.7 of the 400 px radius, and (399, 0) is about 424 px out.
    overlay.setGlowPosition (0.25f, 0.75f);
    tick (overlay, 1);
    ASSERT_EQ (overlay.getPulseIntensity(), 0.0f);
    ASSERT_FLOAT_EQ (overlay.getAmbientIntensity(), 1.0f);

    // Radius 1.0 x 400 px around (100, 300).
    expectGradient (overlay, {
                                 {100, 300, 255, Hue::white},
                                 {160, 300, 191, Hue::white}, // 0.15
                                 {100, 180, 115, Hue::inner}, // 0.3
                                 {300, 300, 38, Hue::outer},  // 0.5
                                 {298, 102, 8, Hue::outer},   // 0.7
                                 {399, 0, 0, Hue::outer},     // beyond the radius
                             });
}

// A tick repaints only when its frame would differ from the last, and then only where the glow can show:
// never over the panel. Through a flash, breathing, a pointer move and the long settling afterwards.
TEST (GlowOverlay, TicksRepaintExactlyWhatChangesAndNeverThePanel)
{
    // One overlay can't serve both roles, because rendering it would be a paint that the recorded
    // requests did not cause. The twins get the same calls and so hold the same state.
    GlowOverlay watched ({}), drawn ({});
    for (auto* overlay : {&watched, &drawn})
    {
        overlay->setMaskImage (panelMask());
        overlay->setSize (400, 400);
        overlay->setGlowPosition (0.1f, 0.9f);
        overlay->triggerFlash();
    }
    render (drawn);

    int repaints = 0;
    juce::RectangleList<int> areas;
    // Attached after the set-up, so requests made by sizing and the mask are not counted.
    countRepaints (watched, repaints, &areas);

    const auto step = [&] (int tick)
    {
        // Breathing goes on at tick 40 and off at tick 120; in between, at tick 60, the pointer
        // position jumps across the window.
        if (tick == 40 || tick == 120)
            for (auto* overlay : {&watched, &drawn})
                overlay->setBreathing (tick == 40);
        if (tick == 60)
            for (auto* overlay : {&watched, &drawn})
                overlay->setGlowPosition (0.9f, 0.2f);
        watched.timerCallback();
        drawn.timerCallback();
    };

    // The first tick may repaint everything: the watched overlay has not painted, so has no feather mask yet.
    step (0);
    int quietTicks = 0;
    for (int tick = 1; tick < 400; ++tick)
    {
        SCOPED_TRACE ("tick " + std::to_string (tick));
        const auto before = render (drawn);
        areas.clear();
        if (tick == 1)
            render (watched); // builds its mask as a paint would; the counter draws nothing
        step (tick);
        const auto after = render (drawn);

        if (areas.isEmpty())
        {
            ++quietTicks;
            // A missed repaint would leave an old picture on the screen, so silence is accepted
            // only if the frame is the same to the byte.
            ASSERT_TRUE (sameBytes (before, after)) << "a tick without a repaint must not change the frame";
            continue;
        }

        ASSERT_FALSE (areas.containsPoint ({200, 200})) << "the panel is never repainted";
        // Checked in one direction: the requests may cover more than what changed, but every
        // changed rectangle has to lie inside them.
        for (const auto& p : changedPixels (before, after))
            ASSERT_TRUE (areas.containsRectangle (p)) << p.getPosition().toString();
    }
    // Nothing new happens after tick 120, so most of the 280 ticks that follow have only a fading
    // pulse to show and then nothing.
    EXPECT_GT (quietTicks, 100) << "a settled glow costs nothing";
    EXPECT_EQ (watched.getGlowArea().getBounds(), drawn.getGlowArea().getBounds());
}

// The area ticks repaint holds every pixel the cut glow can show, and little else.
TEST (GlowOverlay, GlowAreaCoversWhatTheMaskLetsShow)
{
    GlowOverlay overlay ({});
    overlay.setMaskImage (panelMask());
    overlay.setSize (400, 400);
    tick (overlay, 1);
    // Painting builds the feather mask and, from it, the glow area checked below.
    render (overlay);

    const auto& area = overlay.getGlowArea();
    const juce::Image::BitmapData factors (overlay.getFeatherMask(), juce::Image::BitmapData::readOnly);
    long covered = 0, shown = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const auto inArea = area.containsPoint ({x, y});
            covered += inArea ? 1 : 0;
            // The mask holds one byte per pixel, and a factor of 0 lets no light through at any
            // intensity, so those pixels need not be in the area.
            if (*factors.getPixelPointer (x, y) != 0)
            {
                ++shown;
                ASSERT_TRUE (inArea) << x << ", " << y;
                // A pixel on every side, for the resampled factors of a denser display.
                for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                {
                    // Neighbours outside the overlay don't exist and can't be asked for.
                    if (juce::isPositiveAndBelow (x + dx, 400) && juce::isPositiveAndBelow (y + dy, 400))
                    {
                        ASSERT_TRUE (area.containsPoint ({x + dx, y + dy})) << x << ", " << y;
                    }
                }
            }
        }
    // At most an eighth more than what can show: 80000 visible pixels would allow fewer than 90000
    // in the area.
    EXPECT_LT (covered, shown + shown / 8) << "the area stays close to the margin around the panel";
}

// On a display with two or three times the pixels the glow, smooth as it is, is the window-sized picture
// magnified rather than resampled or rendered again: each of its pixels covers a square of the display's,
// byte for byte, and the panel stays untouched.
TEST (GlowOverlay, AtAWholeScaleItIsTheWindowSizedPictureMagnified)
{
    GlowOverlay overlay ({});
    overlay.setMaskImage (panelMask());
    overlay.setSize (400, 400);
    overlay.setGlowPosition (0.15f, 0.8f);
    overlay.triggerFlash();
    // Tick 14 is in the middle of the flash, so the pulse and the ambient glow are both in the
    // picture.
    tick (overlay, 14);

    const auto atOne = render (overlay);
    juce::Image atTwo;
    for (const int factor : {2, 3})
    {
        SCOPED_TRACE ("scale " + std::to_string (factor));
        juce::Image magnified (juce::Image::ARGB, 400 * factor, 400 * factor, true,
                               juce::SoftwareImageType());
        {
            juce::Graphics g (magnified);
            // The overlay is told of the scale by nothing but this transform on the context it
            // paints into.
            g.addTransform (juce::AffineTransform::scale ((float) factor));
            overlay.paintEntireComponent (g, false);
        }

        // Mismatches are counted and reported once, since at factor 3 there are 1.44 million
        // pixels to compare.
        int differing = 0;
        const juce::Image::BitmapData data (magnified, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 400 * factor; ++y)
            for (int x = 0; x < 400 * factor; ++x)
                differing +=
                    reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB() !=
                            storedPixel (atOne, x / factor, y / factor)
                        ? 1
                        : 0;
        EXPECT_EQ (differing, 0);
        if (factor == 2)
            atTwo = magnified;
    }

    // These are pixels of the doubled picture: they stand for (200, 200), (100, 250) and (300,
    // 130) in the window.
    for (auto p : {juce::Point<int> (400, 400), juce::Point<int> (200, 500), juce::Point<int> (600, 260)})
        EXPECT_EQ (alphaAt (atTwo, p.x, p.y), 0) << "over the panel, " << p.toString();
    EXPECT_GT (alphaAt (atTwo, 60, 700), 10) << "the glow shows where the pointer is";
}

// A screen repainted only where the ticks ask, at the display's scale, as the window system would: each
// area cleared, then painted under a clip of the areas. Whatever happens between ticks (a paint of another
// part of the window, a window that stops painting for a while, a new position, the glow going), it must
// show what painting the whole overlay shows. At whole scales the ticks' repaints cost less than the glow's
// area piece by piece, in far fewer rectangles.
TEST (GlowOverlay, AScreenRepaintedWhereTicksAskShowsTheWholeGlow)
{
    // repaintsLess says whether the ticks must ask for clearly less than the whole glow area,
    // which is expected at whole scales and not at 1.5.
    struct Scale
    {
        float scale;
        bool repaintsLess;
    };
    for (const auto& each : {Scale{1.0f, true}, Scale{2.0f, true}, Scale{1.5f, false}})
    {
        const auto scale = each.scale;
        const auto size = juce::roundToInt (400.0f * scale);
        SCOPED_TRACE ("scale " + std::to_string (scale));

        GlowOverlay watched ({}), truth ({});
        // The requests reach the holder, which counts them; the overlay paints itself.
        juce::Component holder;
        holder.setSize (400, 400);
        holder.addAndMakeVisible (watched);
        int repaints = 0;
        juce::RectangleList<int> areas;
        countRepaints (holder, repaints, &areas);
        for (auto* overlay : {&watched, &truth})
        {
            overlay->setMaskImage (panelMask());
            overlay->setBounds (0, 0, 400, 400);
            overlay->setGlowPosition (0.1f, 0.9f);
            overlay->triggerFlash();
        }

        juce::Image screen (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
        const auto paintOnScreen = [&] (const juce::RectangleList<int>& where)
        {
            // Requests are in window units and the screen is in display pixels, so each rectangle
            // grows to whole pixels: at 1.5, columns 1 to 2 become 1.5 to 3 and are widened to 1
            // to 3.
            juce::RectangleList<int> pixels;
            for (const auto& r : where)
                pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
            // The glow is blended over what is there, so the old light must go first or it would
            // add up.
            for (const auto& r : pixels)
                screen.clear (r);
            juce::Graphics g (screen);
            // The clip is given in display pixels and must be set before the transform, which
            // would otherwise scale it a second time.
            g.reduceClipRegion (pixels);
            g.addTransform (juce::AffineTransform::scale (scale));
            watched.paintEntireComponent (g, false);
        };
        // The reference is painted whole and without a clip each time, so it can't carry over
        // anything from earlier partial paints.
        const auto wholePicture = [&]
        {
            juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            truth.paintEntireComponent (g, false);
            return image;
        };
        const auto both = [&] (auto&& change)
        {
            change (watched);
            change (truth);
        };

        tick (watched, 1);
        tick (truth, 1);
        // The first paint covers everything. It also builds the feather mask, without which the
        // glow area counted next would not be known.
        paintOnScreen (juce::Rectangle<int> (0, 0, 400, 400));
        const auto glowPixels = [&]
        {
            long n = 0;
            for (const auto& r : watched.getGlowArea())
                n += (long) r.getWidth() * r.getHeight();
            return n;
        }();
        ASSERT_GT (glowPixels, 0);

        // What a repaint costs the display path: its pixels, and for each rectangle as many again as the
        // overlay reckons one costs.
        const auto rectangleCost = (double) GlowOverlay::repaintRectangleCost / (scale * scale);
        const auto glowAreaCost =
            (double) glowPixels + rectangleCost * watched.getGlowArea().getNumRectangles();
        long repainted = 0, ticksWithRepaints = 0, rectangles = 0;
        juce::RectangleList<int> pending;
        for (int t = 1; t < 260; ++t)
        {
            SCOPED_TRACE ("tick " + std::to_string (t));
            if (t == 30 || t == 200)
                both ([t] (GlowOverlay& o) { o.setBreathing (t == 30); });
            if (t == 60)
                both ([] (GlowOverlay& o) { o.setGlowPosition (0.9f, 0.2f); });
            if (t == 90)
                both ([] (GlowOverlay& o) { o.triggerFlash(); });

            areas.clear();
            both ([] (GlowOverlay& o) { o.timerCallback(); });
            // A window that stops painting for a while, and then paints all it was asked to.
            if (t >= 150 && t < 160)
            {
                // For nine ticks the requests pile up unpainted, and tick 159 paints them
                // together. The overlay must not assume that a request was painted by the time of
                // the next tick.
                pending.add (areas);
                if (t < 159)
                    continue;
                areas = pending;
            }

            // Between a tick's request and its paint, a new position and a paint of the meter's dots, which
            // shows the new position there; the screen catches up with the next tick.
            if (t == 120)
            {
                // The position changes after the request was made, so the small paint shows the
                // new glow and its surroundings may still show the old one. The comparison is
                // skipped for this tick, and tick 121 has to ask for whatever puts the screen
                // right.
                both ([] (GlowOverlay& o) { o.setGlowPosition (0.3f, 0.2f); });
                paintOnScreen (juce::Rectangle<int> (0, 300, 40, 40));
                paintOnScreen (areas);
                continue;
            }

            for (const auto& r : areas)
                repainted += (long) r.getWidth() * r.getHeight();
            rectangles += areas.getNumRectangles();
            ticksWithRepaints += areas.isEmpty() ? 0 : 1;
            if (!areas.isEmpty())
                paintOnScreen (areas);
            // Also checked on ticks without a request, where the screen is left alone and must
            // already be correct.
            ASSERT_TRUE (sameBytes (screen, wholePicture()));
        }

        // Makes sure the averages below rest on many repaints, and that they don't divide by zero.
        ASSERT_GT (ticksWithRepaints, 100);
        // The average part of the glow area that a repainting tick asks for; costShare adds the
        // price of the rectangles to both sides of the same comparison.
        const auto share = (double) repainted / (double) (ticksWithRepaints * glowPixels);
        const auto costShare = ((double) repainted + rectangleCost * (double) rectangles) /
                               ((double) ticksWithRepaints * glowAreaCost);
        if (each.repaintsLess)
        {
            EXPECT_LT (costShare, 0.95);
            // On average a repaint must use fewer than a third of the rectangles that make up the
            // glow area.
            EXPECT_LT (rectangles, ticksWithRepaints * watched.getGlowArea().getNumRectangles() / 3);
        }
        else
        {
            // At a fractional scale the ticks that repaint ask for practically the whole glow
            // area.
            EXPECT_GT (share, 0.99);
        }
    }
}
