/*
 * Runs one LV2 plug-in over a whole buffer, offline, in fixed-size blocks. The work is all in
 * apply: it finds the plug-in, instantiates it, connects a buffer to each port, writes the
 * parameters into the control sequence and then runs block after block. One UridMap serves the
 * options, the forge and the plug-in, so a number means the same URI to all of them. The instance
 * keeps raw pointers to these locals, so the buffers must stay where they are from connection
 * until the last run. Failures before the first run come back as text in the Result, with no
 * audio.
 */
#include "LilvHost.h"

#include "Lv2Bundle.h"

#include <lilv/lilv.h>

// The LV2 headers' inline C code trips the C++ warnings the project turns on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <vector>

namespace lilvhost
{
namespace
{
// Numbers URIs on first sight and gives the same number for the same text afterwards, which is the
// promise LV2's URID map makes to a plug-in.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        // The right side of an assignment is evaluated first in C++17, so size() is taken before
        // the new entry exists: the first URI gets 1, the second 2. Zero is never handed out, as
        // LV2 keeps it for a failed mapping.
        return ids[uri] = (LV2_URID) ids.size() + 1;
    }

    // The C callback gets back to this object through the handle, which is its own address, so the
    // map must not be copied or moved once the feature is in use.
    LV2_URID_Map feature{this, [] (LV2_URID_Map_Handle handle, const char* uri)
                         { return static_cast<UridMap*> (handle)->map (uri); }};

private:
    std::map<std::string, LV2_URID> ids;
};

// An atom sequence buffer, aligned as LV2's atom extension requires.
struct AtomBuffer
{
    // Rounds up to whole 8-byte words, which give the alignment: 10 bytes become 2 words and a
    // capacity of 16, and 64 * 1024 become exactly 8192 words.
    explicit AtomBuffer (size_t bytes)
        : storage ((bytes + 7) / 8)
    {
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    uint32_t capacity() const { return (uint32_t) (storage.size() * 8); }

    std::vector<uint64_t> storage;
};

struct WorldDeleter
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};

struct InstanceDeleter
{
    void operator() (LilvInstance* i) const { lilv_instance_free (i); }
};

} // namespace

