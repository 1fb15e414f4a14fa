/*
 * Plays the host's side of CLAP for the tests: it opens a plug-in module, offers the plug-in a
 * table of host callbacks, and drives one instance through parameters, state and audio. The
 * callbacks find their Host through host_data and mostly just record what was asked, for a test to
 * read. Module and Host must both outlive a Plugin, which runs the module's code and holds the
 * host's table. Running audio activates the plug-in when needed and gathers its outgoing events,
 * which the next flushOut() hands over and clears.
 */
#include "ClapHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace claphost
{
// The built module, or the copy TORVALE_CLAP_MODULE_PATH names (an installed one).
std::string modulePath()
{
    const char* given = std::getenv ("TORVALE_CLAP_MODULE_PATH");
    // A variable that is set but empty counts as unset.
    return given != nullptr && *given != '\0' ? given : TORVALE_CLAP_MODULE;
}

// For fixed-size character arrays: reading stops at the capacity, so a name that fills its array
// without a terminating zero is still read within bounds.
std::string text (const char* chars, size_t capacity)
{
    return std::string (chars, strnlen (chars, capacity));
}

//==============================================================================
Module::Module (const std::string& path)
{
    // RTLD_NOW resolves the symbols here, so an unresolved function fails the load and not a later
    // call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror() clears its message when read, so it is called once and kept; it may also
        // return null, from which no std::string can be made.
        const char* why = dlerror();
        loadError = why != nullptr ? why : "dlopen failed";
        return;
    }
    // The symbol is a structure and not a function, so its address is used directly as the entry
    // table.
    entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr)
    {
        loadError = "no clap_entry";
        return;
    }
    // The result is kept because the destructor may call deinit() only after an init() that
    // succeeded.
    initialised = entry->init (path.c_str());
    if (!initialised)
        loadError = "clap_entry.init failed";
}

