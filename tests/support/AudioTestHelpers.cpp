/*
 * Builds single-channel test signals as float vectors, and measures level and finiteness in
 * signals handed back. The makers turn a dB level into a linear gain through dbToGain and scale
 * the waveform so that its RMS, not its peak, meets that level; rmsDb goes the other way. join
 * strings signals together in time, and toBuffer copies one onto the channels of a JUCE buffer. No
 * state is kept between calls, so they can come in any order.
 */
#include "AudioTestHelpers.h"

#include <cmath>
#include <random>

namespace testaudio
{
float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

std::vector<float> silence (int numSamples)
{
    return std::vector<float> ((size_t) numSamples, 0.0f);
}

std::vector<float> sine (int numSamples, double sampleRate, double frequencyHz, float rmsDb)
{
    // The peak of a sine is sqrt(2) times its RMS: -20 dB gives a gain of 0.1 and a peak of about
    // 0.141.
    const double amplitude = dbToGain (rmsDb) * std::sqrt (2.0);
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz *
                                                         i / sampleRate));
    return out;
}

std::vector<float> noise (int numSamples, float rmsDb, std::uint32_t seed)
{
    // Uniform on [-a, a] has RMS a / sqrt(3).
    const float amplitude = dbToGain (rmsDb) * std::sqrt (3.0f);
    // The generator is local, so a call with the same seed starts the same sequence again.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = dist (rng);
    return out;
}

std::vector<float> steady (int numSamples, float rmsDb)
{
    const float a = dbToGain (rmsDb);
    std::vector<float> out ((size_t) numSamples);
    // The sign flips from sample to sample while the square stays a * a, which keeps the RMS at a
    // however short the window.
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (i % 2 == 0) ? a : -a;
    return out;
}

std::vector<float> sweep (int numSamples, float startDb, float endDb)
{
    std::vector<float> out ((size_t) numSamples);
    // There is one step fewer than there are samples, so the last sample lands on endDb: five
    // samples from -60 to -40 dB move 5 dB a step. A single sample stays at startDb, without a
    // division by zero.
    const float span = numSamples > 1 ? (endDb - startDb) / (float) (numSamples - 1) : 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float a = dbToGain (startDb + span * (float) i);
        out[(size_t) i] = (i % 2 == 0) ? a : -a;
    }
    return out;
}

std::vector<float> join (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

float rmsDb (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];
    const double rms = numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
    // Silence and an empty range both give minus infinity, so log10 is not taken of zero.
    return rms > 0.0 ? (float) (20.0 * std::log10 (rms)) : -std::numeric_limits<float>::infinity();
}

float rmsDb (const std::vector<float>& samples)
{
    return rmsDb (samples.data(), (int) samples.size());
}

bool allFinite (const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite (samples[i]))
            return false;
    return true;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (!allFinite (buffer.getReadPointer (ch), buffer.getNumSamples()))
            return false;
    return true;
}

juce::AudioBuffer<float> toBuffer (const std::vector<float>& signal, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) signal.size());
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.copyFrom (ch, 0, signal.data(), (int) signal.size());
    return buffer;
}
} // namespace testaudio