// The world is declared before the instance and so is destroyed after it, on every return path;
// the plug-in description used here belongs to the world.
Result apply (const std::string& lv2Path, const std::string& pluginUri, const juce::AudioBuffer<float>& input,
              double sampleRate, const Settings& settings)
{
    std::unique_ptr<LilvWorld, WorldDeleter> world (lilv_world_new());
    {
        const lv2bundle::ScopedLv2Path path (lv2Path);
        lilv_world_load_all (world.get());
    }

    LilvNode* uriNode = lilv_new_uri (world.get(), pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
        return {std::nullopt, "plug-in " + pluginUri + " not found"};

    // The options below hold pointers to blockSize and rate, not their values, so both must
    // outlive the instantiation. The rate is narrowed to float because its option is declared as
    // an atom Float.
    UridMap urids;
    const int32_t blockSize = settings.blockSize;
    const float rate = (float) sampleRate;
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt,
         &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt,
         &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt,
         &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float),
         urids.map (LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The null entry ends the list; the plug-in finds the end by it, as it finds the end of the
    // options by their zero key.
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

    std::unique_ptr<LilvInstance, InstanceDeleter> instance (
        lilv_plugin_instantiate (plugin, sampleRate, features));
    if (instance == nullptr)
        return {std::nullopt, "the plug-in refused to instantiate"};

    LilvNode* inputClass = lilv_new_uri (world.get(), LV2_CORE__InputPort);
    LilvNode* audioClass = lilv_new_uri (world.get(), LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world.get(), LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world.get(), LV2_ATOM__AtomPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Indexed by port, with entries for ports of other kinds left unused. The vector keeps its
    // size from here on, so the addresses handed out below stay valid.
    std::vector<float> controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

    std::vector<std::vector<float>> audioIn, audioOut;
    AtomBuffer control (64 * 1024), notifications (64 * 1024);
    LV2_Atom_Sequence* controlPort = nullptr;
    LV2_Atom_Sequence* notificationPort = nullptr;
    std::string error;

    for (uint32_t i = 0; i < numPorts && error.empty(); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            // A later emplace_back may move the outer vector's elements, but a moved vector keeps
            // its heap storage, so pointers already connected still hold.
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance.get(), i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // lilv reports NaN for a port without a default, and NaN must not reach the plug-in as
            // a control value.
            if (std::isnan (controls[i]))
                controls[i] = 0.0f;
            lilv_instance_connect_port (instance.get(), i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // The pointer set here also records that such a port exists: a missing control port is
            // an error further down, a missing notification port is not.
            auto& buffer = isInput ? control : notifications;
            (isInput ? controlPort : notificationPort) = buffer.sequence();
            lilv_instance_connect_port (instance.get(), i, buffer.sequence());
        }
        else
        {
            // A non-empty error ends the loop; the return waits until the class nodes below are
            // freed.
            error = "port " + std::to_string (i) + " has a type this host does not know";
        }
    }

    lilv_node_free (atomClass);
    lilv_node_free (controlClass);
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);

    if (!error.empty())
        return {std::nullopt, error};
    if (audioIn.empty() || controlPort == nullptr)
        return {std::nullopt, "no audio input or no control port"};
    // With two inputs, one or two channels are accepted and three are refused.
    if (input.getNumChannels() != (int) audioIn.size() && input.getNumChannels() != 1)
        return {std::nullopt, "cannot map " + std::to_string (input.getNumChannels()) + " channels to " +
                                  std::to_string (audioIn.size()) + " inputs"};

    // The parameters, as hosts set them: one patch:Set each, at the first block's first frame.
    LV2_Atom_Forge forge;
    // The forge takes its atom type numbers from the same map the plug-in was given; with another
    // map the plug-in could not recognise the messages.
    lv2_atom_forge_init (&forge, &urids.feature);
    const LV2_URID patchSet = urids.map (LV2_PATCH__Set);
    const LV2_URID patchProperty = urids.map (LV2_PATCH__property);
    const LV2_URID patchValue = urids.map (LV2_PATCH__value);

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlPort), control.capacity());
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    // With no parameters this writes no event and the sequence stays empty, which leaves the
    // plug-in at its own defaults.
    for (const auto& [id, value] : settings.parameters)
    {
        const auto propertyUri = pluginUri + ":" + id;
        // Each event in a sequence begins with its time stamp, so this must come before the
        // object.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, urids.map (propertyUri.c_str()));
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        // Closes the object before the next event; left open, the following time stamp and object
        // would be counted into its size.
        lv2_atom_forge_pop (&forge, &objectFrame);
    }
    lv2_atom_forge_pop (&forge, &sequenceFrame);

    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output ((int) audioOut.size(), numSamples);

    lilv_instance_activate (instance.get());
    // The block size must be above zero for the loop to advance. For 1000 samples and blocks of
    // 512 the counts are 512 and 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = std::min (blockSize, numSamples - start);
        for (size_t ch = 0; ch < audioIn.size(); ++ch)
        {
            const int source = input.getNumChannels() == 1 ? 0 : (int) ch;
            std::copy_n (input.getReadPointer (source, start), count, audioIn[ch].begin());
        }

        if (notificationPort != nullptr)
        {
            // An output atom port tells the plug-in its room through the header: type Chunk, and a
            // size without the header itself, 65536 - 8 = 65528 bytes. The plug-in overwrites the
            // header with what it wrote, so this is set again before each run.
            notificationPort->atom.type = urids.map (LV2_ATOM__Chunk);
            notificationPort->atom.size = notifications.capacity() - (uint32_t) sizeof (LV2_Atom);
        }

        lilv_instance_run (instance.get(), (uint32_t) count);

        for (size_t ch = 0; ch < audioOut.size(); ++ch)
            std::copy_n (audioOut[ch].begin(), count, output.getWritePointer ((int) ch, start));

        // Later blocks carry no messages.
        controlPort->atom.type = urids.map (LV2_ATOM__Sequence);
        // A size of just the body means no events. Without this the parameter messages would be
        // delivered again with each block.
        controlPort->atom.size = (uint32_t) sizeof (LV2_Atom_Sequence_Body);
    }
    lilv_instance_deactivate (instance.get());

    return {output, {}};
}
} // namespace lilvhost
