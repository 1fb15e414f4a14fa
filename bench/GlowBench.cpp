#include "BinaryData.h"
#include "GlowFeatherMask.h"
#include "GlowOverlay.h"
#include "GlowReferencePasses.h"

#include <benchmark/benchmark.h>

namespace
{
juce::Image panelMask()
{
    // ImageCache hands out a shared image for the same data, so callers must not write to its
    // pixels.
    return juce::ImageCache::getFromMemory (BinaryData::TORVALE_glow_mask_png,
                                            BinaryData::TORVALE_glow_mask_pngSize);
}

// The overlay as the window has it, mid-flash with the pointer off centre, its feather mask built.
struct PaintSetup
{
    PaintSetup()
    {
        overlay.setMaskImage (panelMask());
        overlay.setSize (400, 400);
        overlay.setGlowPosition (0.3f, 0.7f);
        overlay.triggerFlash();
        // The ticks are called directly, with no wait for a running timer.
        for (int i = 0; i < 15; ++i)
            overlay.timerCallback();

        juce::Graphics g (target);
        // This paint has to come last in the setup: later benchmarks read getFeatherMask and
        // getGlowBuffer without painting the overlay first.
        overlay.paint (g);
    }

    GlowOverlay overlay{GlowConfig{}};
    // The software image type keeps drawing in JUCE's own renderer on every platform.
    juce::Image target{juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType()};
    juce::Image scratch{juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType()};
};

void BM_GlowPaint_Fast (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        juce::Graphics g (setup.target);
        setup.overlay.paint (g);
        // Makes the compiler treat the pixels as read, so it cannot drop the writes to them.
        benchmark::ClobberMemory();
    }
}

// The pointer moving every frame: the ambient glow's indices are worked out again each time.
void BM_GlowPaint_Fast_PointerMoving (benchmark::State& state)
{
    PaintSetup setup;
    auto right = false;
    for (auto _ : state)
    {
        // Flipping first makes even the first iteration a move: the setup left the pointer at 0.3,
        // so the positions run 0.32, 0.3, 0.32 and so on.
        right = !right;
        setup.overlay.setGlowPosition (right ? 0.32f : 0.3f, 0.7f);
        juce::Graphics g (setup.target);
        setup.overlay.paint (g);
        benchmark::ClobberMemory();
    }
}

void BM_GlowPaint_PerPixel (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        juce::Graphics g (setup.target);
        glowreference::paintPerPixel (g, setup.overlay, setup.scratch);
        benchmark::ClobberMemory();
    }
}

// The parts of one paint on their own: the gradients through Graphics and from kept indices, and
// each masking pass.
void BM_GlowRender_Graphics (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        // The position repeats the one set in PaintSetup; change both together, or this renders a
        // different glow from the paint benchmarks.
        renderGlowImage (setup.scratch, setup.overlay.getConfig(), setup.overlay.getPulseIntensity(),
                         setup.overlay.getAmbientIntensity(), 0.3f, 0.7f);
        benchmark::ClobberMemory();
    }
}

void BM_GlowRender_KeptIndices (benchmark::State& state)
{
    PaintSetup setup;
    // Lives outside the loop so that what it keeps from one render is there for the next; built
    // inside, each pass would time a fresh renderer.
    GlowRenderer renderer;
    for (auto _ : state)
    {
        renderer.render (setup.scratch, setup.overlay.getConfig(), setup.overlay.getPulseIntensity(),
                         setup.overlay.getAmbientIntensity(), 0.3f, 0.7f, setup.overlay.getFeatherMask());
        benchmark::ClobberMemory();
    }
}

void BM_GlowDraw (benchmark::State& state)
{
    PaintSetup setup;
    // Found once before timing, so the loop pays for excluding the rectangles but not for working
    // them out.
    const auto cut = getGlowFeatherMaskCutRectangles (setup.overlay.getFeatherMask(), 4);
    for (auto _ : state)
    {
        juce::Graphics g (setup.target);
        // The clip belongs to the Graphics object, so each new one needs the exclusions again.
        for (const auto& r : cut)
            g.excludeClipRegion (r);
        g.drawImageAt (setup.overlay.getGlowBuffer(), 0, 0);
        benchmark::ClobberMemory();
    }
}

