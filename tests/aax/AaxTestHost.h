#pragma once

#include "TorvaleAaxHost.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A small AAX host for tests: loads the module with dlopen, records what it describes and what
// it traces, and stands in for the host side of instances.
namespace aaxhost
{
struct ModuleApi
{
    TvAaxStartupFunction startup = nullptr;
    TvAaxShutdownFunction shutdown = nullptr;
    TvAaxGetSdkVersionFunction getSdkVersion = nullptr;
    TvAaxRegisterPluginFunction registerPlugin = nullptr;
    TvAaxRegisterComponentFunction registerComponent = nullptr;
    TvAaxGetClassFactoryFunction getClassFactory = nullptr;
    TvAaxCanUnloadNowFunction canUnloadNow = nullptr;
};

// The module, loaded RTLD_LOCAL so that its framework copy stays apart from the test's own.
class LoadedModule
{
public:
    explicit LoadedModule (const std::string& path = TORVALE_AAX_MODULE_PATH);
    ~LoadedModule();
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }
    const std::string& loadError() const noexcept { return error; }
    void* symbol (const char* name) const;
    const ModuleApi& api() const noexcept { return functions; }

    // Whether the module file is mapped in this process right now.
    static bool isResident (const std::string& path = TORVALE_AAX_MODULE_PATH);

private:
    void* handle = nullptr;
    std::string error;
    ModuleApi functions;
};

struct TraceRecord
{
    uint32_t kind;
    uint64_t object;
    uint64_t processor;
    std::string detail;
    bool editorStillOpen;
};

class TraceLog
{
public:
    TvAaxHost host();
    std::vector<TraceRecord> records;
    // If set, each event is also appended here as "trace:<kind>", between the calls it came with.
    std::vector<std::string>* timeline = nullptr;

    int count (uint32_t kind) const;
    // Records from index `from` on.
    std::vector<TraceRecord> since (size_t from) const;

private:
    static void onTrace (void* context, const TvAaxTraceEvent* event);
};

struct ComponentRecord
{
    std::vector<std::pair<uint32_t, int32_t>> properties; // in the order given
    int sideChainInputs = 0;
    std::vector<std::pair<uint32_t, std::string>> auxOutputStems;
    std::vector<std::pair<uint32_t, std::string>> midiNodes;
    std::vector<uint32_t> meterTaps;

    std::optional<int32_t> property (uint32_t number) const;
};

struct EffectRecord
{
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<uint32_t, TvAaxProcedure>> procedures;
    std::vector<std::string> pageTables;
    std::vector<std::string> meters;
    std::vector<const ComponentRecord*> components; // as added to the effect

    TvAaxProcedure procedure (uint32_t id) const;
};

// The host's description interface, recording every call. `refuse` names one call (as in the
// TvAaxCollection member) that answers an error, or for newEffect/newComponent a null handle.
class RecordingCollection
{
public:
    TvAaxCollection collection();

    std::string refuse;
    std::vector<std::string> calls;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    std::vector<uint32_t> packageVersions;
    std::vector<std::pair<std::string, const EffectRecord*>> effects; // as added to the collection

    const EffectRecord& onlyEffect() const;

private:
    bool accept (const char* call);

    std::deque<EffectRecord> effectStore;
    std::deque<ComponentRecord> componentStore;

    friend struct CollectionCallbacks;
};

class RecordingController
{
public:
    TvAaxController controller();

    std::vector<std::pair<std::string, double>> changes;
    std::vector<std::string> gestures; // "+id" on begin, "-id" on end
    uint32_t transport = 0;

    std::map<std::string, double> latestValues() const;
};

// One effect-parameters object, destroyed with the wrapper.
class Instance
{
public:
    explicit Instance (TvAaxProcedure create);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    TvAaxEffectParameters* get() const noexcept { return object; }
    const TvAaxEffectParametersFunctions& f() const { return *object->functions; }
    void destroy();

    double value (const char* id) const;
    TvAaxResult set (const char* id, double normalised);
    std::string text (const char* id, double normalised, int32_t maximumLength = 0) const;
    std::vector<std::string> parameterIds() const;

    std::vector<uint8_t> chunk (uint32_t chunkId) const;
    TvAaxResult setChunk (uint32_t chunkId, const std::vector<uint8_t>& data);

    // Runs a whole signal through render in blocks of hostBlock samples, in place.
    void process (std::vector<std::vector<float>>& channels, int hostBlock);

private:
    TvAaxEffectParameters* object = nullptr;
};

std::string fourCC (uint32_t code);
} // namespace aaxhost
