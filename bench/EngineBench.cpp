#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <random>

// processBlock at 48 kHz stereo against the framework's noise gate set up alike (same threshold,
// attack and release, a steep ratio) and a plain gain multiply as the floor, on noise that holds
// the gate open, closed, or on its ramp. Every contender copies its block from the same source
// first, so the copy is part of the floor too.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr float thresholdDb = -40.0f;
constexpr float attackMs = 26.0f;
constexpr float releaseMs = 200.0f;

enum class GateState
{
    open,
    closed,
    ramp
};

float inputLevelDb (GateState state)
{
    switch (state)
    {
        case GateState::open:
            return -20.0f; // well above the threshold
        case GateState::closed:
            return -70.0f; // below the floor threshold (-47 dB): the full 48 dB down
        case GateState::ramp:
            return -44.5f; // between the floor and the close threshold (-42 dB)
    }
    return 0.0f;
}

// One second of stereo noise at the state's level, handed out block by block, round and round.
class Source
{
public:
    explicit Source (GateState state)
        : audio (2, (int) sampleRate)
    {
        const float amplitude = std::pow (10.0f, inputLevelDb (state) / 20.0f) * std::sqrt (3.0f);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, dist (rng));
    }

    void next (juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();
        if (position + n > audio.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, audio, ch, position, n);
        position += n;
    }

private:
    juce::AudioBuffer<float> audio;
    int position = 0;
};

void reportPerFrame (benchmark::State& state, int blockSize)
{
    const double frames = (double) state.iterations() * blockSize;
    // Inverted rate of frames / 1e9: nanoseconds per frame.
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of processing.
    state.counters["realtime_factor"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void setParameter (TORVALEAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool gateIsIn (const GateEngine& gate, GateState state)
{
    switch (state)
    {
        case GateState::open:
            return gate.gateOpen && gate.gainReductionDb > -0.001f;
        case GateState::closed:
            return !gate.gateOpen && gate.levelDb < thresholdDb - 7.0f && gate.gainReductionDb < -47.9f;
        case GateState::ramp:
            return !gate.gateOpen && gate.levelDb > thresholdDb - 7.0f && gate.levelDb < thresholdDb - 2.0f;
    }
    return false;
}

void TorvaleGate (benchmark::State& state, GateState gateState)
{
    const int blockSize = (int) state.range (0);
    TORVALEAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    setParameter (processor, ParameterIDs::threshold, thresholdDb);
    setParameter (processor, ParameterIDs::attack, attackMs);
    setParameter (processor, ParameterIDs::release, releaseMs);

    Source source (gateState);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Two seconds to settle the gate into the state being measured.
    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
    {
        source.next (block);
        processor.processBlock (block, midi);
    }
    if (!gateIsIn (processor.getGate(), gateState))
    {
        state.SkipWithError ("the signal does not hold the gate in the state to measure");
        return;
    }

    for (auto _ : state)
    {
        source.next (block);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    if (!gateIsIn (processor.getGate(), gateState))
        state.SkipWithError ("the gate left the state being measured");
    reportPerFrame (state, blockSize);
}

void FrameworkNoiseGate (benchmark::State& state, GateState gateState)
{
    const int blockSize = (int) state.range (0);
    juce::dsp::NoiseGate<float> gate;
    gate.prepare ({sampleRate, (juce::uint32) blockSize, 2});
    gate.setThreshold (thresholdDb);
    gate.setRatio (100.0f);
    gate.setAttack (attackMs);
    gate.setRelease (releaseMs);

    Source source (gateState);
    juce::AudioBuffer<float> block (2, blockSize);
    auto process = [&]
    {
        source.next (block);
        juce::dsp::AudioBlock<float> audioBlock (block);
        gate.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
    };
    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
        process();

    for (auto _ : state)
    {
        process();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerFrame (state, blockSize);
}

void PlainGain (benchmark::State& state, GateState gateState)
{
    const int blockSize = (int) state.range (0);
    Source source (gateState);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        source.next (block);
        block.applyGain (0.5f);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerFrame (state, blockSize);
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    for (const int size : {32, 64, 512, 4096})
        b->Arg (size);
}
} // namespace

BENCHMARK_CAPTURE (TorvaleGate, open, GateState::open)->Apply (blockSizes);
BENCHMARK_CAPTURE (TorvaleGate, closed, GateState::closed)->Apply (blockSizes);
BENCHMARK_CAPTURE (TorvaleGate, ramp, GateState::ramp)->Apply (blockSizes);
BENCHMARK_CAPTURE (FrameworkNoiseGate, open, GateState::open)->Apply (blockSizes);
BENCHMARK_CAPTURE (FrameworkNoiseGate, closed, GateState::closed)->Apply (blockSizes);
BENCHMARK_CAPTURE (FrameworkNoiseGate, ramp, GateState::ramp)->Apply (blockSizes);
BENCHMARK_CAPTURE (PlainGain, open, GateState::open)->Apply (blockSizes);