// The same draw without the exclusions; the gap to BM_GlowDraw is the net effect of clipping.
void BM_GlowDraw_Unclipped (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        juce::Graphics g (setup.target);
        g.drawImageAt (setup.overlay.getGlowBuffer(), 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_GlowMaskPass_Fast (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        applyGlowFeatherMask (setup.scratch, setup.overlay.getFeatherMask());
        benchmark::ClobberMemory();
    }
}

void BM_GlowMaskPass_PerPixel (benchmark::State& state)
{
    PaintSetup setup;
    for (auto _ : state)
    {
        glowreference::applyFeatherMaskPerPixel (setup.scratch, setup.overlay.getFeatherMask());
        benchmark::ClobberMemory();
    }
}

void BM_GlowFeatherMaskBuild (benchmark::State& state)
{
    const auto mask = panelMask();
    // Consumes the returned mask so the build is not optimised away; releasing the temporary is
    // timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize (buildGlowFeatherMask (mask, 400, 400, 37, 37, 8));
}

void BM_GlowFeatherMaskBuild_SquareSearch (benchmark::State& state)
{
    const auto mask = panelMask();
    // Keep these arguments equal to those in BM_GlowFeatherMaskBuild, or the two builds no longer
    // compare.
    for (auto _ : state)
        benchmark::DoNotOptimize (glowreference::buildFeatherMaskBySearch (mask, 400, 400, 37, 37, 8));
}

// A breathing glow as a playing window shows it: a new look every tick, painted over an opaque frame
// clipped to where the glow can show, at the display's scale.
void glowBreathingFrame (benchmark::State& state, float scale)
{
    PaintSetup setup;
    setup.overlay.setBreathing (true);
    const auto size = juce::roundToInt (400.0f * scale);
    juce::Image frame (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        // The tick is inside the loop, so its cost counts towards the frame.
        setup.overlay.timerCallback();
        juce::Graphics g (frame);
        // The scale must come before the clip, because the glow area is in the overlay's 400 by
        // 400 coordinates. At scale 2 the frame is 800 pixels wide, and an area ending at 400 then
        // reaches pixel 800; clipped first, it would stop halfway.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (setup.overlay.getGlowArea());
        setup.overlay.paint (g);
        benchmark::ClobberMemory();
    }
}

// The tick of that frame alone: the render of the new look and the search for the pixels it changed. The
// paint that follows draws nothing, as one outside the glow's area would, and only answers the repaint, so
// that the next tick renders ahead again.
void BM_GlowBreathingTick (benchmark::State& state)
{
    PaintSetup setup;
    setup.overlay.setBreathing (true);
    juce::Image frame (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        setup.overlay.timerCallback();
        juce::Graphics g (frame);
        g.excludeClipRegion (frame.getBounds());
        setup.overlay.paint (g);
        benchmark::ClobberMemory();
    }
}

void BM_GlowBreathingFrame (benchmark::State& state)
{
    glowBreathingFrame (state, 1.0f);
}

void BM_GlowBreathingFrameAtScale2 (benchmark::State& state)
{
    glowBreathingFrame (state, 2.0f);
}
}

BENCHMARK (BM_GlowBreathingTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowBreathingFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowBreathingFrameAtScale2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowPaint_Fast)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowPaint_Fast_PointerMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowPaint_PerPixel)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowRender_Graphics)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowRender_KeptIndices)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowDraw)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowDraw_Unclipped)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowMaskPass_Fast)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowMaskPass_PerPixel)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowFeatherMaskBuild)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GlowFeatherMaskBuild_SquareSearch)->Unit (benchmark::kMillisecond);
