#pragma once

#include <juce_core/juce_core.h>

// The factory presets: starting points a user picks from the host's preset browser. They are files
// beside the plug-in (VST3 preset files, LV2 presets in the bundle), never programs: the program
// list stays the one program hosts and saved sessions know.
struct FactoryPreset
{
    const char* name; // what the preset browser shows, and the VST3 file's name
    const char* slug; // the last segment of the LV2 preset's URI, which hosts store in sessions
    float thresholdDb;
    float attackMs;
    float releaseMs;
    const char* use; // a line for the preset browsers that show one
};

namespace FactoryPresets
{
extern const FactoryPreset all[6];

// The processor's state block for the preset, written by the processor itself.
juce::MemoryBlock stateBlock (const FactoryPreset& preset);
} // namespace FactoryPresets
