#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the tests that open the plug-in's window in a real host compare against.
namespace settled
{
// A plain transport, playing or stopped, as a host reports it.
class Transport : public juce::AudioPlayHead
{
public:
    explicit Transport (bool playing)
        : isPlaying (playing)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setBpm (120.0);
        return info;
    }

    bool isPlaying;
};

// Blocks of stereo silence through a hosted instance, as a host's audio callback runs them; with the
// transport running, silence closes the gate and fills the meter.
void runSilence (juce::AudioPluginInstance& plugin, int blocks);

// The window drawn in this process as a hosted one should look after a second: the start-up sweep
// over, the meter settled on 40 dB of reduction with the transport running, or dark without.
juce::Image editorPicture (bool meterLit);
} // namespace settled
