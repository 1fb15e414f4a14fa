/*
 * Runs the processor and the reference gate in place over planar signals and compares what they
 * leave behind. Both sides build their channel pointers and split the signal into blocks in the
 * same way, so two copies of a signal meet the same block boundaries. The processor takes its
 * settings from its parameters, while the reference gets them as arguments with each block. The
 * comparisons share one search that differs only in its rule for when two samples agree.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace enginetest
{
Channels channels (const std::vector<float>& signal, int numChannels)
{
    return Channels ((size_t) numChannels, signal);
}

std::unique_ptr<TORVALEAudioProcessor> makeProcessor (int numChannels, double sampleRate,
                                                      int announcedBlockSize)
{
    auto processor = std::make_unique<TORVALEAudioProcessor>();
    // Any count other than 1 is treated as stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A refused layout gives a null pointer, which the caller has to check before use.
    if (!processor->setBusesLayout (layout))
        return nullptr;
    // Stores the rate and block size in the processor first, so its getters already return them
    // inside prepareToPlay.
    processor->setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
    processor->prepareToPlay (sampleRate, announcedBlockSize);
    return processor;
}

void setParameter (TORVALEAudioProcessor& processor, const char* id, float plainValue)
{
    // The id must name an existing parameter, because getParameter returns null for an unknown
    // one.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void setParameters (TORVALEAudioProcessor& processor, GateSettings settings)
{
    setParameter (processor, ParameterIDs::threshold, settings.thresholdDb);
    setParameter (processor, ParameterIDs::attack, settings.attackMs);
    setParameter (processor, ParameterIDs::release, settings.releaseMs);
}

GateSettings rawSettings (TORVALEAudioProcessor& processor)
{
    return {processor.parameters.getRawParameterValue (ParameterIDs::threshold)->load(),
            processor.parameters.getRawParameterValue (ParameterIDs::attack)->load(),
            processor.parameters.getRawParameterValue (ParameterIDs::release)->load()};
}

namespace
{
std::vector<float*> pointersAt (Channels& signal, int start)
{
    // The pointers reach into the caller's vectors and hold only until one of those is resized.
    std::vector<float*> pointers;
    for (auto& channel : signal)
        pointers.push_back (channel.data() + start);
    return pointers;
}
} // namespace

void processBlock (TORVALEAudioProcessor& processor, Channels& signal, int start, int numSamples)
{
    auto pointers = pointersAt (signal, start);
    // The buffer refers to the channel memory without copying it, which is what makes the
    // processing in place.
    juce::AudioBuffer<float> buffer (pointers.data(), (int) pointers.size(), numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void processInBlocks (TORVALEAudioProcessor& processor, Channels& signal, int blockSize)
{
    const int length = (int) signal[0].size();
    // For 1000 samples in blocks of 512 this runs 512 and then 488. The signal needs at least one
    // channel, and blockSize must be positive or start would not advance.
    for (int start = 0; start < length; start += blockSize)
        processBlock (processor, signal, start, std::min (blockSize, length - start));
}

void referenceBlock (ReferenceGate& gate, Channels& signal, int start, int numSamples, double sampleRate,
                     GateSettings settings)
{
    // Flushes denormals to zero while the reference runs; the previous floating-point mode returns
    // at the end of the block.
    juce::ScopedNoDenormals noDenormals;
    auto pointers = pointersAt (signal, start);
    gate.processBlock (pointers.data(), (int) pointers.size(), numSamples, sampleRate, settings.thresholdDb,
                       settings.attackMs, settings.releaseMs);
}

void referenceInBlocks (ReferenceGate& gate, Channels& signal, int blockSize, double sampleRate,
                        GateSettings settings)
{
    const int length = (int) signal[0].size();
    for (int start = 0; start < length; start += blockSize)
        referenceBlock (gate, signal, start, std::min (blockSize, length - start), sampleRate, settings);
}

// A NaN is unequal even to itself, hence the second test. Positive and negative zero count as the
// same.
bool sameSample (float a, float b)
{
    // Exact comparison is the point here.
    return std::equal_to<float>() (a, b) || (std::isnan (a) && std::isnan (b));
}

namespace
{
// Index of the first sample from `from` on where `agree` fails for some channel, or -1; signals of
// different shapes disagree at 0.
long firstDisagreement (const Channels& a, const Channels& b, long from, bool (*agree) (float, float))
{
    if (a.size() != b.size())
        return 0;
    for (size_t ch = 0; ch < a.size(); ++ch)
        if (a[ch].size() != b[ch].size())
            return 0;

    // Time is the outer loop, so the result is the earliest disagreement in any channel, not the
    // first one in channel 0. A start at or past the end gives -1.
    for (long i = from; i < (long) a[0].size(); ++i)
        for (size_t ch = 0; ch < a.size(); ++ch)
            if (!agree (a[ch][(size_t) i], b[ch][(size_t) i]))
                return i;
    return -1;
}
} // namespace

long firstDifference (const Channels& a, const Channels& b, long from)
{
    return firstDisagreement (a, b, from, sameSample);
}

bool withinContract (float actual, float expected)
{
    // Infinity minus infinity is NaN and would fail the limit below, so non-finite expected values
    // need an exact match.
    if (std::isnan (expected) || std::isinf (expected))
        return sameSample (actual, expected);
    // An expected 0.5 allows an error of 1e-6, an expected 4.0 allows 4e-6. A NaN in actual makes
    // the comparison false and so falls outside.
    const double limit = outputTolerance * std::max (1.0, std::abs ((double) expected));
    return std::abs ((double) actual - (double) expected) <= limit;
}

long firstOutsideContract (const Channels& actual, const Channels& expected, long from)
{
    return firstDisagreement (actual, expected, from, withinContract);
}

void expectSameGateState (const GateEngine& after, const GateEngine& before)
{
    // These are exact comparisons without tolerance, and EXPECT lets the rest run, so one failure
    // lists each field that differs.
    EXPECT_EQ (after.detectorWindow, before.detectorWindow);
    EXPECT_EQ (after.windowIndex, before.windowIndex);
    EXPECT_EQ (after.windowSum, before.windowSum);
    EXPECT_EQ (after.levelDb, before.levelDb);
    EXPECT_EQ (after.gainReductionDb, before.gainReductionDb);
    EXPECT_EQ (after.gateOpen, before.gateOpen);
    EXPECT_EQ (after.holdSamplesLeft, before.holdSamplesLeft);
}
} // namespace enginetest
