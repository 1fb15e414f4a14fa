// The open window's cost: it repaints completely 30 times a second, so one frame (window and children)
// times 30 is the share of a core it takes while open.
#include "EditorFace.h"
#include "EditorLayerCache.h"
#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
// A window as it runs most of the time: sweep over, meter lit, glow breathing, a bubble showing.
struct RunningWindow
{
    RunningWindow()
    {
        processor.transportRunning.store (true);
        processor.channelReductionDb[0].store (9.0f);
        processor.signalPresent.store (true);
        window.reset (dynamic_cast<TORVALEAudioProcessorEditor*> (processor.createEditor()));

        const auto now = juce::Time::getCurrentTime();
        window->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                             {200.0f, 150.0f}, {}, juce::MouseInputSource::defaultPressure,
                                             0.0f, 0.0f, 0.0f, 0.0f, window.get(), window.get(), now,
                                             {200.0f, 150.0f}, now, 0, false));
        for (int i = 0; i < 120; ++i)
            tick();
    }

    ~RunningWindow() { window.reset(); }

    void tick()
    {
        EditorProbe::tick (*window);
        static_cast<juce::Timer&> (EditorProbe::meter (*window)).timerCallback();
        if (auto* glow = EditorProbe::glow (*window))
            static_cast<juce::Timer&> (*glow).timerCallback();
    }

    void paintFrame (juce::Image& target)
    {
        juce::Graphics g (target);
        window->paintEntireComponent (g, true);
    }

    TORVALEAudioProcessor processor;
    std::unique_ptr<TORVALEAudioProcessorEditor> window;
};

// Times each frame with the wall clock and reports it as milliseconds per frame and as the share of one
// core that 30 such frames a second take.
class FrameClock
{
public:
    explicit FrameClock (benchmark::State& s)
        : state (s)
    {
    }

    void report()
    {
        const auto perFrame = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations());
        state.counters["ms_per_frame"] = perFrame * 1000.0;
        state.counters["core_percent_at_30fps"] = perFrame * 30.0 * 100.0;
    }

    template <typename Work>
    void time (Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

private:
    benchmark::State& state;
    double seconds = 0.0;
};

// One complete frame: the three timer ticks and the paint of the window with all its children.
void BM_EditorFrame (benchmark::State& state)
{
    RunningWindow running;
    juce::Image target (juce::Image::ARGB, 400, 400, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                running.tick();
                running.paintFrame (target);
                benchmark::DoNotOptimize (target.getPixelAt (200, 200));
            });
    clock.report();
}
BENCHMARK (BM_EditorFrame)->Unit (benchmark::kMillisecond);

// The same frame on a display with twice the pixel density.
void BM_EditorFrameAtScale2 (benchmark::State& state)
{
    RunningWindow running;
    juce::Image target (juce::Image::ARGB, 800, 800, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                running.tick();
                juce::Graphics g (target);
                g.addTransform (juce::AffineTransform::scale (2.0f));
                running.window->paintEntireComponent (g, true);
                benchmark::DoNotOptimize (target.getPixelAt (400, 400));
            });
    clock.report();
}
BENCHMARK (BM_EditorFrameAtScale2)->Unit (benchmark::kMillisecond);

// The face alone: the 826-pixel picture stretched on every frame, against the cached copy the window draws.
void BM_EditorFaceStretchedEveryFrame (benchmark::State& state)
{
    RunningWindow running;
    const auto picture = EditorProbe::backgroundImage (*running.window);
    juce::Image target (juce::Image::ARGB, 400, 400, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                juce::Graphics g (target);
                paintEditorFace (g, picture, {0.0f, 0.0f, 400.0f, 400.0f});
                benchmark::DoNotOptimize (target.getPixelAt (200, 200));
            });
    clock.report();
}
BENCHMARK (BM_EditorFaceStretchedEveryFrame)->Unit (benchmark::kMillisecond);

void BM_EditorFaceFromCache (benchmark::State& state)
{
    RunningWindow running;
    const auto picture = EditorProbe::backgroundImage (*running.window);
    EditorLayerCache face;
    juce::Image target (juce::Image::ARGB, 400, 400, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                juce::Graphics g (target);
                face.draw (g, {0, 0, 400, 400}, {},
                           [&picture] (juce::Graphics& layer) {
                               paintEditorFace (layer, picture, {0.0f, 0.0f, 400.0f, 400.0f});
                           });
                benchmark::DoNotOptimize (target.getPixelAt (200, 200));
            });
    clock.report();
}
BENCHMARK (BM_EditorFaceFromCache)->Unit (benchmark::kMillisecond);

// The window's own drawing without its children: face, handle, pointers, bubble.
void BM_EditorPaintWithoutChildren (benchmark::State& state)
{
    RunningWindow running;
    juce::Image target (juce::Image::ARGB, 400, 400, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                juce::Graphics g (target);
                running.window->paint (g);
                benchmark::DoNotOptimize (target.getPixelAt (200, 200));
            });
    clock.report();
}
BENCHMARK (BM_EditorPaintWithoutChildren)->Unit (benchmark::kMillisecond);

// The glow overlay's paint, the largest child.
void BM_EditorGlowChild (benchmark::State& state)
{
    RunningWindow running;
    auto* glow = EditorProbe::glow (*running.window);
    juce::Image target (juce::Image::ARGB, 400, 400, true);
    FrameClock clock (state);
    for (auto _ : state)
        clock.time (
            [&]
            {
                juce::Graphics g (target);
                glow->paint (g);
                benchmark::DoNotOptimize (target.getPixelAt (200, 200));
            });
    clock.report();
}
BENCHMARK (BM_EditorGlowChild)->Unit (benchmark::kMillisecond);
} // namespace