Module::~Module()
{
    // deinit() is code inside the library, so it has to run before dlclose(). A module that opened
    // but had no entry, or failed to initialise, is closed without it.
    if (initialised)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_factory* Module::factory() const
{
    // Needs a module that loaded and initialised, since the entry table is dereferenced here.
    return static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

//==============================================================================
namespace
{
Host& hostOf (const clap_host* h)
{
    return *static_cast<Host*> (h->host_data);
}
} // namespace

Host::Host (HostOffers hostOffers)
    : offers (hostOffers)
{
    host.clap_version = CLAP_VERSION;
    // The callbacks get back to this object through the pointer, so a Host must stay at its
    // address for as long as a plug-in holds the table.
    host.host_data = this;
    host.name = "TORVALE test host";
    host.vendor = "OSKELD AUDIO";
    host.url = "";
    host.version = "1.0";
    // Requests are counted and not acted on; a test that wants the restart or the callback has to
    // carry it out itself.
    host.request_restart = [] (const clap_host* h) { ++hostOf (h).restartRequests; };
    host.request_process = [] (const clap_host*) {};
    host.request_callback = [] (const clap_host* h) { ++hostOf (h).callbackRequests; };

    // One thread plays both parts: the thread check answers yes to either question on the main
    // thread and no on another. Audio is therefore expected to be run from that same thread.
    threadCheck.is_main_thread = [] (const clap_host* h)
    { return std::this_thread::get_id() == hostOf (h).mainThread; };
    threadCheck.is_audio_thread = [] (const clap_host* h)
    { return std::this_thread::get_id() == hostOf (h).mainThread; };
    params.rescan = [] (const clap_host*, clap_param_rescan_flags) {};
    params.clear = [] (const clap_host*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host* h) { ++hostOf (h).paramFlushRequests; };
    state.mark_dirty = [] (const clap_host* h) { ++hostOf (h).stateMarkedDirty; };
    latency.changed = [] (const clap_host*) {};
    log.log = [] (const clap_host* h, clap_log_severity, const char* msg)
    { hostOf (h).logged.emplace_back (msg != nullptr ? msg : ""); };
    timerSupport.register_timer = [] (const clap_host* h, uint32_t period, clap_id* id)
    {
        // Identifiers come from a rising counter, so one is not handed out again after its timer
        // is removed. The period is only recorded; nothing here waits for it.
        auto& self = hostOf (h);
        *id = self.nextTimer++;
        self.timers[*id] = period;
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host* h, clap_id id)
    { return hostOf (h).timers.erase (id) == 1; };
    fdSupport.register_fd = [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = hostOf (h);
        self.fds[fd] = flags;
        // A high-water mark that stays after descriptors are unregistered. Registering the same
        // descriptor again replaces its flags and does not count twice.
        self.mostFds = std::max (self.mostFds, self.fds.size());
        return true;
    };
    fdSupport.modify_fd = [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
    {
        hostOf (h).fds[fd] = flags;
        return true;
    };
    fdSupport.unregister_fd = [] (const clap_host* h, int fd) { return hostOf (h).fds.erase (fd) == 1; };
    gui.resize_hints_changed = [] (const clap_host*) {};
    gui.request_resize = [] (const clap_host* h, uint32_t, uint32_t)
    {
        // Grants whatever size is asked for but resizes nothing; only the number of requests is
        // kept.
        ++hostOf (h).resizeRequests;
        return true;
    };
    gui.request_show = [] (const clap_host*) { return false; };
    gui.request_hide = [] (const clap_host*) { return false; };
    gui.closed = [] (const clap_host*, bool) {};
    audioPorts.is_rescan_flag_supported = [] (const clap_host*, uint32_t) { return true; };
    audioPorts.rescan = [] (const clap_host*, uint32_t) {};
    audioPortsConfig.rescan = [] (const clap_host*) {};

    host.get_extension = [] (const clap_host* h, const char* id) -> const void*
    {
        auto& self = hostOf (h);
        // Made a std::string so that the comparisons below look at the characters and not at the
        // addresses of two literals.
        const std::string name (id);
        if (name == CLAP_EXT_THREAD_CHECK)
            return &self.threadCheck;
        if (name == CLAP_EXT_PARAMS)
            return &self.params;
        if (name == CLAP_EXT_STATE)
            return &self.state;
        if (name == CLAP_EXT_LATENCY)
            return &self.latency;
        if (name == CLAP_EXT_LOG)
            return &self.log;
        // Timers and, below, file descriptors are offered only if the test chose them. A null
        // answer is how a CLAP host says it lacks an extension, so a test can see how the plug-in
        // manages without.
        if (name == CLAP_EXT_TIMER_SUPPORT && self.offers.timers)
            return &self.timerSupport;
        if (name == CLAP_EXT_POSIX_FD_SUPPORT && self.offers.fileDescriptors)
            return &self.fdSupport;
        if (name == CLAP_EXT_GUI)
            return &self.gui;
        if (name == CLAP_EXT_AUDIO_PORTS)
            return &self.audioPorts;
        if (name == CLAP_EXT_AUDIO_PORTS_CONFIG)
            return &self.audioPortsConfig;
        return nullptr;
    };
}

// One turn of an event loop without waiting: timers fire whatever their period, then the
// descriptors are reported. A plug-in that lacks one of the extensions is simply not called for
// it.
void Host::runLoopOnce (const clap_plugin* plugin)
{
    if (const auto* timer = static_cast<const clap_plugin_timer_support*> (
            plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT)))
    {
        // A copy, because the plug-in may register or remove timers from inside on_timer(), which
        // would disturb a loop over the live map. Timers added meanwhile wait for the next turn.
        const auto ids = timers;
        for (const auto& [id, period] : ids)
            timer->on_timer (plugin, id);
    }
    if (const auto* fd = static_cast<const clap_plugin_posix_fd_support*> (
            plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT)))
    {
        // Copied for the same reason. No poll takes place: each descriptor is reported with all
        // the flags it registered for, so the plug-in must cope with finding nothing to read.
        const auto registered = fds;
        for (const auto& [number, flags] : registered)
            fd->on_fd (plugin, number, flags);
    }
}

//==============================================================================
namespace
{
// The host's event lists: input events it owns, output events it collects.
struct InputEvents
{
    std::vector<clap_event_param_value> events;
    // The list points back at its own structure, so an InputEvents must not be copied or moved
    // once made; the functions below keep it as a local and pass only the list's address.
    clap_input_events list{this,
                           [] (const clap_input_events* l) -> uint32_t
                           { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->events.size(); },
                           [] (const clap_input_events* l, uint32_t index) -> const clap_event_header*
                           {
                               const auto& e = static_cast<const InputEvents*> (l->ctx)->events;
                               // The header is the event's first member, so its address is also
                               // the event's, and the plug-in can cast it back after looking at
                               // the type.
                               return index < e.size() ? &e[index].header : nullptr;
                           }};
};

struct OutputEvents
{
    std::vector<OutputEvent> events;
    clap_output_events list{this, [] (const clap_output_events* l, const clap_event_header* e)
                            {
                                auto& self = *static_cast<OutputEvents*> (l->ctx);
                                // Type numbers have meaning only within their space, so events of
                                // a foreign space are accepted and dropped before the type is
                                // looked at.
                                if (e->space_id != CLAP_CORE_EVENT_SPACE_ID)
                                    return true;
                                if (e->type == CLAP_EVENT_PARAM_VALUE)
                                {
                                    const auto* v = reinterpret_cast<const clap_event_param_value*> (e);
                                    self.events.push_back ({e->type, v->param_id, v->value});
                                }
                                else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                                         e->type == CLAP_EVENT_PARAM_GESTURE_END)
                                {
                                    const auto* g = reinterpret_cast<const clap_event_param_gesture*> (e);
                                    // A gesture has no value; 0.0 just fills the field, and the
                                    // type tells the events apart.
                                    self.events.push_back ({e->type, g->param_id, 0.0});
                                }
                                // Types that are not collected are reported as taken too, so the
                                // plug-in never sees a full queue.
                                return true;
                            }};
};

// Builds a change for the whole parameter: -1 in the note, port, channel and key fields means no
// particular one. The cookie is the plug-in's own pointer from the parameter's info and goes back
// unchanged.
clap_event_param_value paramEvent (uint32_t time, const clap_param_info& info, double value)
{
    clap_event_param_value e{};
    e.header.size = sizeof (e);
    e.header.time = time;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.header.flags = 0;
    e.param_id = info.id;
    e.cookie = info.cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    return e;
}
} // namespace

