/*
 * Makes the test signal, sends it through a hosted instance or through a processor built straight
 * into the test, and compares results sample for sample. Both runners copy the input and let
 * processBlock overwrite that copy in place, through an AudioBuffer that refers to the vectors'
 * own memory. runInProcess prepares and releases its own processor, while runHosted leaves both to
 * its caller. Both take the length from the first channel, so the input needs at least one channel
 * and the others must be as long.
 */
#include "ReferenceRun.h"

#include "AudioTestHelpers.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

Channels gateWorkout (int numChannels, double sampleRate)
{
    // Fractions of a sample are dropped: 0.2 s at 48000 Hz gives 9600.
    const auto n = [sampleRate] (double seconds) { return (int) (seconds * sampleRate); };

    Channels channels;
    channels.push_back (
        testaudio::join ({testaudio::noise (n (0.2), -20.0f, 3), testaudio::silence (n (0.15)),
                          testaudio::sine (n (0.2), sampleRate, 1000.0, -45.0f),
                          testaudio::noise (n (0.2), -75.0f, 4), testaudio::steady (n (0.15), -32.0f),
                          testaudio::silence (n (0.1)), testaudio::noise (n (0.2), -38.0f, 5)}));

    // A count above 1 yields exactly two channels, however large it is.
    if (numChannels > 1)
    {
        auto right = testaudio::join ({testaudio::sine (n (0.3), sampleRate, 300.0, -25.0f),
                                       testaudio::noise (n (0.3), -55.0f, 6), testaudio::silence (n (0.2)),
                                       testaudio::noise (n (0.2), -15.0f, 7)});
        // The right segments add up to 1.0 s against 1.2 s on the left; silence fills the rest, as
        // the runners need equal lengths.
        right.resize (channels.front().size(), 0.0f);
        channels.push_back (right);
    }

    return channels;
}

Channels runHosted (juce::AudioPluginInstance& instance, const Channels& input, int blockSize)
{
    Channels output = input;
    std::vector<float*> pointers (input.size());
    juce::MidiBuffer midi;
    const int numSamples = (int) input.front().size();

    // blockSize must be above zero, or start would never advance. The last block may be shorter:
    // 1000 samples in blocks of 512 run as 512 and 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = std::min (blockSize, numSamples - start);
        for (size_t ch = 0; ch < output.size(); ++ch)
            pointers[ch] = output[ch].data() + start;
        juce::AudioBuffer<float> buffer (pointers.data(), (int) pointers.size(), count);
        instance.processBlock (buffer, midi);
    }
    return output;
}

Channels runInProcess (const std::vector<char>& state, const Channels& input, double sampleRate,
                       const std::vector<int>& blockSizes)
{
    TORVALEAudioProcessor processor;

    const auto set = input.size() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    // The state goes in before prepareToPlay, so preparation already sees the restored values.
    processor.setStateInformation (state.data(), (int) state.size());

    // The processor is prepared for the largest block it will get; blockSizes must not be empty.
    const int maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);

    Channels output = input;
    const int numSamples = (int) input.front().size();
    std::vector<float*> pointers (input.size());
    juce::MidiBuffer midi;
    size_t nextSize = 0;

    for (int start = 0; start < numSamples;)
    {
        // Sizes {64, 1, 512} over 600 samples run as 64, 1, 512, then 23, the remainder being less
        // than the next 64.
        const int count = std::min (blockSizes[nextSize++ % blockSizes.size()], numSamples - start);
        for (size_t ch = 0; ch < output.size(); ++ch)
            pointers[ch] = output[ch].data() + start;

        juce::AudioBuffer<float> buffer (pointers.data(), (int) pointers.size(), count);
        processor.processBlock (buffer, midi);
        start += count;
    }

    processor.releaseResources();
    return output;
}

std::string firstDifference (const Channels& actual, const Channels& wanted)
{
    if (actual.size() != wanted.size())
        return std::to_string (actual.size()) + " channels instead of " + std::to_string (wanted.size());

    for (size_t ch = 0; ch < wanted.size(); ++ch)
    {
        // Lengths must match before std::mismatch, which reads as many samples from wanted as
        // actual holds.
        if (actual[ch].size() != wanted[ch].size())
            return "channel " + std::to_string (ch) + " has " + std::to_string (actual[ch].size()) +
                   " samples";

        const auto mismatch = std::mismatch (actual[ch].begin(), actual[ch].end(), wanted[ch].begin());
        if (mismatch.first != actual[ch].end())
            return "channel " + std::to_string (ch) + ", sample " +
                   std::to_string (mismatch.first - actual[ch].begin()) + ": " +
                   std::to_string (*mismatch.first) + " instead of " + std::to_string (*mismatch.second);
    }

    return {};
}
