#pragma once

#include <juce_core/juce_core.h>

// A one-line bar on standard error. It appears only on a terminal and only once a render has
// taken long enough to be worth watching, so short files and pipes see nothing.
class ProgressBar
{
public:
    ProgressBar (bool enabled, const juce::String& label);
    ~ProgressBar();

    void update (double fraction);
    void finish();

    static bool standardErrorIsTerminal();

private:
    void draw (double fraction);

    bool enabled;
    juce::String label;
    juce::uint32 startedMs;
    juce::uint32 lastDrawnMs = 0;
    bool shown = false;
};
