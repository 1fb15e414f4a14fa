#pragma once

#include "GateEngine.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class TORVALEAudioProcessor : public juce::AudioProcessor
{
public:
    TORVALEAudioProcessor();
    ~TORVALEAudioProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Whether setStateInformation would take the block: one that is damaged, foreign or carries a
    // value that is not a number is ignored whole. Formats that can tell the host ask this first.
    bool acceptsState (const void* data, int sizeInBytes) const;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Published for the window. Written by the audio thread with relaxed stores after every
    // block; read by the window's timer with relaxed loads.
    std::atomic<bool> signalPresent{false};

    juce::AudioProcessorValueTreeState parameters;

    // Reduction in positive dB per input channel. Audio thread writes (relaxed), window reads.
    std::array<std::atomic<float>, GateEngine::publishedChannels> channelReductionDb{};

    // Whether the host's transport was playing or recording at the last block. The play head may
    // only be asked from processBlock, so the audio thread publishes the answer (relaxed).
    std::atomic<bool> transportRunning{false};

    // Gate state, exposed read-only for tests and benchmarks.
    const GateEngine& getGate() const noexcept { return gate; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes) const;
    void resetGateState() noexcept;
    bool readTransportRunning() const noexcept;

    GateEngine gate;
    double currentSampleRate = 44100.0;

    // Cached once: no string look-ups on the audio thread.
    std::atomic<float>* thresholdValue = nullptr;
    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TORVALEAudioProcessor)
};
