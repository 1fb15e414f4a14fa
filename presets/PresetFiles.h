#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

// The files hosts read presets from, made around the processor's state block.
namespace PresetFiles
{
// The framework's class ID of the VST3 component, as a preset file's header spells it.
juce::String vst3ComponentClassId();

// A VST3 preset file (.vstpreset): header, the component state, a meta-information chunk naming
// the preset, and the chunk list.
juce::MemoryBlock vst3Preset (const FactoryPreset& preset, const juce::MemoryBlock& processorBlock);

// The LV2 presets of the plug-in with the given URI: presets.ttl, which describes them with their
// full state, and the entries the bundle's manifest.ttl needs so that hosts find them.
juce::String lv2PresetsTurtle (const juce::String& pluginUri);
juce::String lv2ManifestEntries (const juce::String& pluginUri);
} // namespace PresetFiles
