#pragma once

#include "PluginProcessor.h"
#include "ReferenceGate.h"

#include <memory>
#include <vector>

// Drives the processor the way a host does, for the engine tests.
namespace enginetest
{
struct GateSettings
{
    float thresholdDb;
    float attackMs;
    float releaseMs;
};

inline constexpr GateSettings defaultSettings{-68.0f, 26.0f, 200.0f};

// Planar multichannel signal.
using Channels = std::vector<std::vector<float>>;

Channels channels (const std::vector<float>& signal, int numChannels);

// A processor with a mono (1) or stereo (2) layout, prepared at the sample rate.
std::unique_ptr<TORVALEAudioProcessor> makeProcessor (int numChannels, double sampleRate,
                                                      int announcedBlockSize = 512);

// Sets a parameter's plain value as a host does: normalised, notifying the listeners.
void setParameter (TORVALEAudioProcessor&, const char* id, float plainValue);
void setParameters (TORVALEAudioProcessor&, GateSettings);
// The values the gate reads at its next block.
GateSettings rawSettings (TORVALEAudioProcessor&);

// Runs one block of `numSamples` starting at `start` through processBlock, in place.
void processBlock (TORVALEAudioProcessor&, Channels&, int start, int numSamples);
// Processes the whole signal in place, in blocks of blockSize (the last one shorter).
void processInBlocks (TORVALEAudioProcessor&, Channels&, int blockSize);

void referenceBlock (ReferenceGate&, Channels&, int start, int numSamples, double sampleRate, GateSettings);
void referenceInBlocks (ReferenceGate&, Channels&, int blockSize, double sampleRate, GateSettings);

// Equal values, or both not a number.
bool sameSample (float a, float b);

// Expects the detector, gate state and smoothed gain of two snapshots of the gate to be equal.
void expectSameGateState (const GateEngine& after, const GateEngine& before);
// Index of the first sample from `from` on where the two signals differ, or -1.
long firstDifference (const Channels& a, const Channels& b, long from = 0);

// The output half of the exactness contract between the processor and the exact reference: each
// sample within 1e-6 of full scale of the reference's, relative to the sample where that lies above
// full scale; not a number and infinities exactly where the reference has them.
inline constexpr double outputTolerance = 1e-6;
bool withinContract (float actual, float expected);
// Index of the first sample from `from` on where `actual` leaves the contract with `expected`, or -1.
long firstOutsideContract (const Channels& actual, const Channels& expected, long from = 0);
} // namespace enginetest
