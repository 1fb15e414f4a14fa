#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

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
    // result is audible (RMS above 0.001). Each channel's reduction (positive dB) after the block's
    // last sample goes to reductionOut[ch] for ch < publishedChannels, with relaxed stores, so no
    // reader can tell it from one stored after every sample; pass nullptr to skip.
    bool process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                  const Settings& settings, std::atomic<float>* reductionOut) noexcept;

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

    // Linear gains for n smoothed gains in dB: 10^(dB / 20), and 0 at -100 dB or below. Within
    // 1.2e-7 of the exact power (absolute; every gain is at most 1), exactly 1 at 0 dB.
    static void linearGains (const float* gainDb, float* gain, int n) noexcept;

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

    struct BlockConstants;

    // The block is worked through in runs of at most this many samples that never cross the ring's
    // wrap, so the ring is read and written as one contiguous stretch per run.
    static constexpr int runLength = 256;

    static float levelFor (float windowSum) noexcept;
    static SumBounds boundsFor (float levelDb) noexcept;
    static void meanSquares (float* const* channels, int numChannels, int start, int n, float* out) noexcept;
    // The serial part of a run: window, level where a decision or the ramp needs it, gate state and
    // smoothing. Leaves the smoothed gain of every sample in gainDb; answers whether it stayed put.
    bool stepGate (const float* meanSquare, float* gainDb, int n, const BlockConstants&) noexcept;

    // Per-block constants that cost transcendental calls, kept while their inputs stay the same.
    struct Cache
    {
        float thresholdDb = std::numeric_limits<float>::quiet_NaN();
        SumBounds close{}, open{}, floor{};
        float quietBelow = -1.0f;
        float sampleRate = std::numeric_limits<float>::quiet_NaN();
        float attackMs = std::numeric_limits<float>::quiet_NaN(), attack = 0.0f;
        float releaseMs = std::numeric_limits<float>::quiet_NaN(), release = 0.0f;
        double holdRate = std::numeric_limits<double>::quiet_NaN();
        int holdLength = 0;
    };
    Cache cache;

    // This lap's mean squares summed in ring order in double, for the exact resum at the wrap.
    double lapSum;
    // The window sum whose level levelDb holds (NaN: none).
    float levelSum;
};
