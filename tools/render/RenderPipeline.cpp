#include "RenderPipeline.h"

#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Enough for each stage to run ahead of a slower one by a few chunks.
constexpr int chunksInFlight = 8;

class Pipeline
{
public:
    enum Stage
    {
        decoded,
        processed,
        analysed,
        encoded,
        numStages
    };

    Pipeline (int numChannels, int framesPerChunkIn, juce::int64 totalFramesIn)
        : framesPerChunk (framesPerChunkIn)
        , totalFrames (totalFramesIn)
        , numChunks ((totalFramesIn + framesPerChunkIn - 1) / framesPerChunkIn)
        , slots ((size_t) chunksInFlight)
    {
        for (auto& slot : slots)
        {
            slot.input.setSize (numChannels, framesPerChunk);
            slot.output.setSize (numChannels, framesPerChunk);
        }
    }

    juce::int64 getNumChunks() const noexcept { return numChunks; }

    // Blocks until the stage may take chunk index; false if the render was stopped meanwhile.
    bool waitFor (Stage stage, juce::int64 index)
    {
        std::unique_lock<std::mutex> lock (mutex);
        progressed[stage].wait (lock, [&] { return stopped || isReady (stage, index); });
        return !stopped;
    }

    // Wakes only the stages that wait for this one, so that no thread wakes for nothing.
    void finished (Stage stage)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            ++done[stage];
        }
        if (stage == decoded)
            progressed[processed].notify_one();
        else if (stage == processed)
        {
            progressed[analysed].notify_one();
            progressed[encoded].notify_one();
        }
        else
            progressed[decoded].notify_one();
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopped = true;
        }
        for (auto& waiting : progressed)
            waiting.notify_all();
    }

    // The decoder places each chunk in its slot; the later stages find it there.
    RenderChunk& slotFor (Stage stage, juce::int64 index)
    {
        auto& slot = slots[(size_t) (index % chunksInFlight)];
        if (stage == decoded)
        {
            slot.start = index * framesPerChunk;
            slot.numFrames = (int) juce::jmin ((juce::int64) framesPerChunk, totalFrames - slot.start);
        }
        return slot;
    }

private:
    bool isReady (Stage stage, juce::int64 index) const
    {
        switch (stage)
        {
            case decoded:
                return index < std::min (done[analysed], done[encoded]) + chunksInFlight;
            case processed:
                return index < done[decoded];
            case analysed:
            case encoded:
            case numStages:
                break;
        }
        return index < done[processed];
    }

    const int framesPerChunk;
    const juce::int64 totalFrames;
    const juce::int64 numChunks;
    std::vector<RenderChunk> slots;

    std::mutex mutex;
    std::condition_variable progressed[numStages]; // what each stage waits on
    juce::int64 done[numStages] = {};
    bool stopped = false;
};

// The stop signals are for the main thread, whose render loop watches for them; elsewhere they
// would only break a read or write off with EINTR.
class StopSignalsBlocked
{
public:
    StopSignalsBlocked()
    {
        sigset_t signals;
        sigemptyset (&signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset (&signals, signal);
        pthread_sigmask (SIG_BLOCK, &signals, &previous);
    }
    ~StopSignalsBlocked() { pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};
} // namespace

PipelineEnd runRenderPipeline (const RenderStages& stages, int numChannels, int framesPerChunk,
                               juce::int64 totalFrames)
{
    jassert (framesPerChunk > 0);
    Pipeline pipeline (numChannels, framesPerChunk, totalFrames);
    const auto numChunks = pipeline.getNumChunks();
    bool encodeFailed = false; // written by the encoder before it stops the pipeline

    auto stage = [&pipeline, numChunks] (Pipeline::Stage which, auto&& handle)
    {
        for (juce::int64 index = 0; index < numChunks; ++index)
        {
            if (!pipeline.waitFor (which, index))
                return;
            if (!handle (pipeline.slotFor (which, index)))
            {
                pipeline.stop();
                return;
            }
            pipeline.finished (which);
        }
    };

    // Decoding and analysis cannot fail; encoding can, and says so.
    auto cannotFail = [] (const auto& handle)
    {
        return [&handle] (RenderChunk& chunk)
        {
            handle (chunk);
            return true;
        };
    };

    std::vector<std::thread> threads;
    {
        const StopSignalsBlocked blocked; // inherited by the threads started here
        threads.emplace_back ([&] { stage (Pipeline::decoded, cannotFail (stages.decode)); });
        threads.emplace_back ([&] { stage (Pipeline::analysed, cannotFail (stages.analyse)); });
        threads.emplace_back (
            [&]
            {
                stage (Pipeline::encoded,
                       [&] (RenderChunk& chunk)
                       {
                           encodeFailed = !stages.encode (chunk);
                           return !encodeFailed;
                       });
            });
    }

    bool processStopped = false;
    stage (Pipeline::processed,
           [&] (RenderChunk& chunk)
           {
               processStopped = !stages.process (chunk);
               return !processStopped;
           });

    for (auto& thread : threads)
        thread.join();

    if (encodeFailed)
        return PipelineEnd::encodeFailed;
    return processStopped ? PipelineEnd::processStopped : PipelineEnd::complete;
}
