/*
 * Runs one LV2 plug-in through lilv, so that tests can send it audio and parameter messages and
 * see what comes back. Session forwards to its Impl, whose constructor loads the bundle, connects
 * the ports and activates the plug-in; a failure there leaves a text in error(), to be checked
 * before other calls. set() and get() only append messages to an open atom sequence; run() closes
 * it, processes one block, opens the next sequence and returns what the plug-in sent. apply()
 * makes the whole trip for one audio buffer with a Session of its own.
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
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <vector>

namespace lilvhost
{
namespace
{
// The table between URIs and the integer ids that LV2 messages carry. Host and plug-in share it
// through the two features below, so an id written by one means the same to the other.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        // LV2 keeps 0 for "no id". The right side is evaluated before ids[uri] inserts, so the
        // first URI gets 0 + 1 = 1 and the second 1 + 1 = 2; entries are not removed, so an id is
        // not given out twice.
        return ids[uri] = (LV2_URID) ids.size() + 1;
    }

    const char* unmap (LV2_URID id) const
    {
        // The returned pointer is into the map's own key, which stays put while further URIs are
        // added. An id that was not handed out gives null.
        for (const auto& [uri, known] : ids)
            if (known == id)
                return uri.c_str();
        return nullptr;
    }

    // Both features carry this object's address as their handle: a copied UridMap would still call
    // into the one it was copied from.
    LV2_URID_Map feature{this, [] (LV2_URID_Map_Handle handle, const char* uri)
                         { return static_cast<UridMap*> (handle)->map (uri); }};
    LV2_URID_Unmap unmapFeature{this, [] (LV2_URID_Unmap_Handle handle, LV2_URID id)
                                { return static_cast<UridMap*> (handle)->unmap (id); }};

private:
    std::map<std::string, LV2_URID> ids;
};

// An atom sequence buffer, aligned as LV2's atom extension requires.
struct AtomBuffer
{
    // Rounds up to whole 8-byte words, whose type gives the alignment: 9 bytes become 2 words, so
    // capacity() is then 16.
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

// For nodes the caller owns. Those lilv only lends, such as the members of a node collection, must
// be duplicated before they go into a Node.
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct StateDeleter
{
    void operator() (LilvState* s) const { lilv_state_free (s); }
};
using State = std::unique_ptr<LilvState, StateDeleter>;
} // namespace

// The options and features point at members of this object, and the plug-in's ports at its
// buffers, so it has to stay at one address for as long as the instance lives.
struct Session::Impl
{
    Impl (const std::string& lv2Path, const std::string& uri, double sampleRate, int blockSizeIn)
        : pluginUri (uri)
        , blockSize (blockSizeIn)
        , rate ((float) sampleRate)
    {
        {
            // lilv looks up its search path while loading, so the path has to be set around this
            // call only.
            const lv2bundle::ScopedLv2Path path (lv2Path);
            lilv_world_load_all (world.get());
        }
        const Node uriNode (lilv_new_uri (world.get(), pluginUri.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode.get());
        if (plugin == nullptr)
        {
            error = "plug-in " + pluginUri + " not found";
            return;
        }

        instance.reset (lilv_plugin_instantiate (plugin, sampleRate, features));
        if (instance == nullptr)
        {
            error = "the plug-in refused to instantiate";
            return;
        }

        const Node inputClass (lilv_new_uri (world.get(), LV2_CORE__InputPort));
        const Node audioClass (lilv_new_uri (world.get(), LV2_CORE__AudioPort));
        const Node controlClass (lilv_new_uri (world.get(), LV2_CORE__ControlPort));
        const Node atomClass (lilv_new_uri (world.get(), LV2_ATOM__AtomPort));

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        // Fills in the defaults only; the null arguments skip minimum and maximum. A port without
        // a default comes back as NaN, which the loop below turns into 0.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

        for (uint32_t i = 0; i < numPorts && error.empty(); ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

            if (lilv_port_is_a (plugin, port, audioClass.get()))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                // The outer vector may reallocate as ports are added, but moving the inner vectors
                // keeps their sample storage, so pointers already connected stay valid.
                buffers.emplace_back ((size_t) blockSize, 0.0f);
                lilv_instance_connect_port (instance.get(), i, buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass.get()))
            {
                if (std::isnan (controls[i]))
                    controls[i] = 0.0f;
                lilv_instance_connect_port (instance.get(), i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass.get()))
            {
                auto& buffer = isInput ? control : notifications;
                (isInput ? controlPort : notificationPort) = buffer.sequence();
                lilv_instance_connect_port (instance.get(), i, buffer.sequence());
            }
            else
            {
                error = "port " + std::to_string (i) + " has a type this host does not know";
            }
        }

        // Parameters travel through the control port, so it is required; the notification port may
        // be missing, and run() then returns empty Messages.
        if (error.empty() && (audioIn.empty() || controlPort == nullptr))
            error = "no audio input or no control port";
        if (!error.empty())
            return;

        // The forge takes its atom type ids from the shared table, so this comes before the first
        // message is written. The ports are all connected by now, as activation and running
        // expect.
        lv2_atom_forge_init (&forge, &urids.feature);
        startMessages();
        lilv_instance_activate (instance.get());
        active = true;
    }

    ~Impl()
    {
        // Deactivation must come before the instance is freed, which happens when the members are
        // destroyed after this body. After a failed construction there is nothing to deactivate.
        if (active)
            lilv_instance_deactivate (instance.get());
    }

    // Rewinds the forge to the start of the control buffer and opens an empty sequence there,
    // dropping the messages of the previous block.
    void startMessages()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlPort), control.capacity());
        // The frame stays open when this returns, and the forge keeps a pointer to it so that each
        // appended event enlarges the sequence. That is why it is a member and not a local.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    }

    LV2_URID parameterUrid (const std::string& id) { return urids.map ((pluginUri + ":" + id).c_str()); }

    void set (const std::string& id, float value)
    {
        // Events in a sequence must not go back in time. With each one at frame 0, they reach the
        // plug-in in the order of the calls.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, parameterUrid (id));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        // The object's frame is a local the forge points to, so it must be closed before
        // returning; run() also needs the sequence frame to be the innermost one left.
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    // Queues a patch:Get for the next run(). An absent subject or id leaves out that key, so with
    // neither the message is a bare patch:Get.
    void get (const std::optional<std::string>& id, const std::optional<std::string>& subject)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Get));
        if (subject)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids.map (subject->c_str()));
        }
        if (id)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, parameterUrid (*id));
        }
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    // Processes count frames, at most blockSize, from position start of the caller's buffers. A
    // null input means silence and a null output discards the audio. The input needs one channel,
    // which then feeds each plug-in input, or at least as many as the plug-in has inputs.
    Messages run (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>* output, int start,
                  int count)
    {
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        for (size_t ch = 0; ch < audioIn.size(); ++ch)
        {
            if (input == nullptr)
                std::fill (audioIn[ch].begin(), audioIn[ch].end(), 0.0f);
            else
                std::copy_n (input->getReadPointer (input->getNumChannels() == 1 ? 0 : (int) ch, start),
                             count, audioIn[ch].begin());
        }
        if (notificationPort != nullptr)
        {
            // Before each run, an atom output port must tell the plug-in how much room it has: a
            // Chunk whose size leaves out the 8-byte atom header, here 65536 - 8 = 65528. The
            // plug-in overwrites this with its sequence, so the values from the last block cannot
            // be reused.
            notificationPort->atom.type = urids.map (LV2_ATOM__Chunk);
            notificationPort->atom.size = notifications.capacity() - (uint32_t) sizeof (LV2_Atom);
        }

        lilv_instance_run (instance.get(), (uint32_t) count);

        if (output != nullptr)
            for (size_t ch = 0; ch < audioOut.size(); ++ch)
                std::copy_n (audioOut[ch].begin(), count, output->getWritePointer ((int) ch, start));

        // Only after the plug-in has read the control buffer may it be rewound, and each message
        // is thus delivered once. The notifications lie in a buffer of their own and are still
        // intact.
        startMessages();
        return notificationPort != nullptr ? read (notificationPort) : Messages{};
    }

    // Counts state changes and patch:Set messages, and collects float values under the parameter
    // id, the part after the plug-in's URI and a colon. If a parameter is sent twice in a block,
    // the later value stays.
    Messages read (const LV2_Atom_Sequence* sequence)
    {
        Messages messages;
        const auto prefix = pluginUri + ":";
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype == urids.map (LV2_STATE__StateChanged))
                ++messages.stateChanges;
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;
            // lv2_atom_object_get fills in only pointers that are null on entry and leaves those
            // of absent keys alone, so both must start as null.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                                 urids.map (LV2_PATCH__value), &value, 0);
            // Counted before the checks below, so patchSets can exceed the number of entries in
            // values.
            ++messages.patchSets;
            if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID) ||
                value->type != urids.map (LV2_ATOM__Float))
                continue;
            const std::string uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (uri.rfind (prefix, 0) == 0)
                messages.values[uri.substr (prefix.size())] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return messages;
    }

    std::string saveState()
    {
        // The null arguments are the file directories and the port value callback: the state holds
        // what the plug-in itself saves, without control port values.
        const State state (lilv_state_new_from_instance (plugin, instance.get(), &urids.feature, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                         features));
        if (state == nullptr)
            return {};
        char* text = lilv_state_to_string (world.get(), &urids.feature, &urids.unmapFeature, state.get(),
                                           "urn:torvale:test-state", nullptr);
        // The text belongs to the caller and is released with lilv_free, hence the copy first. A
        // failure at either step gives an empty string.
        std::string result = text != nullptr ? text : "";
        lilv_free (text);
        return result;
    }

    // True means only that there was a state to hand over; whether the plug-in accepted it is not
    // reported. The state stays the caller's, and port values in it are not applied, as no
    // callback is given.
    bool restore (const LilvState* state)
    {
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance.get(), nullptr, nullptr, 0, features);
        return true;
    }

    std::vector<std::pair<std::string, Node>> presets()
    {
        std::vector<std::pair<std::string, Node>> result;
        const Node presetClass (lilv_new_uri (world.get(), LV2_PRESETS__Preset));
        const Node labelProperty (lilv_new_uri (world.get(), "http://www.w3.org/2000/01/rdf-schema#label"));
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.get());
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            // A preset's label and state may sit in a file of its own that lilv has not read yet;
            // without this the label lookup could find nothing. A preset with no label is listed
            // with an empty one.
            lilv_world_load_resource (world.get(), preset);
            const Node label (lilv_world_get (world.get(), preset, labelProperty.get(), nullptr));
            // The collection owns its nodes and is freed below, so the result needs duplicates.
            result.emplace_back (label != nullptr ? lilv_node_as_string (label.get()) : "",
                                 lilv_node_duplicate (preset));
        }
        lilv_nodes_free (related);
        return result;
    }

    // Members are initialised in this order: the options take the addresses of blockSize and rate
    // and ids from urids, and the features point at the options. The instance comes after the
    // world, so it is freed first.
    const std::string pluginUri;
    const int32_t blockSize;
    const float rate;
    std::string error;

    UridMap urids;
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int);
    // The all-zero last entry ends the list, as the null pointer ends the features array.
    const LV2_Options_Option options[5] = {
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
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    std::unique_ptr<LilvWorld, WorldDeleter> world{lilv_world_new()};
    const LilvPlugin* plugin = nullptr;
    std::unique_ptr<LilvInstance, InstanceDeleter> instance;
    bool active = false;

    std::vector<float> controls;
    std::vector<std::vector<float>> audioIn, audioOut;
    AtomBuffer control{64 * 1024}, notifications{64 * 1024};
    LV2_Atom_Sequence* controlPort = nullptr;
    LV2_Atom_Sequence* notificationPort = nullptr;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
};

Session::Session (const std::string& lv2Path, const std::string& pluginUri, double sampleRate, int blockSize)
    : impl (std::make_unique<Impl> (lv2Path, pluginUri, sampleRate, blockSize))
{
}

Session::~Session() = default;

const std::string& Session::error() const
{
    return impl->error;
}

void Session::set (const std::string& id, float value)
{
    impl->set (id, value);
}

void Session::get (const std::optional<std::string>& id, const std::optional<std::string>& subject)
{
    impl->get (id, subject);
}

// Always a whole block from position 0, so buffers passed in must hold at least blockSize samples.
Messages Session::run (const juce::AudioBuffer<float>* input, juce::AudioBuffer<float>* output)
{
    return impl->run (input, output, 0, impl->blockSize);
}

std::string Session::saveState()
{
    return impl->saveState();
}

bool Session::restoreState (const std::string& turtle)
{
    const State state (lilv_state_new_from_string (impl->world.get(), &impl->urids.feature, turtle.c_str()));
    return impl->restore (state.get());
}

std::vector<std::string> Session::presetLabels()
{
    std::vector<std::string> labels;
    for (const auto& [label, node] : impl->presets())
        labels.push_back (label);
    return labels;
}

// With duplicate labels the first match wins; an unknown label gives false. The state can be built
// from the world because presets() has already loaded the preset's data.
bool Session::restorePreset (const std::string& label)
{
    for (const auto& [name, node] : impl->presets())
        if (name == label)
        {
            const State state (
                lilv_state_new_from_world (impl->world.get(), &impl->urids.feature, node.get()));
            return impl->restore (state.get());
        }
    return false;
}

int Session::numInputs() const
{
    return (int) impl->audioIn.size();
}

int Session::numOutputs() const
{
    return (int) impl->audioOut.size();
}

Result apply (const std::string& lv2Path, const std::string& pluginUri, const juce::AudioBuffer<float>& input,
              double sampleRate, const Settings& settings)
{
    Session session (lv2Path, pluginUri, sampleRate, settings.blockSize);
    if (!session.error().empty())
        return {std::nullopt, session.error()};
    // One channel is accepted for any number of inputs, since run() copies it to each of them.
    if (input.getNumChannels() != session.numInputs() && input.getNumChannels() != 1)
        return {std::nullopt, "cannot map " + std::to_string (input.getNumChannels()) + " channels to " +
                                  std::to_string (session.numInputs()) + " inputs"};

    // The parameters, as hosts set them: one patch:Set each, at the first block's first frame.
    for (const auto& [id, value] : settings.parameters)
        session.set (id, value);

    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (session.numOutputs(), numSamples);
    // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. An empty
    // input runs no block, so the queued parameters are not delivered and the output is empty.
    for (int start = 0; start < numSamples; start += settings.blockSize)
        session.impl->run (&input, &output, start, std::min (settings.blockSize, numSamples - start));
    return {output, {}};
}
} // namespace lilvhost