// With no factory or no plug-in in it, the instance pointer stays null and the destructor has
// nothing to do. Without an identifier the factory's first plug-in is taken.
Plugin::Plugin (const Module& module, Host& h, const char* id)
    : host (h)
{
    const auto* factory = module.factory();
    if (factory == nullptr || factory->get_plugin_count (factory) < 1)
        return;
    if (id == nullptr)
        id = factory->get_plugin_descriptor (factory, 0)->id;
    plugin = factory->create_plugin (factory, host.get(), id);
    if (plugin != nullptr)
        initialised = plugin->init (plugin);
}

Plugin::~Plugin()
{
    if (plugin == nullptr)
        return;
    // CLAP wants a plug-in inactive before it is destroyed. One whose init() failed comes this way
    // too and is still destroyed.
    deactivate();
    plugin->destroy (plugin);
}

// Searches by the full displayed name and returns the first match. A missing extension, like an
// unknown name, gives no result and no error.
std::optional<clap_param_info> Plugin::paramInfo (const std::string& name) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
    {
        clap_param_info info{};
        if (params->get_info (plugin, i, &info) && text (info.name, sizeof (info.name)) == name)
            return info;
    }
    return std::nullopt;
}

double Plugin::value (const std::string& name) const
{
    const auto info = paramInfo (name);
    // A value no normal parameter would have; it comes back for an unknown name and also if the
    // plug-in writes nothing.
    double v = -1.0e9;
    if (info)
        extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (plugin, info->id, &v);
    return v;
}

