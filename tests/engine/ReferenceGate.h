#pragma once

#include <array>
#include <vector>

// A plain per-sample transcription of the gate, written independently of GateEngine so that the
// exactness tests compare two implementations rather than one with itself. All arithmetic is float,
// in the order the algorithm states it; the only deviations from a literal transcription are the
// two mends: a sample whose square is not finite counts as silence (as does a mean square that
// overflows), and the running sum is resummed exactly (in double) each time the ring index wraps
// to 0.
// Run it under juce::ScopedNoDenormals, as processBlock is.
struct ReferenceGate
{
    std::array<float, 512> detectorWindow{};
    int windowIndex = 0;
    float windowSum = 0.0f;
    float levelDb = -100.0f;
    float gainReductionDb = 0.0f;
    bool gateOpen = true;
    int holdSamplesLeft = 0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    std::array<float, 8> channelReductionDb{};
    bool signalPresent = false;

    // The detector and gate state after one sample, for traces of every decision.
    struct Step
    {
        float levelDb;
        float gainReductionDb;
        bool gateOpen;
        int holdSamplesLeft;
        bool operator== (const Step& other) const;
    };
    // When set, every sample appends its step.
    std::vector<Step>* trace = nullptr;

    // One processBlock call: numChannels input channels of numSamples, processed in place.
    void processBlock (float* const* channels, int numChannels, int numSamples, double sampleRate,
                       float thresholdDb, float attackMs, float releaseMs);
};
