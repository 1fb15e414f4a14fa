#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Set from a signal handler; the render loop stops at the next block and cleans up.
extern std::atomic<bool> renderInterrupted;

// The whole tool: parses the arguments (without the program name), renders, reports, and
// answers the process exit status.
int runRenderCommand (const juce::StringArray& args, const juce::File& defaultPlugin);
