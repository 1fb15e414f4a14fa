// The window keeps its face and its controls as ready pictures. What it paints from them must be what
// drawing everything directly, frame after frame, would give: the same bytes, at every display scale.
#include "../meter-glow/ComponentTestHelpers.h"
#include "ControlDrawing.h"
#include "ControlGeometry.h"
#include "EditorFace.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace edtest;

namespace
{
// The window's own drawing (no children), straight from the parameter values.
void paintDirectly (juce::Graphics& g, TORVALEAudioProcessorEditor& e, float threshold, float attack,
                    float release)
{
    const auto n = [] (float v, float lo, float hi) { return (v - lo) / (hi - lo); };
    paintEditorFace (g, EditorProbe::backgroundImage (e), {0.0f, 0.0f, 400.0f, 400.0f});
    ControlDrawing::drawHandle (g, EditorProbe::handleImage (e), 124.0f,
                                294.0f - 125.0f * n (threshold, -80.0f, -10.0f));
    const auto& pointer = EditorProbe::attackPointerImage (e);
    ControlDrawing::drawPointer (g, pointer, {200.0f, 182.0f},
                                 ControlGeometry::pointerAngle (n (attack, 0.1f, 50.0f)));
    ControlDrawing::drawPointer (g, pointer, {200.0f, 262.0f},
                                 ControlGeometry::pointerAngle (n (release, 5.0f, 500.0f)));
}

int differingRows (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int rows = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        rows += std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y),
                             (size_t) (a.getWidth() * pa.pixelStride)) != 0
                    ? 1
                    : 0;
    return rows;
}
} // namespace

TEST (EditorCache, CachedFramesMatchDirectDrawingAtEveryScale)
{
    struct Values
    {
        float threshold, attack, release;
    };
    const Values sequence[] = {{-68.0f, 26.0f, 200.0f}, {-68.0f, 26.0f, 200.0f}, {-41.3f, 26.0f, 200.0f},
                               {-41.3f, 3.7f, 488.8f},  {-80.0f, 50.0f, 5.0f},   {-80.0f, 50.0f, 5.0f}};

    for (const bool withPicture : {true, false})
    {
        OpenWindow w;
        // The window's own drawing alone: the pieces the glow would draw with the picture stay the window's.
        EditorProbe::setGlowDrawsItsPieces (w.window(), false);
        if (!withPicture)
            EditorProbe::setBackgroundImage (w.window(), {});
        // A first frame lets the glow find its area, which the window then copies its layers in pieces of.
        static_cast<juce::Timer&> (*EditorProbe::glow (w.window())).timerCallback();
        w.render();
        ASSERT_FALSE (EditorProbe::glow (w.window())->getGlowArea().isEmpty());

        for (const float scale : {1.0f, 2.0f, 1.5f, 1.0f})
            for (const auto& v : sequence)
            {
                SCOPED_TRACE ("scale " + std::to_string (scale) + (withPicture ? "" : ", no picture") + ", " +
                              std::to_string (v.threshold) + " dB " + std::to_string (v.attack) + " ms " +
                              std::to_string (v.release) + " ms");
                w.setHostValue (ParameterIDs::threshold, v.threshold);
                w.setHostValue (ParameterIDs::attack, v.attack);
                w.setHostValue (ParameterIDs::release, v.release);

                const auto size = juce::roundToInt (400.0f * scale);
                juce::Image direct (juce::Image::ARGB, size, size, true);
                juce::Image cached (juce::Image::ARGB, size, size, true);
                {
                    juce::Graphics g (direct);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    paintDirectly (g, w.window(), v.threshold, v.attack, v.release);
                }
                {
                    juce::Graphics g (cached);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    w.window().paint (g);
                }
                EXPECT_TRUE (EditorProbe::hasCachedLayers (w.window()));
                EXPECT_EQ (differingRows (direct, cached), 0);
            }
    }
}

