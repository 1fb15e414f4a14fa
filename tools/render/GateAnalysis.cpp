/*
 * Measures a render from its input and output blocks: peaks, RMS levels, how far the gain was
 * reduced, and per-column figures for a fixed number of slices of the expected length. Blocks must
 * be handed to add in playing order, because the held gain and the sample position carry over from
 * one to the next. For each block add updates the totals, fills gains with one value per sample,
 * and lets addToColumns spread the same block over the columns. summary turns the running totals
 * into seconds, decibels and linear levels without changing them.
 */
#include "GateAnalysis.h"

#include <cmath>

namespace
{
constexpr float lowestReportableGain = 1.0e-10f; // 200 dB, for a gain of exactly zero
// The limit is turned into a gain once, so the sample loop compares gains and needs no logarithm:
// 1 dB gives about 0.891.
const float closedBelowGain = std::pow (10.0f, -GateAnalysis::closedAboveDb / 20.0f);
} // namespace

// The divisor counts every channel's samples, as the squares do. A column that received nothing
// gives 0 instead of dividing by zero.
float GateAnalysis::Column::inRms() const noexcept
{
    return values > 0 ? (float) std::sqrt (inSquares / (double) values) : 0.0f;
}

float GateAnalysis::Column::outRms() const noexcept
{
    return values > 0 ? (float) std::sqrt (outSquares / (double) values) : 0.0f;
}

// A gain of 0.5 gives about 6.02 dB and a gain of 0 gives 200 dB, since the floor keeps log10 away
// from zero.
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
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Levels, channel by channel: vectorised extremes and four independent running sums.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = input.getReadPointer (ch);
        const float* out = output.getReadPointer (ch);
        const auto inRange = juce::FloatVectorOperations::findMinAndMax (in, numSamples);
        const auto outRange = juce::FloatVectorOperations::findMinAndMax (out, numSamples);
        // The larger of minus the minimum and the maximum is the absolute peak: a range of -0.8 to
        // 0.5 gives 0.8.
        peakIn = std::max ({peakIn, -inRange.getStart(), inRange.getEnd()});
        peakOut = std::max ({peakOut, -outRange.getStart(), outRange.getEnd()});
        squaresIn += sumOfSquares (in, numSamples);
        squaresOut += sumOfSquares (out, numSamples);
    }
    valuesSeen += (juce::int64) numSamples * numChannels;

    // The gain, sample by sample, on the louder input channel.
    gains.resize ((size_t) numSamples);
    const float* in0 = input.getReadPointer (0);
    const float* out0 = output.getReadPointer (0);
    // With mono input both pointers lead to channel 0, so b is never greater than a and the one
    // channel is used.
    const float* in1 = numChannels > 1 ? input.getReadPointer (1) : in0;
    const float* out1 = numChannels > 1 ? output.getReadPointer (1) : out0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = std::abs (in0[i]), b = std::abs (in1[i]);
        const float louderIn = b > a ? b : a;
        const float itsOut = b > a ? std::abs (out1[i]) : std::abs (out0[i]);

        // Output louder than the input counts as no reduction. The floor keeps a muted sample from
        // making the product below zero for good. Quieter input would give a meaningless ratio, so
        // the last gain stays.
        if (louderIn > quietestMeasurable)
            heldGain = std::max (std::min (itsOut / louderIn, 1.0f), lowestReportableGain);

        if (heldGain < 1.0f)
        {
            gainProduct *= heldGain;
            // The product of all gains replaces a logarithm per sample. Before it can underflow,
            // its power of two moves to the exponent: 665 gains of 0.5 give 2^-665, kept as 0.5
            // and -664. One factor is at least 1e-10, so a single step cannot jump from 1e-200 to
            // zero.
            if (gainProduct < 1.0e-200)
            {
                int exponent = 0;
                gainProduct = std::frexp (gainProduct, &exponent);
                gainProductExponent += exponent;
            }
            lowestGain = std::min (lowestGain, heldGain);
            closedSamples += heldGain < closedBelowGain ? 1 : 0;
        }
        gains[(size_t) i] = heldGain;
    }

    if (!columns.empty() && expectedLength > 0)
        addToColumns (input, output, numChannels, numSamples);

    // Must come last: addToColumns takes samplesSeen as the position of the block's first sample.
    samplesSeen += numSamples;
}

