#pragma once

#include "PluginProcessor.h"

#include <string>
#include <vector>

// The processing runs that the audio-thread checks share (the allocation counter here, the
// real-time sanitizer elsewhere): every accepted layout, a range of sample rates and block sizes
// (blocks larger than announced and empty blocks included), over signals that take the gate
// through all its states, with the host moving the parameters between blocks and a playing
// transport attached.
namespace processingscenarios
{
struct Scenario
{
    int numChannels; // 1 (mono) or 2 (stereo)
    double sampleRate;
    int blockSize;      // prepareToPlay announces 512
    const char* signal; // "silence" or "session"

    std::string name() const; // usable as a test name, e.g. "stereo_48000Hz_block64_session"
};

// Makes the processBlock call for one block. A wrapper may watch the call (count allocations,
// mark it real-time) but must call processor.processBlock (buffer, midi) once and nothing else
// that the watch would object to.
using ProcessBlockCall = void (*) (TORVALEAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                   juce::MidiBuffer& midi);

std::vector<Scenario> all();

struct Outcome
{
    int calls = 0;            // processBlock calls made through the wrapper
    bool outputFinite = true; // wherever the input was finite
};

// Runs the scenario on a freshly prepared processor, every block through `call`. All buffers are
// made before the first call; only `call` runs while a block is processed.
Outcome run (const Scenario&, ProcessBlockCall call);
} // namespace processingscenarios
