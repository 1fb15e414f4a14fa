#pragma once
// A small CLAP host written against the CLAP headers only: it opens the built TORVALE.clap as hosts
// do (dlopen, or LoadLibrary through tests/windows/compat), calls clap_entry and the factory, and
// drives instances through the plug-in's extensions. Nothing here links the module's code.

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{
using Channels = std::vector<std::vector<float>>;

// Where the build put the module, unless TORVALE_CLAP_MODULE_PATH names another copy.
std::string modulePath();

// dlopen, clap_entry.init ... deinit, dlclose.
class Module
{
public:
    explicit Module (const std::string& path = modulePath());
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    bool isLoaded() const noexcept { return entry != nullptr && initialised; }
    const std::string& error() const noexcept { return loadError; }
    const clap_plugin_entry* pluginEntry() const noexcept { return entry; }
    const clap_plugin_factory* factory() const;

private:
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    bool initialised = false;
    std::string loadError;
};

// What the host offers the plug-in beyond the core: the kinds of hosts the module must live in.
struct HostOffers
{
    bool timers = true;
    bool fileDescriptors = true;
};

// The host side of one instance: its clap_host and the extensions it answers, with what the
// plug-in asked of them.
class Host
{
public:
    explicit Host (HostOffers offers = {});
    const clap_host* get() const noexcept { return &host; }

    // Calls the plug-in's timer and file-descriptor callbacks once each, as a host's run loop would.
    void runLoopOnce (const clap_plugin* plugin);

    HostOffers offers;
    std::map<clap_id, uint32_t> timers; // id -> period (ms)
    std::map<int, clap_posix_fd_flags_t> fds;
    size_t mostFds = 0; // the most descriptors registered at once
    std::atomic<int> paramFlushRequests{0}, stateMarkedDirty{0}, callbackRequests{0}, restartRequests{0};
    std::atomic<int> resizeRequests{0};
    std::vector<std::string> logged;
    std::thread::id mainThread = std::this_thread::get_id();

private:
    clap_host host{};
    clap_host_thread_check threadCheck{};
    clap_host_params params{};
    clap_host_state state{};
    clap_host_latency latency{};
    clap_host_log log{};
    clap_host_timer_support timerSupport{};
    clap_host_posix_fd_support fdSupport{};
    clap_host_gui gui{};
    clap_host_audio_ports audioPorts{};
    clap_host_audio_ports_config audioPortsConfig{};
    clap_id nextTimer = 1;
};

// A parameter or gesture event the plug-in sent to the host.
struct OutputEvent
{
    uint16_t type;
    clap_id paramId;
    double value;
};

// One instance, created and initialised, destroyed on destruction.
class Plugin
{
public:
    Plugin (const Module& module, Host& host, const char* id = nullptr);
    ~Plugin();
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    bool isCreated() const noexcept { return plugin != nullptr && initialised; }
    const clap_plugin* get() const noexcept { return plugin; }
    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // Parameters by name: id, and value reads and writes through flush (no audio running).
    std::optional<clap_param_info> paramInfo (const std::string& name) const;
    double value (const std::string& name) const;
    void setByFlush (const std::string& name, double value);
    // What the plug-in sent the host since the last call: from process, then from a flush.
    std::vector<OutputEvent> flushOut();

    std::optional<std::vector<char>> saveState() const;
    bool loadState (const std::vector<char>& bytes) const;

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    // Processes the input in blocks of the given sizes (repeated as needed), each block carrying the
    // parameter events due in it: (frame, name, value). Activates at the rate if not yet active.
    struct Change
    {
        int64_t frame;
        std::string name;
        double value;
    };
    Channels run (const Channels& input, double sampleRate, const std::vector<int>& blockSizes,
                  const std::vector<Change>& changes = {});

private:
    Host& host;
    const clap_plugin* plugin = nullptr;
    bool initialised = false, active = false, processing = false;
    double activeRate = 0.0;
    std::vector<OutputEvent> processOutput;
};

// The ids and names of the audio-port configurations.
std::vector<clap_audio_ports_config> portConfigs (const Plugin& plugin);
std::vector<clap_audio_port_info> ports (const Plugin& plugin, bool isInput);

// Text of CLAP's fixed-size strings.
std::string text (const char* chars, size_t capacity);
} // namespace claphost
