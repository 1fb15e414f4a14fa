/*
 * Drives a hosted plug-in with silence, and draws the plug-in's own editor in this process once
 * its animations are over.
 */
#include "SettledEditor.h"

#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <memory>

namespace settled
{
void runSilence (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

juce::Image editorPicture (bool meterLit)
{
    TORVALEAudioProcessor processor;
    processor.transportRunning.store (meterLit);
    processor.channelReductionDb[0].store (meterLit ? 40.0f : 0.0f);
    // Declared after the processor so that it is destroyed first: a JUCE editor must be gone
    // before its processor.
    std::unique_ptr<TORVALEAudioProcessorEditor> window (
        dynamic_cast<TORVALEAudioProcessorEditor*> (processor.createEditor()));
    EditorProbe::finishSweep (*window);
    // The ticks are called by hand, so the meter settles without a running message loop.
    for (int i = 0; i < 30; ++i)
        static_cast<juce::Timer&> (EditorProbe::meter (*window)).timerCallback();
    return window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
}
} // namespace settled
