#pragma once

// An AAX host of the project's own, written against the SDK's interface headers only. It loads the
// built TORVALE.aaxplugin with LoadLibrary, answers the library's requests for host objects through
// its component factory, records the whole description, and drives instances as a host does:
// effect parameters with a controller, the algorithm through a context built from the component's
// fields, the GUI in a real window. Nothing here links the module's code.

#include <AAX.h>
#include <AAX_Callbacks.h>
#include <AAX_Errors.h>
#include <AAX_GUITypes.h>
#include <AAX_IACFAutomationDelegate.h>
#include <AAX_IACFCollection.h>
#include <AAX_IACFComponentDescriptor.h>
#include <AAX_IACFController.h>
#include <AAX_IACFEffectDescriptor.h>
#include <AAX_IACFEffectGUI.h>
#include <AAX_IACFEffectParameters.h>
#include <AAX_IACFHostServices.h>
#include <AAX_IACFPropertyMap.h>
#include <AAX_IACFTransport.h>
#include <AAX_IACFViewContainer.h>
#include <AAX_IString.h>
#include <AAX_UIDs.h>
#include <acfbaseapi.h>
#include <acfresult.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aaxhost
{
// Host objects alive right now, of every kind: what the module leaves referenced shows here.
int liveHostObjects();

// An AAX_IString of the host's own, handed to the module to fill.
class HostString final : public AAX_IString
{
public:
    HostString() = default;
    explicit HostString (std::string initial)
        : text (std::move (initial))
    {
    }

    uint32_t Length() const override { return static_cast<uint32_t> (text.size()); }
    uint32_t MaxLength() const override { return 1024; }
    const char* Get() const override { return text.c_str(); }
    void Set (const char* value) override { text = value != nullptr ? value : ""; }
    AAX_IString& operator= (const AAX_IString& other) override;
    AAX_IString& operator= (const char* value) override;

    const std::string& str() const noexcept { return text; }

private:
    std::string text;
};

// Owns one reference to an ACF object.
struct Releaser
{
    void operator() (IACFUnknown* object) const { object->Release(); }
};

template <typename Interface>
using Ref = std::unique_ptr<Interface, Releaser>;

template <typename Interface>
Ref<Interface> queryAs (IACFUnknown* object, const acfIID& iid)
{
    void* result = nullptr;
    if (object == nullptr || object->QueryInterface (iid, &result) != ACF_OK || result == nullptr)
        return {};
    return Ref<Interface> (static_cast<Interface*> (result));
}

//==================================================================================================
// What the module describes, as the host's description objects received it.
struct PropertyList
{
    std::vector<std::pair<int32_t, int32_t>> entries; // in the order given, removals applied

    std::optional<int32_t> get (int32_t property) const;
};

enum class FieldKind
{
    audioIn,
    audioOut,
    bufferLength,
    sampleRate,
    clock,
    sideChainIn,
    dataInPort,
    auxOutputStem,
    privateData,
    dma,
    midiNode,
    meters,
    temporaryData,
    reserved
};

struct FieldRecord
{
    FieldRecord (FieldKind k, AAX_CFieldIndex i, int64_t s = 0, uint32_t t = 0, std::string n = {})
        : kind (k)
        , index (i)
        , size (s)
        , type (t)
        , name (std::move (n))
    {
    }

    FieldKind kind;
    AAX_CFieldIndex index;
    int64_t size;  // data or packet bytes, meter count, stem format
    uint32_t type; // port type, options, MIDI node type
    std::string name;
};

struct ComponentRecord
{
    std::vector<FieldRecord> fields;
    std::vector<std::string> midiNodeNames;
    std::vector<AAX_CTypeID> meterIds;
    AAX_CProcessProc processProc = nullptr;
    AAX_CInstanceInitProc instanceInitProc = nullptr;
    AAX_CBackgroundProc backgroundProc = nullptr;
    int processProcs = 0;
    PropertyList properties; // of the native process procedure

    const FieldRecord* field (FieldKind kind) const;
    int count (FieldKind kind) const;
};

struct EffectRecord
{
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<AAX_CProcPtrID, void*>> procedures;
    std::vector<std::pair<int32_t, std::string>> resources;
    std::vector<std::pair<AAX_CTypeID, std::string>> meters;
    std::vector<std::string> controlMidiNodes;
    std::vector<const ComponentRecord*> components;
    PropertyList properties;

    void* procedure (AAX_CProcPtrID id) const;
};

struct Description
{
    std::vector<std::pair<std::string, const EffectRecord*>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    std::vector<uint32_t> packageVersions;
    std::vector<std::string> calls;             // every description call, in order
    std::vector<std::string> refusedInterfaces; // requests the host had no object for

    const EffectRecord& onlyEffect() const;

    std::deque<EffectRecord> effectStore;
    std::deque<ComponentRecord> componentStore;
    std::deque<PropertyList> propertyStore;
};

//==================================================================================================
// The module, loaded as a host loads it, with its seven entry points.
class Module
{
public:
    explicit Module (const std::string& path = modulePath());
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    static std::string modulePath();
    static bool isResident (const std::string& path = modulePath());

    bool isLoaded() const noexcept { return handle != nullptr && error.empty(); }
    const std::string& loadError() const noexcept { return error; }
    HMODULE nativeHandle() const noexcept { return handle; }

    ACFREGISTERPLUGINTYPE registerPlugin = nullptr;
    ACFREGISTERCOMPONENTTYPE registerComponent = nullptr;
    ACFGETCLASSFACTORYTYPE getClassFactory = nullptr;
    ACFCANUNLOADNOWTYPE canUnloadNow = nullptr;
    ACFSTARTUPTYPE startup = nullptr;
    ACFSHUTDOWNTYPE shutdown = nullptr;
    ACFRESULT (ACFAPICALLTYPE* getSdkVersion) (acfUInt64*) = nullptr;

private:
    HMODULE handle = nullptr;
    std::string error;
};

class HostUnknown;

// The host side of one module's use: the host unknown, ACFStartup, registration and, at the end,
// ACFShutdown.
class Host
{
public:
    explicit Host (Module& module);
    ~Host();
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    IACFUnknown* unknown() const;
    ACFRESULT startupResult() const noexcept { return started; }

    // ACFRegisterPlugin into a fresh description; the plug-in definition it returns is released.
    ACFRESULT registerPlugin (Description& into);

    // What the library sent to the host's trace and assertion services.
    const std::vector<std::string>& traces() const;

    // ACFShutdown now rather than in the destructor.
    ACFRESULT shutdown();

    Module& module;

private:
    HostUnknown* host = nullptr;
    ACFRESULT started = ACF_E_UNEXPECTED;
    bool shutDown = false;
};

//==================================================================================================
// The host's side of one instance: controller, automation delegate and transport in one object.
class Controller;
class ViewContainer;

// A parameter change or gesture as the host's automation delegate heard it.
struct AutomationEvent
{
    enum Kind
    {
        setRequest,
        currentValue,
        touch,
        release
    } kind;
    std::string id;
    double value = 0.0;
};

// One effect instance: the effect-parameters object with a controller, initialised for one of the
// described components, and the algorithm context for that component.
class Effect
{
public:
    Effect (const Description& description, size_t componentIndex, double sampleRate = 48000.0,
            bool initialise = true);
    ~Effect();
    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

    AAX_IACFEffectParameters* parameters() const noexcept { return effect.get(); }
    AAX_Result initializeResult() const noexcept { return initialised; }
    const ComponentRecord& component() const noexcept { return *components; }
    int channels() const noexcept { return numChannels; }

    // Host-side calls, each followed by the host's idle: requests the module made of the host
    // meanwhile (set-value requests) are answered as a host answers them.
    std::vector<std::string> parameterIds() const;
    int32_t parameterCount() const;
    double value (const char* id) const;
    std::string name (const char* id) const;
    std::string text (const char* id, double normalised, int32_t maxLength = 32) const;
    AAX_Result valueFromText (const char* id, const std::string& text, double& result) const;
    // As a control surface or the host's own controls change a parameter.
    AAX_Result request (const char* id, double normalised);
    // As automation playback delivers a value.
    AAX_Result update (const char* id, double normalised);
    void idle();

    std::vector<AAX_CTypeID> chunkIds() const;
    std::vector<uint8_t> chunk (AAX_CTypeID id, AAX_Result* result = nullptr) const;
    std::string chunkName (AAX_CTypeID id) const;
    AAX_Result setChunk (AAX_CTypeID id, const std::vector<uint8_t>& data);

    // Runs audio through the algorithm in blocks of the given sizes (repeated as needed), from
    // separate input buffers into output buffers, and returns the output. On an audio thread of its
    // own, the host's main-thread work (idle, coefficients) is left to the main thread.
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input,
                                         const std::vector<int>& blockSizes, bool onAudioThread = false);
    // One block, pointers per channel: the host's idle and coefficients, then the algorithm.
    void render (const float* const* in, float* const* out, int32_t length);
    // The algorithm alone, as a host's audio thread runs it.
    void renderOnAudioThread (const float* const* in, float* const* out, int32_t length);

    const std::vector<AutomationEvent>& automation() const;
    // The latest value the host side heard of each parameter (PostCurrentValue).
    std::map<std::string, double> hostValues() const;
    void clearAutomation();
    void setTransportPlaying (bool playing);
    // The latency the plug-in reported to its controller.
    int32_t latency() const;

    Controller& controller() const noexcept { return *control; }
    void* procedure (AAX_CProcPtrID id) const { return effectRecord->procedure (id); }

private:
    void buildContext();

    const EffectRecord* effectRecord = nullptr;
    const ComponentRecord* components = nullptr;
    int numChannels = 0;
    Controller* control = nullptr;
    Ref<AAX_IACFEffectParameters> effect;
    AAX_Result initialised = AAX_ERROR_NOT_INITIALIZED;

    // The algorithm context: one pointer per field, and what the fields point to.
    std::vector<void*> context;
    std::vector<std::vector<uint8_t>> fieldData;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    int32_t bufferLength = 0;
};

// The effect's GUI in a window of the host's own, through a view container.
class Gui
{
public:
    explicit Gui (Effect& effect);
    ~Gui();
    Gui (const Gui&) = delete;
    Gui& operator= (const Gui&) = delete;

    AAX_IACFEffectGUI* gui() const noexcept { return object.get(); }
    HWND window() const noexcept { return frame; }
    AAX_Point viewSize() const;
    // Sizes the plug-in asked the view container for.
    const std::vector<AAX_Point>& requestedSizes() const;
    // The plug-in's own child window inside the host's.
    HWND pluginWindow() const;

    // Closes as a host does: view container gone, then uninitialised and released.
    void close();

private:
    Effect& effect;
    HWND frame = nullptr;
    ViewContainer* container = nullptr;
    Ref<AAX_IACFEffectGUI> object;
};

std::string fourCC (uint32_t code);
constexpr uint32_t typeId (const char (&text)[5])
{
    return uint32_t (uint8_t (text[0])) << 24 | uint32_t (uint8_t (text[1])) << 16 |
           uint32_t (uint8_t (text[2])) << 8 | uint32_t (uint8_t (text[3]));
}
} // namespace aaxhost