// Changes a parameter without running audio. An unknown name is ignored silently, and events the
// plug-in sends back during this flush are discarded.
void Plugin::setByFlush (const std::string& name, double v)
{
    const auto info = paramInfo (name);
    if (!info)
        return;
    InputEvents in;
    in.events.push_back (paramEvent (0, *info, v));
    OutputEvents out;
    extension<clap_plugin_params> (CLAP_EXT_PARAMS)->flush (plugin, &in.list, &out.list);
}

std::vector<OutputEvent> Plugin::flushOut()
{
    InputEvents in;
    OutputEvents out;
    extension<clap_plugin_params> (CLAP_EXT_PARAMS)->flush (plugin, &in.list, &out.list);
    // Events from earlier audio blocks come first, then those of this flush, which keeps them in
    // the order they were sent. The exchange empties the store, so a second call does not return
    // them again.
    auto events = std::exchange (processOutput, {});
    events.insert (events.end(), out.events.begin(), out.events.end());
    return events;
}

std::optional<std::vector<char>> Plugin::saveState() const
{
    struct Sink
    {
        std::vector<char> bytes;
        clap_ostream stream{this,
                            [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
                            {
                                auto& self = *static_cast<Sink*> (s->ctx);
                                // A host may take less than offered; the plug-in must come back for the rest.
                                const auto taken = std::min<uint64_t> (size, 1000);
                                const auto* from = static_cast<const char*> (buffer);
                                self.bytes.insert (self.bytes.end(), from, from + taken);
                                // Returning the number taken tells the plug-in where to go on: a
                                // state of 2500 bytes offered whole arrives as 1000, 1000 and 500.
                                return (int64_t) taken;
                            }};
    } sink;
    if (!extension<clap_plugin_state> (CLAP_EXT_STATE)->save (plugin, &sink.stream))
        return std::nullopt;
    return sink.bytes;
}

bool Plugin::loadState (const std::vector<char>& bytes) const
{
    struct Source
    {
        const std::vector<char>& bytes;
        size_t position = 0;
        clap_istream stream{
            this,
            [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<Source*> (s->ctx);
                // Hands out at most 777 bytes a time, so 2000 bytes arrive as 777, 777 and 446
                // even if more is asked for. After that the remainder is 0, which the plug-in
                // reads as the end of the stream. The position never passes the size, so the
                // unsigned subtraction cannot wrap.
                const auto n = std::min<uint64_t> ({size, 777, self.bytes.size() - self.position});
                std::memcpy (buffer, self.bytes.data() + self.position, n);
                self.position += n;
                return (int64_t) n;
            }};
    } source{bytes};
    return extension<clap_plugin_state> (CLAP_EXT_STATE)->load (plugin, &source.stream);
}

bool Plugin::activate (double sampleRate, uint32_t maxFrames)
{
    // The sample rate can change only while the plug-in is inactive, so an earlier activation is
    // ended first.
    deactivate();
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    activeRate = active ? sampleRate : 0.0;
    return active;
}

// Processing has to stop before the plug-in is deactivated. The two flags let this be called in
// whatever state the plug-in is in; a second call does nothing.
void Plugin::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);
    processing = false;
    if (active)
        plugin->deactivate (plugin);
    active = false;
}

