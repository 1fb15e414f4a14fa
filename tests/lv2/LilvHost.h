#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The module run through Debian's lilv library the way lilv's lv2apply runs a plug-in over a file:
// discovered on an LV2_PATH, instantiated at the file's rate, one buffer per port, the file's channels
// spread over the audio inputs (a mono file feeds every input). What lv2apply lacks for this module
// is added: the three features its wrapper requires (URID map, options, bounded block length) and
// the parameters, sent as patch:Set messages on the control port before the first block. Session
// below is the same host kept alive across blocks and restores.
namespace lilvhost
{
struct Settings
{
    std::map<std::string, float> parameters; // plain values by parameter ID
    int blockSize = 512;
};

// The output, one channel per audio output port, or an explanation of what failed.
struct Result
{
    std::optional<juce::AudioBuffer<float>> audio;
    std::string error;
};

Result apply (const std::string& lv2Path, const std::string& pluginUri, const juce::AudioBuffer<float>& input,
              double sampleRate, const Settings& settings);

// What the plug-in said on its notification port during one block.
struct Messages
{
    std::map<std::string, float> values; // the last patch:Set of each parameter, by ID
    int patchSets = 0;
    int stateChanges = 0; // state:StateChanged
};

// One instance kept between blocks, as a DAW keeps it: messages to the control port before a block,
// the notification port read after it, its state saved and restored through lilv (a saved string,
// or a preset the bundle lists) between blocks.
class Session
{
public:
    Session (const std::string& lv2Path, const std::string& pluginUri, double sampleRate, int blockSize);
    ~Session();
    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    // Empty once the instance runs; what failed otherwise.
    const std::string& error() const;

    // Queued for the next block.
    void set (const std::string& id, float value);
    // patch:Get: no ID asks for every parameter; a subject URI is sent when given.
    void get (const std::optional<std::string>& id, const std::optional<std::string>& subject = {});

    // One block: the input's channels spread over the audio inputs as in apply() (silence without
    // one), the outputs written to `output` when given.
    Messages run (const juce::AudioBuffer<float>* input = nullptr,
                  juce::AudioBuffer<float>* output = nullptr);

    std::string saveState();
    bool restoreState (const std::string& turtle);
    // The bundle's presets by label, restored through lilv's own preset loading.
    std::vector<std::string> presetLabels();
    bool restorePreset (const std::string& label);

    int numInputs() const;
    int numOutputs() const;

private:
    friend Result apply (const std::string&, const std::string&, const juce::AudioBuffer<float>&, double,
                         const Settings&);
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace lilvhost
