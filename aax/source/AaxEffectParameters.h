#pragma once

#include "AaxHostedProcessor.h"
#include "TorvaleAaxHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace torvale::aax
{
class GuiInstance;

// One plug-in instance as an AAX host sees it: owns one processor, presents its parameters plus the
// host's master bypass, its two settings chunks, and runs its audio.
class EffectInstance final : public TvAaxEffectParameters,
                             private juce::AudioProcessorParameter::Listener,
                             private juce::AudioPlayHead
{
public:
    static constexpr int maximumChannels = 8;

    static TvAaxEffectParameters* create();
    // The instance behind a handle a host passed in, if it is one of this module's live instances.
    static EffectInstance* fromHandle (TvAaxEffectParameters* handle);

    ~EffectInstance() override;

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }
    uint64_t getProcessorSerial() const noexcept { return processor.getSerial(); }

    // One GUI per instance; the instance closes its view before the processor goes.
    bool attachGui (GuiInstance& gui);
    void detachGui (GuiInstance& gui);

    // The operations of TvAaxEffectParametersFunctions, in its order.
    TvAaxResult initialize (const TvAaxController* controller);
    TvAaxResult getNumberOfParameters (int32_t* count);
    TvAaxResult getParameterInfo (int32_t index, TvAaxParameterInfo* info);
    TvAaxResult getParameterNormalizedValue (const char* parameterId, double* value);
    TvAaxResult setParameterNormalizedValue (const char* parameterId, double value);
    TvAaxResult getParameterValueString (const char* parameterId, double normalisedValue,
                                         int32_t maximumLength, char* buffer, int32_t capacity);
    TvAaxResult getNumberOfChunks (int32_t* count);
    TvAaxResult getChunkIdFromIndex (int32_t index, uint32_t* chunkId);
    TvAaxResult getChunkName (uint32_t chunkId, char* buffer, int32_t capacity);
    TvAaxResult getChunkSize (uint32_t chunkId, uint32_t* size);
    TvAaxResult getChunk (uint32_t chunkId, void* buffer, uint32_t capacity, uint32_t* written);
    TvAaxResult setChunk (uint32_t chunkId, const void* data, uint32_t size);
    TvAaxResult prepare (double sampleRate, int32_t maximumBlockSize, uint32_t inputStem,
                         uint32_t outputStem);
    TvAaxResult render (const float* const* inputs, float* const* outputs, int32_t numSamples);
    TvAaxResult stopProcessing();

private:
    struct HostParameter
    {
        std::string identifier;
        juce::AudioProcessorParameter* parameter; // null: the host's master bypass
    };

    EffectInstance();

    const HostParameter* findParameter (const char* identifier) const;
    double valueOf (const HostParameter&) const;
    void applyFromHost (const HostParameter&, double value);
    void tellHost (const HostParameter&) const;
    bool makeChunk (uint32_t chunkId, std::vector<uint8_t>& out);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    juce::Optional<PositionInfo> getPosition() const override;

    // Constructed first and destroyed last: the framework stays up while anything of it lives.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HostedProcessor processor;
    std::vector<HostParameter> hostParameters;

    // Set once by initialize before the host starts audio or opens a window.
    TvAaxController controller{};

    // Host thread writes, audio thread reads: 1.0 while the host bypasses the plug-in.
    std::atomic<double> masterBypass{0.0};

    // Written by prepare/stopProcessing, which the host never overlaps with render.
    bool prepared = false;
    int inputChannels = 0;
    int outputChannels = 0;
    int blockSize = 0;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    GuiInstance* gui = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EffectInstance)
};
} // namespace torvale::aax
