#include "PluginEditor.h"

// Interim window until the device face lands.
TORVALEAudioProcessorEditor::TORVALEAudioProcessorEditor (TORVALEAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
{
    setSize (400, 400);
}

void TORVALEAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff0ebe5));
}