// Needs at least one block size, a positive one among them, and channels of equal length, because
// the first channel sets the number of frames. Changes must be sorted by frame, as the list is
// walked only once. An empty result means that activation or processing failed, or that there was
// no input.
Channels Plugin::run (const Channels& input, double sampleRate, const std::vector<int>& blockSizes,
                      const std::vector<Change>& changes)
{
    const auto numChannels = input.size();
    const auto numFrames = input.empty() ? 0 : input[0].size();
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    // A plug-in already active at this rate is not restarted, so what it holds from an earlier
    // call carries over into this one.
    if (!active || activeRate != sampleRate)
        if (!activate (sampleRate, (uint32_t) largest))
            return {};
    if (!processing)
        processing = plugin->start_processing (plugin);

    Channels output (numChannels, std::vector<float> (numFrames));
    // Sized for the largest block and never resized afterwards; the pointers collected below stay
    // valid for the whole run because of it.
    std::vector<std::vector<float>> in (numChannels, std::vector<float> ((size_t) largest));
    std::vector<std::vector<float>> out (numChannels, std::vector<float> ((size_t) largest));
    std::vector<float*> inPointers, outPointers;
    for (size_t c = 0; c < numChannels; ++c)
    {
        inPointers.push_back (in[c].data());
        outPointers.push_back (out[c].data());
    }

    size_t done = 0, nextChange = 0;
    for (size_t block = 0; done < numFrames; ++block)
    {
        // The sizes are used in rotation and the last block is cut to what is left: sizes 64 and
        // 100 over 200 frames give 64, 100 and 36.
        const auto frames =
            std::min<size_t> ((size_t) blockSizes[block % blockSizes.size()], numFrames - done);
        for (size_t c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + (long) done, frames, in[c].begin());

        InputEvents events;
        // Takes the changes that fall before this block's end and turns their frames into offsets
        // within it: frame 600 in a block starting at 512 gets time 88. A frame that lies before
        // the block is raised to 0. Changes to unknown parameters are passed over.
        while (nextChange < changes.size() && (size_t) changes[nextChange].frame < done + frames)
        {
            const auto& change = changes[nextChange++];
            if (const auto info = paramInfo (change.name))
                events.events.push_back (paramEvent (
                    (uint32_t) std::max<int64_t> (0, change.frame - (int64_t) done), *info, change.value));
        }
        OutputEvents outEvents;

        // Only 32-bit buffers are offered; the null is the place of the 64-bit ones. The zeros
        // stand for no latency and no channel marked as constant.
        clap_audio_buffer inBuffer{inPointers.data(), nullptr, (uint32_t) numChannels, 0, 0};
        clap_audio_buffer outBuffer{outPointers.data(), nullptr, (uint32_t) numChannels, 0, 0};
        clap_process process{};
        process.steady_time = (int64_t) done;
        process.frames_count = (uint32_t) frames;
        // In CLAP a null transport means a free-running host, without tempo or play state.
        process.transport = nullptr;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &events.list;
        process.out_events = &outEvents.list;
        // An error throws away the audio of the earlier blocks too, but their events are already
        // stored and will still come out of flushOut().
        if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
            return {};

        processOutput.insert (processOutput.end(), outEvents.events.begin(), outEvents.events.end());
        for (size_t c = 0; c < numChannels; ++c)
            std::copy_n (out[c].begin(), frames, output[c].begin() + (long) done);
        done += frames;
    }
    return output;
}

// Entries the plug-in fails to fill in are left out, so the result can be shorter than its count;
// without the extension it is empty.
std::vector<clap_audio_ports_config> portConfigs (const Plugin& plugin)
{
    std::vector<clap_audio_ports_config> configs;
    const auto* ext = plugin.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    for (uint32_t i = 0; ext != nullptr && i < ext->count (plugin.get()); ++i)
    {
        clap_audio_ports_config config{};
        if (ext->get (plugin.get(), i, &config))
            configs.push_back (config);
    }
    return configs;
}

// Inputs and outputs are counted and numbered separately, so the same flag has to go into both
// calls.
std::vector<clap_audio_port_info> ports (const Plugin& plugin, bool isInput)
{
    std::vector<clap_audio_port_info> result;
    const auto* ext = plugin.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    for (uint32_t i = 0; ext != nullptr && i < ext->count (plugin.get(), isInput); ++i)
    {
        clap_audio_port_info info{};
        if (ext->get (plugin.get(), i, isInput, &info))
            result.push_back (info);
    }
    return result;
}
} // namespace claphost
