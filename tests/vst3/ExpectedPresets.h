#pragma once

// The factory presets a user finds in the host's preset browser. Written out here, not taken from
// the build: users pick them by name, hosts store the LV2 ones by URI, and the README lists their
// settings.

namespace expected
{
struct Preset
{
    const char* name;
    const char* lv2Slug; // the LV2 preset's URI is the plug-in's, then "/presets/", then this
    float thresholdDb, attackMs, releaseMs;
    const char* texts[3]; // as the host shows the three values
};

inline constexpr Preset presets[] = {
    {"Vocal Breaths and Room",
     "vocal-breaths-and-room",
     -40.0f,
     2.0f,
     250.0f,
     {"-40.0 dB", "2.0 ms", "250.0 ms"}},
    {"Kick Drum", "kick-drum", -30.0f, 0.1f, 80.0f, {"-30.0 dB", "0.1 ms", "80.0 ms"}},
    {"Snare Drum", "snare-drum", -28.0f, 0.2f, 150.0f, {"-28.0 dB", "0.2 ms", "150.0 ms"}},
    {"Toms", "toms", -35.0f, 0.5f, 350.0f, {"-35.0 dB", "0.5 ms", "350.0 ms"}},
    {"Guitar Amp Hiss", "guitar-amp-hiss", -52.0f, 1.0f, 60.0f, {"-52.0 dB", "1.0 ms", "60.0 ms"}},
    {"Voice-Over and Podcast",
     "voice-over-and-podcast",
     -50.0f,
     5.0f,
     400.0f,
     {"-50.0 dB", "5.0 ms", "400.0 ms"}},
};

// The VST3 component's class ID as a preset file's header holds it.
inline constexpr const char* presetClassId = "ABCDEF019182FAEB4F736B645472766C";
} // namespace expected
