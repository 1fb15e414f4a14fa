#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct RenderSummary
{
    double durationSeconds = 0.0;
    double closedSeconds = 0.0;
    double deepestReductionDb = 0.0;
    double averageReductionDb = 0.0;
    float peakIn = 0.0f; // linear, all channels
    float peakOut = 0.0f;
    double rmsIn = 0.0; // linear, all channels
    double rmsOut = 0.0;
};

// Measures what the gate did from its input and output alone: a host cannot see the plug-in's
// meter. The gate applies one gain to all channels, so |out| / |in| on the louder channel gives
// it for every sample where the input is not too quiet to tell.
class GateAnalysis
{
public:
    static constexpr float closedAboveDb = 1.0f;
    static constexpr float quietestMeasurable = 1.0e-5f; // -100 dBFS

    // The reduction lane and waveforms of the picture, one column per slice of the file.
    struct Column
    {
        float inMin = 0.0f, inMax = 0.0f;
        float outMin = 0.0f, outMax = 0.0f;
        float gainMin = 1.0f, gainMax = 1.0f; // linear; reductionDb() turns them into dB
        double inSquares = 0.0, outSquares = 0.0, gainSum = 0.0;
        juce::int64 frames = 0, values = 0; // values: frames times channels
        bool used = false;

        // Over all channels of the column's samples; a long file's columns are mostly peaks.
        float inRms() const noexcept;
        float outRms() const noexcept;
        float averageGain() const noexcept { return frames > 0 ? (float) (gainSum / (double) frames) : 1.0f; }
    };

    // Positive dB of reduction for a linear gain of at most 1.
    static float reductionDb (float gain) noexcept;

    GateAnalysis (double sampleRate, juce::int64 expectedLength, int numColumns);

    void add (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int numSamples);

    RenderSummary summary() const;
    const std::vector<Column>& getColumns() const noexcept { return columns; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getNumSamples() const noexcept { return samplesSeen; }

private:
    static double sumOfSquares (const float* samples, int numSamples) noexcept;
    void addToColumns (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                       int numChannels, int numSamples);

    double sampleRate;
    juce::int64 expectedLength;
    std::vector<Column> columns;

    // Gains are kept linear and their logarithms summed as one running product (mantissa and
    // binary exponent), so no sample pays for a logarithm.
    juce::int64 samplesSeen = 0;
    juce::int64 closedSamples = 0;
    double gainProduct = 1.0;
    long long gainProductExponent = 0;
    float lowestGain = 1.0f;
    float heldGain = 1.0f;
    float peakIn = 0.0f, peakOut = 0.0f;
    double squaresIn = 0.0, squaresOut = 0.0;
    juce::int64 valuesSeen = 0;
    std::vector<float> gains; // of the current block, for the columns
};

// "-12.3 dBFS", or "-inf dBFS" for silence.
juce::String formatDbfs (double linear);
