#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TORVALEAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TORVALEAudioProcessorEditor (TORVALEAudioProcessor&);
    ~TORVALEAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;

private:
    TORVALEAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TORVALEAudioProcessorEditor)
};
