// Feeds the processor what a hostile or broken host could: any bytes as a saved state, any
// parameter values, and audio blocks of any length holding any float bit patterns. Crashes, leaks
// and sanitizer reports fail the run, and so does a non-finite output sample for finite input.

#include "PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr int maxBlock = 4096;
constexpr double sampleRates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0};

float takeSample (FuzzedDataProvider& input, bool finiteOnly)
{
    if (finiteOnly)
        return input.ConsumeFloatingPointInRange<float> (-4.0f, 4.0f);

    std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

bool blockIsFinite (const juce::AudioBuffer<float>& buffer, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// A state block wrapped around fuzzed XML, so that the parser and the tree restore are reached
// far more often than by random bytes.
juce::MemoryBlock wrapAsStateBlock (const std::string& xmlText)
{
    juce::MemoryBlock block;
    const std::uint32_t magic = 0x21324356;
    const auto length = (std::uint32_t) xmlText.size() + 1;
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (xmlText.data(), xmlText.size());
    block.append ("", 1);
    return block;
}
} // namespace

// libFuzzer leaves through exit(), after the framework's own statics are gone, so the framework is
// started once and never shut down; the pointer keeps it reachable for the leak checker.
static juce::ScopedJuceInitialiser_GUI* frameworkForWholeRun = nullptr;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    frameworkForWholeRun = new juce::ScopedJuceInitialiser_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);

    auto processor = std::make_unique<TORVALEAudioProcessor>();
    const int channels = input.ConsumeBool() ? 2 : 1;
    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor->setBusesLayout (layout))
        std::abort();

    processor->prepareToPlay (input.PickValueInArray (sampleRates), 512);

    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    auto& params = processor->getParameters();

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 4))
        {
            case 0:
            {
                const auto bytes =
                    input.ConsumeBytes<std::uint8_t> (input.ConsumeIntegralInRange<size_t> (0, 256));
                processor->setStateInformation (bytes.data(), (int) bytes.size());
                break;
            }
            case 1:
            {
                const auto block = wrapAsStateBlock (input.ConsumeRandomLengthString (512));
                processor->setStateInformation (block.getData(), (int) block.getSize());
                break;
            }
            case 2:
            {
                auto* param = params[input.ConsumeIntegralInRange<int> (0, params.size() - 1)];
                param->setValueNotifyingHost (input.ConsumeProbability<float>());
                break;
            }
            default:
            {
                const bool finiteOnly = input.ConsumeBool();
                const int numSamples = input.ConsumeIntegralInRange<int> (0, maxBlock);
                buffer.setSize (channels, numSamples, false, false, true);
                for (int i = 0; i < numSamples; ++i)
                    for (int ch = 0; ch < channels; ++ch)
                        buffer.setSample (ch, i, takeSample (input, finiteOnly));

                processor->processBlock (buffer, midi);

                if (finiteOnly && !blockIsFinite (buffer, channels))
                    std::abort();
                break;
            }
        }
    }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    return 0;
}
