#include "GateAnalysis.h"

#include <cmath>

namespace
{
constexpr float lowestReportableGain = 1.0e-10f; // 200 dB, for a gain of exactly zero
const float closedBelowGain = std::pow (10.0f, -GateAnalysis::closedAboveDb / 20.0f);
} // namespace

float GateAnalysis::reductionDb (float gain) noexcept
{
    return gain >= 1.0f ? 0.0f : -20.0f * std::log10 (std::max (gain, lowestReportableGain));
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
            heldGain = std::max (std::min (itsOut / louderIn, 1.0f), lowestReportableGain);

        if (heldGain < 1.0f)
        {
            gainProduct *= heldGain;
            if (gainProduct < 1.0e-200)
            {
                int exponent = 0;
                gainProduct = std::frexp (gainProduct, &exponent);
                gainProductExponent += exponent;
            }
            lowestGain = std::min (lowestGain, heldGain);
            if (heldGain < closedBelowGain)
                ++closedSamples;
        }

        if (column != nullptr)
        {
            if (!column->used)
                column->gainMin = column->gainMax = heldGain;
            column->gainMin = std::min (column->gainMin, heldGain);
            column->gainMax = std::max (column->gainMax, heldGain);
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
    s.deepestReductionDb = reductionDb (lowestGain);
    const double log10OfProduct = std::log10 (gainProduct) + (double) gainProductExponent * std::log10 (2.0);
    s.averageReductionDb = samplesSeen > 0 ? -20.0 * log10OfProduct / (double) samplesSeen : 0.0;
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
