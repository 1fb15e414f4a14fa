#include "FactoryPresets.h"

#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>
#include <stdexcept>

namespace FactoryPresets
{
// Levels are RMS over the detector's window, for tracks recorded with their peaks near -10 dBFS.
// A closed gate reopens above the threshold, an open one closes 2 dB below it and reaches the full
// 48 dB only 7 dB below it, so the threshold sits above the spill and the spill 7 dB under it.
const FactoryPreset all[6] = {
    {"Vocal Breaths and Room", "vocal-breaths-and-room", -40.0f, 2.0f, 250.0f,
     "Sung phrases open it; breaths are turned down rather than cut, room and spill go fully down."},
    {"Kick Drum", "kick-drum", -30.0f, 0.1f, 80.0f,
     "Keeps the beater's click, shuts the shell's boom and the snare spill before the next hit."},
    {"Snare Drum", "snare-drum", -28.0f, 0.2f, 150.0f,
     "Opens on the backbeat with its crack, keeps hi-hat and kick spill out between hits."},
    {"Toms", "toms", -35.0f, 0.5f, 350.0f,
     "Silences the kit's spill between fills and lets each hit ring out."},
    {"Guitar Amp Hiss", "guitar-amp-hiss", -52.0f, 1.0f, 60.0f,
     "Sits just above a high-gain amplifier's hiss; the short release makes stops tight."},
    {"Voice-Over and Podcast", "voice-over-and-podcast", -50.0f, 5.0f, 400.0f,
     "Takes room tone and fans down between sentences without pumping a lone voice."},
};

juce::MemoryBlock stateBlock (const FactoryPreset& preset)
{
    TORVALEAudioProcessor processor;
    const std::pair<const char*, float> values[] = {{ParameterIDs::threshold, preset.thresholdDb},
                                                    {ParameterIDs::attack, preset.attackMs},
                                                    {ParameterIDs::release, preset.releaseMs}};
    for (const auto& [id, plain] : values)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        // A value off the parameter's steps or range would be saved as another one.
        if (std::abs (parameter->convertFrom0to1 (parameter->getValue()) - plain) > 1.0e-4f)
            throw std::runtime_error (std::string (preset.name) + ": " + id + " cannot hold " +
                                      std::to_string (plain));
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace FactoryPresets
