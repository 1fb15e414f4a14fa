/*
 * Builds the list of processing scenarios and runs one of them through a caller-supplied
 * processBlock wrapper. A run sets the bus layout, prepares the processor, makes the whole signal
 * up front, then cuts it into blocks that are processed in place while the parameters change
 * between them. The untouched signal is kept beside the processed audio, so that at the end each
 * output sample can be judged against its input.
 */
#include "ProcessingScenarios.h"

#include "AudioTestHelpers.h"

#include <cmath>

namespace processingscenarios
{
namespace
{
// Reports a transport that is always playing and leaves the other position fields unset.
struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        return info;
    }
};

struct Settings
{
    float thresholdDb;
    float attackMs;
    float releaseMs;
};

// Changed every tenth of a second, so that every block size meets several of them.
const Settings schedule[] = {{-40.0f, 26.0f, 200.0f}, {-60.0f, 0.1f, 5.0f},   {-25.0f, 50.0f, 500.0f},
                             {-80.0f, 1.0f, 20.0f},   {-10.0f, 12.3f, 77.7f}, {-45.5f, 5.0f, 50.0f}};

std::vector<float> makeSignal (const Scenario& scenario)
{
    const auto part = [&] (double seconds) { return (int) (scenario.sampleRate * seconds); };
    if (std::string (scenario.signal) == "silence")
        return testaudio::silence (part (0.6));

    // Opens, holds, releases, sits in the hysteresis band and on the ramp, crosses every
    // threshold, and meets samples that are not finite.
    auto signal = testaudio::join ({testaudio::silence (part (0.05)), testaudio::noise (part (0.1), -20.0f),
                                    testaudio::silence (part (0.15)), testaudio::steady (part (0.05), -41.0f),
                                    testaudio::steady (part (0.05), -44.0f),
                                    testaudio::sweep (part (0.1), -90.0f, 0.0f),
                                    testaudio::sine (part (0.1), scenario.sampleRate, 440.0, -3.0f)});
    // These land in different parts: NaN in the silence after the noise, +infinity where the -41
    // dB part begins, -infinity halfway through the sweep. Changing the part lengths above moves
    // them into other gate states.
    signal[(size_t) part (0.2)] = std::nanf ("");
    signal[(size_t) part (0.3)] = INFINITY;
    signal[(size_t) part (0.45)] = -INFINITY;
    return signal;
}

// Takes a plain dB or ms value and sends it the way a host would, normalised and with listeners
// notified.
void setParameter (TORVALEAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

std::string Scenario::name() const
{
    // Uses letters, digits and underscores only, as GoogleTest requires of test names; the cast
    // drops the decimals of the rate.
    return std::string (numChannels == 1 ? "mono" : "stereo") + "_" + std::to_string ((int) sampleRate) +
           "Hz_block" + std::to_string (blockSize) + "_" + signal;
}

std::vector<Scenario> all()
{
    std::vector<Scenario> scenarios;
    // 2 layouts * 3 rates * 6 block sizes * 2 signals = 72 scenarios.
    for (const int numChannels : {1, 2})
        for (const double sampleRate : {44100.0, 48000.0, 96000.0})
            for (const int blockSize : {1, 64, 512, 1000, 4096, 8192})
                for (const char* signal : {"silence", "session"})
                    scenarios.push_back ({numChannels, sampleRate, blockSize, signal});
    return scenarios;
}

Outcome run (const Scenario& scenario, ProcessBlockCall call)
{
    TORVALEAudioProcessor processor;
    const auto set =
        scenario.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A refused layout yields calls == 0 while outputFinite keeps its default of true, so the call
    // count is what reveals it.
    if (!processor.setBusesLayout (layout))
        return {};

    PlayingHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (scenario.sampleRate, 512);
    processor.prepareToPlay (scenario.sampleRate, 512);

    const auto signal = makeSignal (scenario);
    const int length = (int) signal.size();
    juce::AudioBuffer<float> audio (scenario.numChannels, length);
    for (int ch = 0; ch < scenario.numChannels; ++ch)
        audio.copyFrom (ch, 0, signal.data(), length);
    juce::MidiBuffer midi;

    Outcome outcome;
    auto processRange = [&] (int start, int numSamples)
    {
        // Refers to a stretch of the audio buffer instead of copying it, so the wrapper's call
        // writes straight into the result.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), scenario.numChannels, start,
                                        numSamples);
        call (processor, block, midi);
        ++outcome.calls;
    };

    const int changeEvery = (int) (scenario.sampleRate / 10.0);
    int nextChange = 0;
    size_t nextSettings = 0;
    processRange (0, 0);
    for (int start = 0; start < length; start += scenario.blockSize)
    {
        // At most one change per block. At 44100 Hz a change is due every 4410 samples, but blocks
        // of 8192 start at 0, 8192, 16384 and 24576, so each gets new settings and only the first
        // four rows are used.
        if (start >= nextChange)
        {
            const auto& s = schedule[nextSettings++ % std::size (schedule)];
            setParameter (processor, ParameterIDs::threshold, s.thresholdDb);
            setParameter (processor, ParameterIDs::attack, s.attackMs);
            setParameter (processor, ParameterIDs::release, s.releaseMs);
            nextChange += changeEvery;
        }
        processRange (start, std::min (scenario.blockSize, length - start));
    }
    // An empty block after the last sample, matching the one before the first settings change.
    processRange (length, 0);
    // The play head is declared after the processor and so is destroyed first; the processor must
    // not keep pointing at it.
    processor.setPlayHead (nullptr);

    for (int ch = 0; ch < scenario.numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            if (std::isfinite (signal[(size_t) i]) && !std::isfinite (audio.getSample (ch, i)))
                outcome.outputFinite = false;
    return outcome;
}
} // namespace processingscenarios
