#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

// processBlock at 48 kHz against the framework's noise gate set up alike (same threshold, attack and
// release, a steep ratio) and a plain gain multiply as the floor: in stereo on noise that holds the
// gate open, closed, or on its ramp, and in mono and stereo on program material that moves it
// between all of them. Every contender copies its block from the same source first, so the copy is
// part of the floor too.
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

// Ten seconds of program material, round and round: phrases of speech-like syllables and bars of
// drum-like hits at levels from well above the threshold to under the floor, with pauses of room
// noise between them, so that the gate keeps opening, holding, ramping and closing. The right
// channel is a quieter, differently seeded take of the left.
class ProgramMaterial
{
public:
    explicit ProgramMaterial (int numChannels)
        : audio (numChannels, (int) (10.0 * sampleRate))
    {
        for (int ch = 0; ch < numChannels; ++ch)
            render (audio.getWritePointer (ch), audio.getNumSamples(), 3u + (unsigned) ch,
                    ch == 0 ? 1.0f : 0.8f);
    }

    void next (juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();
        if (position + n > audio.getNumSamples())
            position = 0;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, position, n);
        position += n;
    }

    int length() const { return audio.getNumSamples(); }

private:
    static float gainOf (float db) { return std::pow (10.0f, db / 20.0f); }

    static void render (float* out, int length, unsigned seed, float scale)
    {
        std::mt19937 events (1); // the same phrases and pauses in every channel
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        const auto uniform = [&] (float low, float high)
        { return std::uniform_real_distribution<float> (low, high) (events); };

        const float room = gainOf (-75.0f) * std::sqrt (3.0f);
        for (int i = 0; i < length; ++i)
            out[i] = room * white (rng);

        // Peak RMS of each phrase: loud, moderate, near the threshold (-40), in the hysteresis band,
        // on the ramp and under the floor.
        const float levels[] = {-14.0f, -26.0f, -37.0f, -41.0f, -45.0f, -52.0f, -20.0f, -43.5f};
        const auto ms = [] (float t) { return (int) (t * 0.001 * sampleRate); };
        int phrase = 0;
        for (int at = ms (50.0f); at < length; ++phrase)
        {
            const float amplitude = gainOf (levels[phrase % (int) std::size (levels)]) * scale;
            const int end = std::min (length, at + ms (uniform (600.0f, 1500.0f)));
            while (at < end)
            {
                if (phrase % 2 == 0)
                {
                    // A syllable: a voiced buzz with breath noise under a raised-cosine swell.
                    const int n = ms (uniform (70.0f, 260.0f));
                    const float pitch = uniform (100.0f, 220.0f);
                    const float swell = amplitude * uniform (0.4f, 1.4f);
                    for (int i = 0; i < n && at + i < length; ++i)
                    {
                        const float t = (float) i / (float) n;
                        const float envelope =
                            0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * t);
                        const float phase =
                            2.0f * juce::MathConstants<float>::pi * pitch * (float) i / 48000.0f;
                        const float voice = std::sin (phase) + 0.5f * std::sin (2.0f * phase) +
                                            0.25f * std::sin (3.0f * phase);
                        out[at + i] += swell * envelope * (voice + 0.3f * white (rng));
                    }
                    at += n + ms (uniform (15.0f, 90.0f));
                }
                else
                {
                    // A hit: a noise and tone burst with an exponential decay.
                    const int n = ms (uniform (120.0f, 260.0f));
                    const float decay = std::exp (-1.0f / (float) ms (uniform (25.0f, 70.0f)));
                    const float hit = amplitude * 2.0f * uniform (0.5f, 1.2f);
                    float envelope = 1.0f;
                    for (int i = 0; i < n && at + i < length; ++i)
                    {
                        const float tone =
                            std::sin (2.0f * juce::MathConstants<float>::pi * 70.0f * (float) i / 48000.0f);
                        out[at + i] += hit * envelope * (0.7f * white (rng) + 0.5f * tone);
                        envelope *= decay;
                    }
                    at += n;
                }
            }
            at = end + ms (uniform (120.0f, 700.0f)); // a pause: the gate holds, then closes
        }
    }

    juce::AudioBuffer<float> audio;
    int position = 0;
};

std::unique_ptr<TORVALEAudioProcessor> preparedProcessor (int numChannels, int blockSize)
{
    auto processor = std::make_unique<TORVALEAudioProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    setParameter (*processor, ParameterIDs::threshold, thresholdDb);
    setParameter (*processor, ParameterIDs::attack, attackMs);
    setParameter (*processor, ParameterIDs::release, releaseMs);
    return processor;
}

// Arguments: channels, block size.
void TorvaleProgram (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    auto processor = preparedProcessor (numChannels, blockSize);
    ProgramMaterial material (numChannels);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // One lap of the material first, making sure it exercises every part of the gate: openings,
    // closings and blocks that end on the ramp with the gain in motion.
    int opens = 0, closes = 0, rampBlocks = 0;
    bool wasOpen = processor->getGate().gateOpen;
    for (int i = 0; i < material.length() / blockSize; ++i)
    {
        material.next (block);
        processor->processBlock (block, midi);
        const auto& gate = processor->getGate();
        opens += !wasOpen && gate.gateOpen;
        closes += wasOpen && !gate.gateOpen;
        rampBlocks +=
            !gate.gateOpen && gate.levelDb > thresholdDb - 7.0f && gate.levelDb < thresholdDb - 2.0f;
        wasOpen = gate.gateOpen;
    }
    if (opens < 10 || closes < 10 || rampBlocks < 10)
    {
        state.SkipWithError ("the material does not open, close and ramp the gate often enough");
        return;
    }

    for (auto _ : state)
    {
        material.next (block);
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["opens_per_lap"] = opens;
    reportPerFrame (state, blockSize);
}

void FrameworkNoiseGateProgram (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    juce::dsp::NoiseGate<float> gate;
    gate.prepare ({sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels});
    gate.setThreshold (thresholdDb);
    gate.setRatio (10.0f);
    gate.setAttack (attackMs);
    gate.setRelease (releaseMs);

    ProgramMaterial material (numChannels);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    for (auto _ : state)
    {
        material.next (block);
        juce::dsp::AudioBlock<float> audioBlock (block);
        gate.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerFrame (state, blockSize);
}

void PlainGainProgram (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    ProgramMaterial material (numChannels);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    for (auto _ : state)
    {
        material.next (block);
        block.applyGain (0.5f);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerFrame (state, blockSize);
}

void programLayouts (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"channels", "block"})->ArgsProduct ({{1, 2}, {64, 512}});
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

BENCHMARK (TorvaleProgram)->Apply (programLayouts);
BENCHMARK (FrameworkNoiseGateProgram)->Apply (programLayouts);
BENCHMARK (PlainGainProgram)->Apply (programLayouts);
