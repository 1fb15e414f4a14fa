#include "AudioTestHelpers.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The real-time context is the dynamic extent of a non-blocking function: everything processBlock
// does, down to the framework and the C library, is checked while this frame is live.
void processInRealtimeContext (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                               juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    processor.processBlock (buffer, midi);
}

int* volatile allocationSink = nullptr;

void allocateInRealtimeContext() [[clang::nonblocking]]
{
    allocationSink = new int[64];
}

struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
    juce::int64 position = 0;
};

void setLayout (TORVALEAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (processor.setBusesLayout (layout));
}
} // namespace

TEST (RealtimeSanitizer, ReportsAnAllocationInTheRealtimeContext)
{
    // Without this, a clean run below could also mean the sanitizer is not watching.
    EXPECT_DEATH (allocateInRealtimeContext(), "RealtimeSanitizer");
}

TEST (RealtimeSanitizer, ProcessBlockMakesNoUnsafeCall)
{
    const int blockSizes[] = {0, 1, 64, 512, 1000, 4096, 8192}; // 8192: larger than prepared
    const double sampleRates[] = {44100.0, 48000.0, 96000.0};

    for (const auto& set : {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()})
    {
        for (const double sampleRate : sampleRates)
        {
            TORVALEAudioProcessor processor;
            setLayout (processor, set);
            processor.prepareToPlay (sampleRate, 4096);
            PlayingHead playHead;
            processor.setPlayHead (&playHead);

            const int channels = set.size();
            juce::MidiBuffer midi;
            auto* threshold = processor.parameters.getParameter (ParameterIDs::threshold);

            for (const int blockSize : blockSizes)
            {
                // Loud, quiet and poisoned material, with the threshold moving between blocks.
                auto loud = testaudio::noise (blockSize, -6.0f);
                auto quiet = testaudio::noise (blockSize, -70.0f, 2);
                if (blockSize > 2)
                {
                    quiet[1] = std::nanf ("");
                    quiet[2] = INFINITY;
                }

                for (auto* signal : {&loud, &quiet, &loud})
                {
                    auto buffer = testaudio::toBuffer (*signal, channels);
                    threshold->setValueNotifyingHost (blockSize % 3 == 0 ? 0.2f : 0.8f);
                    processInRealtimeContext (processor, buffer, midi);
                    playHead.position += blockSize;
                }
            }

            processor.setPlayHead (nullptr);
            EXPECT_TRUE (processor.transportRunning.load());
        }
    }
}