// Where nothing else is drawn on the glow's area, the glow draws it together with the picture under it.
// The screen must get the same bytes as from the picture copied and the glow blended over it, whatever
// changes between frames, and pieces that the meter or a bubble touch keep their layers.
TEST (EditorCache, GlowDrawnWithThePictureGivesTheLayersBytes)
{
    // A window of its own for each scale, so that what the glow keeps from one frame to the next is tested
    // at that scale alone.
    struct Scale
    {
        float scale;
        bool wholePixels; // whether the pieces fall on whole pixels
    };
    for (const auto& each : {Scale{1.0f, true}, Scale{2.0f, true}, Scale{3.0f, true}, Scale{1.5f, false}})
    {
        const auto scale = each.scale;
        const auto wholePixels = each.wholePixels;
        OpenWindow w;
        w.processor->transportRunning.store (true);
        w.processor->channelReductionDb[0].store (12.0f);
        w.processor->signalPresent.store (true);
        auto& window = w.window();

        const auto paint = [&window, scale] (bool together)
        {
            EditorProbe::setGlowDrawsItsPieces (window, together);
            const auto size = juce::roundToInt (400.0f * scale);
            juce::Image image (juce::Image::ARGB, size, size, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            window.paintEntireComponent (g, true);
            return image;
        };

        struct Step
        {
            const char* what;
            std::function<void()> change;
            bool drawnTogether;
        };
        const auto frames = [&window] (int count)
        {
            for (int i = 0; i < count; ++i)
                EditorProbe::frame (window);
        };
        const Step steps[] = {
            {"before the first tick", [] {}, false},
            // The first paint of the glow finds its area.
            {"flash", [&] { frames (1); }, false},
            {"flash again", [&] { frames (1); }, true},
            {"breathing", [&] { frames (30); }, true},
            // Frame by frame, a frame's glow changes only part of what was composed for the last.
            {"next frame", [&] { frames (1); }, true},
            {"and the next", [&] { frames (1); }, true},
            {"pointer moved",
             [&]
             {
                 w.move (60.0f, 340.0f);
                 frames (1);
             },
             true},
            {"host moves a control", [&] { w.setHostValue (ParameterIDs::release, 444.4f); }, true},
            {"new picture",
             [&]
             { EditorProbe::setBackgroundImage (window, solidImage (826, 826, juce::Colour (0xff3a5f8c))); },
             true},
            {"signal gone",
             [&]
             {
                 w.processor->signalPresent.store (false);
                 frames (40);
             },
             true},
        };

        int allPieces = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (std::string (step.what) + ", scale " + std::to_string (scale));
            step.change();
            const auto together = paint (true);
            if (step.drawnTogether && wholePixels)
                EXPECT_GT (EditorProbe::piecesDrawnWithGlow (window), 20);
            else
                EXPECT_EQ (EditorProbe::piecesDrawnWithGlow (window), 0);
            allPieces = EditorProbe::piecesDrawnWithGlow (window);
            const auto layered = paint (false);
            EXPECT_EQ (EditorProbe::piecesDrawnWithGlow (window), 0);
            EXPECT_EQ (differingRows (layered, together), 0);
        }

        // A bubble on the glow's area: the pieces under it keep their layers, so the glow stays over it.
        if (!wholePixels)
            continue;
        w.move (200.0f, 182.0f);
        w.tick();
        auto& bubble = EditorProbe::attackBubble (window);
        ASSERT_TRUE (bubble.isVisible());
        bubble.setBounds (4, 4, 60, 20);
        SCOPED_TRACE ("bubble, scale " + std::to_string (scale));
        const auto together = paint (true);
        EXPECT_GT (EditorProbe::piecesDrawnWithGlow (window), 0);
        EXPECT_LT (EditorProbe::piecesDrawnWithGlow (window), allPieces);
        EXPECT_EQ (differingRows (paint (false), together), 0);
    }
}

TEST (EditorCache, ControlsMovedByTheHostShowInTheNextFrame)
{
    OpenWindow w;
    const auto before = w.render();
    w.setHostValue (ParameterIDs::release, 444.4f);
    const auto after = w.render();
    EXPECT_GT (differingRows (before, after), 0);
    w.setHostValue (ParameterIDs::release, 200.0f);
    EXPECT_EQ (differingRows (before, w.render()), 0);
}

