#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A play head that tells the plug-in the transport is rolling from sample 0, as a DAW's does
// during an export. Read by the hosted instance inside processBlock, on the tool's one thread.
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    void rewind (double newSampleRate) noexcept;
    void advance (int numSamples) noexcept { samplePosition += numSamples; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    static constexpr double tempoBpm = 120.0;
    double sampleRate = 44100.0;
    juce::int64 samplePosition = 0;
};

// The gate as a DAW sees it: a VST3 module loaded from disk, driven only through the
// hosting interfaces (parameters by name with the plug-in's own text conversion, opaque state,
// buses, process calls). The module carries its own copy of the framework.
class HostedPlugin
{
public:
    static std::unique_ptr<HostedPlugin> load (const juce::File& module, juce::String& error);
    ~HostedPlugin();

    juce::String getName() const { return instance->getName(); }

    // Sets a parameter through the hosted plug-in's text-to-value conversion.
    bool setParameter (const ParameterSpec& spec, float value, juce::String& error);
    // The plug-in's own text for the parameter's current value ("-45.0 dB").
    juce::String parameterText (const ParameterSpec& spec) const;
    juce::String settingsText() const; // "threshold -45.0 dB, attack 0.5 ms, release 100.0 ms"

    // State files: see --help. Errors name no file; the caller adds it.
    bool loadState (const juce::MemoryBlock& data, juce::String& error);
    bool saveState (bool asPresetFile, juce::MemoryBlock& data, juce::String& error);

    bool prepare (double sampleRate, int numChannels, int maximumBlockSize, juce::String& error);
    void process (juce::AudioBuffer<float>& buffer);
    void release();

private:
    HostedPlugin() = default;

    juce::AudioProcessorParameter* findParameter (const ParameterSpec& spec) const;
    bool checkStateWasTaken (const juce::XmlElement& processorState, juce::String& error) const;

    // Declared first so that it outlives the instance it created.
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    RollingPlayHead playHead;
    juce::MidiBuffer noMidi;
    bool prepared = false;
};
