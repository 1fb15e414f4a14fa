#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the user asked for, checked for form and range but not yet against the file system.
struct RenderOptions
{
    juce::Array<juce::File> inputs;
    std::optional<juce::File> output; // a file for one input, a folder for several
    std::optional<juce::File> plot;   // likewise
    juce::File plugin;
    std::optional<juce::File> stateIn;
    std::optional<juce::File> stateOut;

    std::optional<float> threshold; // dB
    std::optional<float> attack;    // ms
    std::optional<float> release;   // ms

    int bitDepth = 0; // 0 keeps the input's
    int blockSize = 512;
    bool force = false;
    bool quiet = false;
    bool demo = false;
    bool help = false;
    bool version = false;
};

struct CommandLineResult
{
    RenderOptions options;
    juce::String error; // empty when the command line was usable
};

CommandLineResult parseCommandLine (const juce::StringArray& args, const juce::File& defaultPlugin);

// Strict number with an optional unit ("-30", "-30 dB", "-30dB"); anything else is refused.
std::optional<float> parseNumberWithUnit (const juce::String& text, const juce::String& unit);

juce::String helpText (const juce::File& defaultPlugin);

// Extensions the tool writes, lower case with the dot.
bool isWritableAudioExtension (const juce::String& extension);

namespace exitcodes
{
inline constexpr int success = 0;
inline constexpr int failed = 1; // a file or the module could not be handled
inline constexpr int usage = 2;  // the command line itself was wrong
inline constexpr int interrupted = 130;
} // namespace exitcodes