// The window's own drawing is repainted only when it would show something new: a steady window costs its
// ticks nothing (the meter and the glow repaint their own changes), a control moved by the host or a
// bubble that comes or goes repaints it.
TEST (EditorCache, TicksRepaintTheWindowOnlyWhenWhatItDrawsChanges)
{
    OpenWindow w;
    w.tick (2);
    int repaints = 0;
    juce::RectangleList<int> areas;
    componenttest::countRepaints (w.window(), repaints, &areas);
    const auto whole = w.window().getLocalBounds();

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool repaintsWindow;
    };
    const Step steps[] = {
        {"steady", [] {}, false},
        {"host moves release", [&] { w.setHostValue (ParameterIDs::release, 444.4f); }, true},
        {"steady again", [] {}, false},
        {"pointer onto the attack knob", [&] { w.move (200.0f, 182.0f); }, true},
        {"pointer still there", [&] { w.move (201.0f, 182.0f); }, false},
        {"pointer away", [&] { w.move (5.0f, 5.0f); }, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        repaints = 0;
        areas.clear();
        step.change();
        w.tick (3);
        EXPECT_EQ (areas.containsRectangle (whole), step.repaintsWindow);
        if (!step.repaintsWindow)
        {
            EXPECT_EQ (repaints, 0);
        }
    }
}

// The screen as the window system keeps it: painted only where the window, its meter and its glow ask,
// frame after frame. It must always show what painting the whole window shows, at every display scale,
// though at whole ones the glow asks for less than its area and draws its pieces with the picture.
TEST (EditorCache, AScreenRepaintedWhereAskedShowsTheWholeWindow)
{
    for (const float scale : {1.0f, 2.0f, 1.5f})
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        OpenWindow w;
        w.processor->transportRunning.store (true);
        w.processor->signalPresent.store (true);
        auto& window = w.window();
        const auto size = juce::roundToInt (400.0f * scale);

        const auto paint = [&window, scale] (juce::Image& image, const juce::RectangleList<int>& where)
        {
            juce::RectangleList<int> pixels;
            for (const auto& r : where)
                pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
            juce::Graphics g (image);
            g.reduceClipRegion (pixels);
            g.addTransform (juce::AffineTransform::scale (scale));
            window.paintEntireComponent (g, true);
        };
        // Layered, so that nothing the glow keeps for drawing with the picture is taken for granted.
        const auto whole = [&]
        {
            juce::Image image (juce::Image::ARGB, size, size, true);
            EditorProbe::setGlowDrawsItsPieces (window, false);
            paint (image, window.getLocalBounds());
            EditorProbe::setGlowDrawsItsPieces (window, true);
            return image;
        };

        juce::Image screen (juce::Image::ARGB, size, size, true);
        int repaints = 0, composed = 0;
        juce::RectangleList<int> areas;
        // The counter stands in for the window's painting while installed.
        const auto frame = [&] (const std::function<void()>& change)
        {
            componenttest::countRepaints (window, repaints, &areas);
            areas.clear();
            change();
            EditorProbe::frame (window);
            window.setCachedComponentImage (nullptr);
            if (!areas.isEmpty())
                paint (screen, areas);
            composed = std::max (composed, EditorProbe::piecesDrawnWithGlow (window));
        };

        EditorProbe::frame (window);
        paint (screen, window.getLocalBounds());
        for (int t = 0; t < 90; ++t)
        {
            SCOPED_TRACE ("frame " + std::to_string (t));
            frame (
                [&]
                {
                    w.processor->channelReductionDb[0].store (t % 20 < 10 ? 12.0f : 0.0f);
                    if (t == 30)
                        w.setHostValue (ParameterIDs::release, 444.4f);
                    if (t == 45)
                        w.move (60.0f, 340.0f);
                    if (t == 60)
                        w.processor->signalPresent.store (false);
                });
            ASSERT_EQ (differingRows (screen, whole()), 0);
        }
        EXPECT_EQ (composed > 0, std::abs (scale - std::round (scale)) < 1.0e-4f)
            << "pieces drawn with the picture";
    }
}
