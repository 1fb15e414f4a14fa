#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// A run of consecutive frames travelling through the render. The input stays as decoded for the
// analysis; the output starts as a copy of it and is processed in place.
struct RenderChunk
{
    juce::AudioBuffer<float> input, output;
    juce::int64 start = 0;
    int numFrames = 0;
};

// What happens to every chunk, in this order. Each stage sees the chunks one after another in
// file order: decoding, analysis and encoding each run on a thread of their own; processing runs
// on the calling thread, so the plug-in is driven exactly as by a simple loop.
struct RenderStages
{
    std::function<void (RenderChunk&)> decode;        // fills input and output with the same frames
    std::function<bool (RenderChunk&)> process;       // false stops the render
    std::function<void (const RenderChunk&)> analyse; // after process
    std::function<bool (const RenderChunk&)> encode;  // after process; false stops the render
};

enum class PipelineEnd
{
    complete,
    processStopped,
    encodeFailed
};

// Runs totalFrames frames through the stages in chunks of framesPerChunk (the last may be
// shorter), with a few chunks in flight so that the stages overlap. Returns once every thread
// has finished.
PipelineEnd runRenderPipeline (const RenderStages& stages, int numChannels, int framesPerChunk,
                               juce::int64 totalFrames);
