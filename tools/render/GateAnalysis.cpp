#include "GateAnalysis.h"

#include <cmath>

namespace
{
constexpr float deepestReportable = 200.0f; // a gain of exactly zero
}

GateAnalysis::GateAnalysis (double sampleRateIn, juce::int64 expectedLengthIn, int numColumns)
    : sampleRate (sampleRateIn)
    , expectedLength (expectedLengthIn)
    , columns ((size_t) juce::jmax (0, numColumns))
{
}

void GateAnalysis::add (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                        int numSamples)
{
    const int numChannels = juce::jmin (input.getNumChannels(), output.getNumChannels());
    const auto numColumns = (juce::int64) columns.size();

    for (int i = 0; i < numSamples; ++i)
    {
        float louderIn = 0.0f, itsOut = 0.0f;
        Column* column = nullptr;
        if (numColumns > 0 && expectedLength > 0)
            column = &columns[(size_t) juce::jlimit ((juce::int64) 0, numColumns - 1,
                                                     (samplesSeen * numColumns) / expectedLength)];

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float in = input.getReadPointer (ch)[i];
            const float out = output.getReadPointer (ch)[i];
            if (!std::isfinite (in) || !std::isfinite (out))
                continue;

            const float inAbs = std::abs (in), outAbs = std::abs (out);
            if (inAbs > louderIn)
            {
                louderIn = inAbs;
                itsOut = outAbs;
            }

            peakIn = std::max (peakIn, inAbs);
            peakOut = std::max (peakOut, outAbs);
            squaresIn += (double) in * in;
            squaresOut += (double) out * out;
            ++valuesSeen;

            if (column != nullptr)
            {
                if (!column->used)
                {
                    column->inMin = column->inMax = in;
                    column->outMin = column->outMax = out;
                }
                column->inMin = std::min (column->inMin, in);
                column->inMax = std::max (column->inMax, in);
                column->outMin = std::min (column->outMin, out);
                column->outMax = std::max (column->outMax, out);
            }
        }

        if (louderIn > quietestMeasurable)
        {
            const float ratio = itsOut / louderIn;
            // An open gate passes samples bit for bit, and a settled one repeats its gain.
            if (ratio != lastRatio)
            {
                lastRatio = ratio;
                heldReduction = ratio >= 1.0f  ? 0.0f
                                : ratio > 0.0f ? std::min (-20.0f * std::log10 (ratio), deepestReportable)
                                               : deepestReportable;
            }
        }

        reductionSum += heldReduction;
        deepest = std::max (deepest, (double) heldReduction);
        if (heldReduction > closedAboveDb)
            ++closedSamples;

        if (column != nullptr)
        {
            if (!column->used)
                column->reductionMin = column->reductionMax = heldReduction;
            column->reductionMin = std::min (column->reductionMin, heldReduction);
            column->reductionMax = std::max (column->reductionMax, heldReduction);
            column->used = true;
        }

        ++samplesSeen;
    }
}

RenderSummary GateAnalysis::summary() const
{
    RenderSummary s;
    s.durationSeconds = (double) samplesSeen / sampleRate;
    s.closedSeconds = (double) closedSamples / sampleRate;
    s.deepestReductionDb = deepest;
    s.averageReductionDb = samplesSeen > 0 ? reductionSum / (double) samplesSeen : 0.0;
    s.peakIn = peakIn;
    s.peakOut = peakOut;
    s.rmsIn = valuesSeen > 0 ? std::sqrt (squaresIn / (double) valuesSeen) : 0.0;
    s.rmsOut = valuesSeen > 0 ? std::sqrt (squaresOut / (double) valuesSeen) : 0.0;
    return s;
}

juce::String formatDbfs (double linear)
{
    if (!(linear > 0.0))
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}
