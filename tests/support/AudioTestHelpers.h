#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Signal makers and measurements shared by the tests. Levels are RMS in dBFS.
namespace testaudio
{
float dbToGain (float db);

std::vector<float> silence (int numSamples);
// Sine of the given RMS level (a full-scale sine is about -3 dB RMS).
std::vector<float> sine (int numSamples, double sampleRate, double frequencyHz, float rmsDb);
// Uniform white noise of the given RMS level, reproducible from the seed.
std::vector<float> noise (int numSamples, float rmsDb, std::uint32_t seed = 1);
// A constant-magnitude square wave: its RMS equals its level after any window.
std::vector<float> steady (int numSamples, float rmsDb);
// A steady signal whose level moves linearly in dB from startDb to endDb (both reached).
std::vector<float> sweep (int numSamples, float startDb, float endDb);

// Concatenates signals.
std::vector<float> join (std::initializer_list<std::vector<float>> parts);

float rmsDb (const float* samples, int numSamples);
float rmsDb (const std::vector<float>& samples);
bool allFinite (const float* samples, int numSamples);
bool allFinite (const juce::AudioBuffer<float>& buffer);

// Buffer with the same signal on every channel.
juce::AudioBuffer<float> toBuffer (const std::vector<float>& signal, int numChannels);
} // namespace testaudio
