#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The gate's detector, state machine and gain smoothing, free of any framework type so that
// tests and benchmarks can drive it without a plug-in around it. Only the audio thread calls
// process(); reset() runs from construction and prepareToPlay, never alongside it.
class GateEngine
{
public:
    static constexpr int windowLength = 512;
    static constexpr int publishedChannels = 8;

    struct Settings
    {
        float thresholdDb;
        float attackMs;
        float releaseMs;
    };

    GateEngine() { reset(); }

    void reset() noexcept;

    // Processes numSamples of numChannels channels in place and answers whether channel 0 of the
    // result is audible (RMS above 0.001). Each channel's reduction (positive dB)
    // goes to reductionOut[ch] for ch < publishedChannels after every sample; pass nullptr to skip.
    bool process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                  Settings settings, std::atomic<float>* reductionOut) noexcept;

    // Per-sample one-pole factor for a time constant in milliseconds, in the gate's float arithmetic.
    static float coefficientFor (float sampleRate, float timeMs) noexcept;
    static int holdSamplesFor (double sampleRate) noexcept;
    // Target gain of the closed gate for a level, before smoothing (dB, -48 to 0).
    static float closedTargetDb (float levelDb, float thresholdDb) noexcept;

    // State, named as the processor exposes it to its tests.
    std::array<float, windowLength> detectorWindow;
    std::int32_t windowIndex;
    float windowSum;
    float levelDb;
    float gainReductionDb;
    bool gateOpen;
    std::int32_t holdSamplesLeft;
    float attackCoefficient;
    float releaseCoefficient;

private:
    // Window sums safely below and above a level: a sum at or under `below` reads lower than the
    // level, one at or over `above` reads higher, without taking the logarithm.
    struct SumBounds
    {
        float below;
        float above;
        bool surelyBelow (float sum) const noexcept { return sum <= below; }
        bool surelyAbove (float sum) const noexcept { return sum >= above; }
    };

    static float levelFor (float windowSum) noexcept;
    static SumBounds boundsFor (float levelDb) noexcept;
    float detectorStep (float meanSquare) noexcept;
};