double GateAnalysis::sumOfSquares (const float* samples, int numSamples) noexcept
{
    double sums[4] = {};
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += (double) samples[i + k] * samples[i + k];
    // Up to three samples are left over; they go to the first sum.
    for (; i < numSamples; ++i)
        sums[0] += (double) samples[i] * samples[i];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Needs gains filled for this block, at least one column and a positive expected length, which add
// ensures.
void GateAnalysis::addToColumns (const juce::AudioBuffer<float>& input,
                                 const juce::AudioBuffer<float>& output, int numChannels, int numSamples)
{
    const auto numColumns = (juce::int64) columns.size();
    auto columnOf = [&] (juce::int64 sample)
    { return juce::jlimit ((juce::int64) 0, numColumns - 1, (sample * numColumns) / expectedLength); };

    for (int start = 0; start < numSamples;)
    {
        // The run of samples of this block that falls into one column.
        const auto index = columnOf (samplesSeen + start);
        // Sample s lies in column floor(s * columns / length): the next column starts at the first s
        // with s * columns >= (index + 1) * length.
        const auto nextColumnStarts = ((index + 1) * expectedLength + numColumns - 1) / numColumns;
        // The last column takes whatever remains, even beyond the expected length. Elsewhere the
        // run has at least one sample, so the loop advances. With length 10 and 4 columns, column
        // 1 starts at (10 + 3) / 4 = 3.
        const int end = index == numColumns - 1
                            ? numSamples
                            : (int) juce::jlimit ((juce::int64) start + 1, (juce::int64) numSamples,
                                                  nextColumnStarts - samplesSeen);

        auto& column = columns[(size_t) index];
        auto merge = [&column] (float& low, float& high, juce::Range<float> range)
        {
            low = column.used ? std::min (low, range.getStart()) : range.getStart();
            high = column.used ? std::max (high, range.getEnd()) : range.getEnd();
        };

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto inRange =
                juce::FloatVectorOperations::findMinAndMax (input.getReadPointer (ch) + start, end - start);
            auto outRange =
                juce::FloatVectorOperations::findMinAndMax (output.getReadPointer (ch) + start, end - start);
            // On a fresh column merge overwrites, as used is still false, so channel 0's range
            // must be joined in here or it would be lost.
            if (ch > 0)
            {
                inRange = inRange.getUnionWith (juce::Range<float> (column.inMin, column.inMax));
                outRange = outRange.getUnionWith (juce::Range<float> (column.outMin, column.outMax));
            }
            merge (column.inMin, column.inMax, inRange);
            merge (column.outMin, column.outMax, outRange);
        }
        merge (column.gainMin, column.gainMax,
               juce::FloatVectorOperations::findMinAndMax (gains.data() + start, end - start));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            column.inSquares += sumOfSquares (input.getReadPointer (ch) + start, end - start);
            column.outSquares += sumOfSquares (output.getReadPointer (ch) + start, end - start);
        }
        for (int i = start; i < end; ++i)
            column.gainSum += gains[(size_t) i];
        column.frames += end - start;
        column.values += (juce::int64) (end - start) * numChannels;
        // Set only after all channels and the gain are merged, since merge reads it.
        column.used = true;
        start = end;
    }
}

RenderSummary GateAnalysis::summary() const
{
    RenderSummary s;
    s.durationSeconds = (double) samplesSeen / sampleRate;
    s.closedSeconds = (double) closedSamples / sampleRate;
    s.deepestReductionDb = reductionDb (lowestGain);
    // Undoes the split of the product: the logarithm of the fraction plus that of the power of
    // two. Dividing by the sample count averages the decibels: gains of 1 and 0.01 give 20 dB.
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
    // Written as a negation so that NaN, too, takes this branch.
    if (!(linear > 0.0))
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}
