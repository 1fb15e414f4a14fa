// The interface identifiers are defined here, once for the host program.
#include <initacfuid.h>

#include "AaxHost.h"

#include <AAX_UIDs.h>
#include <acfbaseapi.h>
#include <acfuids.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace aaxhost
{
namespace
{
// Counts every HostObject between construction and destruction, whatever its concrete class.
// liveHostObjects reports it, so an object the module failed to release shows as a count that
// stays above zero.
std::atomic<int> liveObjects{0};

bool same (const acfUID& a, const acfUID& b)
{
    return std::memcmp (&a, &b, sizeof (acfUID)) == 0;
}

// Answers "which host object is this" for pointers the module hands back.
const acfIID iidHostObject = {0x6d1e52a4, 0x3c7b, 0x4f0e, {0x9b, 0x21, 0x5a, 0x77, 0x0c, 0xe4, 0x18, 0xd2}};

// Base of the objects handed to the module. The count starts at zero, so whoever creates one must
// take a reference first; otherwise the first AddRef and Release pair made by a callee would
// delete it.
class HostObject
{
public:
    HostObject() { ++liveObjects; }
    virtual ~HostObject() { --liveObjects; }
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;

protected:
    acfUInt32 addReference() { return ++references; }
    acfUInt32 releaseReference()
    {
        // The result is kept in a local, because the counter no longer exists after delete this,
        // and reading it again could also pick up another thread's change.
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<acfUInt32> references{0};
};

// Interface maps: each concrete object lists the identifiers it answers and the pointer for each.
#define AAXHOST_UNKNOWN_METHODS                                                                              \
    acfUInt32 ACFMETHODCALLTYPE AddRef() override                                                            \
    {                                                                                                        \
        return addReference();                                                                               \
    }                                                                                                        \
    acfUInt32 ACFMETHODCALLTYPE Release() override                                                           \
    {                                                                                                        \
        return releaseReference();                                                                           \
    }                                                                                                        \
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override                      \
    {                                                                                                        \
        if (out == nullptr)                                                                                  \
            return ACF_E_INVALIDARG;                                                                         \
        if (same (iid, iidHostObject))                                                                       \
        {                                                                                                    \
            *out = static_cast<HostObject*> (this); /* no reference: only the host asks this */              \
            return ACF_OK;                                                                                   \
        }                                                                                                    \
        IACFUnknown* found = find (iid);                                                                     \
        *out = found;                                                                                        \
        if (found == nullptr)                                                                                \
            return ACF_E_NOINTERFACE;                                                                        \
        found->AddRef();                                                                                     \
        return ACF_OK;                                                                                       \
    }

// Turns an interface pointer that came back from the module into the host's concrete object. It
// asks for iidHostObject and then checks the class, so a property map passed where a component is
// expected gives null. No reference is taken, so the result lasts only as long as the caller's
// pointer.
template <typename Object>
Object* hostObject (IACFUnknown* unknown)
{
    void* found = nullptr;
    if (unknown == nullptr || unknown->QueryInterface (iidHostObject, &found) != ACF_OK)
        return nullptr;
    // The void pointer was stored from a HostObject pointer, so it must be cast back to exactly
    // that type first; the interface base lies at another address within the object.
    return dynamic_cast<Object*> (static_cast<HostObject*> (found));
}

//==================================================================================================
class PropertyMap final : public HostObject, public AAX_IACFPropertyMap
{
public:
    // The map owns no values. It writes into a list kept in the description's store, so the
    // entries remain after the module has released the map. Both references must outlive it.
    PropertyMap (Description& d, PropertyList& list)
        : description (d)
        , properties (list)
    {
    }
    AAXHOST_UNKNOWN_METHODS

    AAX_CBoolean GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const override
    {
        if (auto found = properties.get (property); found && value != nullptr)
        {
            *value = *found;
            return 1;
        }
        return 0;
    }
    AAX_Result AddProperty (AAX_EProperty property, AAX_CPropertyValue value) override
    {
        description.calls.push_back ("AddProperty " + std::to_string (property));
        // An existing entry is overwritten in place, so a property is listed once: adding it with
        // 5 and then with 7 leaves one entry holding 7.
        for (auto& entry : properties.entries)
            if (entry.first == property)
            {
                entry.second = value;
                return AAX_SUCCESS;
            }
        properties.entries.emplace_back (property, value);
        return AAX_SUCCESS;
    }
    AAX_Result RemoveProperty (AAX_EProperty property) override
    {
        description.calls.push_back ("RemoveProperty " + std::to_string (property));
        auto& e = properties.entries;
        e.erase (std::remove_if (e.begin(), e.end(), [&] (const auto& p) { return p.first == property; }),
                 e.end());
        return AAX_SUCCESS;
    }

    PropertyList& list() const { return properties; }

private:
    IACFUnknown* find (const acfIID& iid)
    {
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IAAXPropertyMapV1))
            return static_cast<AAX_IACFPropertyMap*> (this);
        return nullptr;
    }

    Description& description;
    PropertyList& properties;
};

const PropertyList* propertiesOf (IACFUnknown* unknown)
{
    auto* map = hostObject<PropertyMap> (unknown);
    return map != nullptr ? &map->list() : nullptr;
}

// Records what the plug-in says about one processing component. Accepted calls are logged in the
// description under the prefix component. and their data goes to the ComponentRecord given at
// construction, which must outlive the descriptor.
class ComponentDescriptor final : public HostObject, public AAX_IACFComponentDescriptor
{
public:
    ComponentDescriptor (Description& d, ComponentRecord& r)
        : description (d)
        , record (r)
    {
    }
    AAXHOST_UNKNOWN_METHODS

    AAX_Result Clear() override
    {
        call ("Clear");
        // The record is reset in place, so a pointer that AddComponent has already stored still
        // refers to it. The log of calls is not part of the record and keeps its earlier entries.
        record = ComponentRecord{};
        return AAX_SUCCESS;
    }
    AAX_Result AddReservedField (AAX_CFieldIndex index, uint32_t type) override
    {
        return add ("AddReservedField", {FieldKind::reserved, index, 0, type, {}});
    }
    AAX_Result AddAudioIn (AAX_CFieldIndex index) override
    {
        return add ("AddAudioIn", {FieldKind::audioIn, index});
    }
    AAX_Result AddAudioOut (AAX_CFieldIndex index) override
    {
        return add ("AddAudioOut", {FieldKind::audioOut, index});
    }
    AAX_Result AddAudioBufferLength (AAX_CFieldIndex index) override
    {
        return add ("AddAudioBufferLength", {FieldKind::bufferLength, index});
    }
    AAX_Result AddSampleRate (AAX_CFieldIndex index) override
    {
        return add ("AddSampleRate", {FieldKind::sampleRate, index});
    }
    AAX_Result AddClock (AAX_CFieldIndex index) override
    {
        return add ("AddClock", {FieldKind::clock, index});
    }
    AAX_Result AddSideChainIn (AAX_CFieldIndex index) override
    {
        return add ("AddSideChainIn", {FieldKind::sideChainIn, index});
    }
    AAX_Result AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType type) override
    {
        return add ("AddDataInPort",
                    {FieldKind::dataInPort, index, packetSize, static_cast<uint32_t> (type)});
    }
    AAX_Result AddAuxOutputStem (AAX_CFieldIndex index, int32_t stemFormat, const char name[]) override
    {
        return add ("AddAuxOutputStem",
                    {FieldKind::auxOutputStem, index, stemFormat, 0, name != nullptr ? name : ""});
    }
    AAX_Result AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t options) override
    {
        // buildContext later turns the size into a size_t, where a negative one would become a
        // huge allocation. It is refused here, before the call is logged or a field recorded.
        if (size < 0)
            return AAX_ERROR_INVALID_ARGUMENT;
        return add ("AddPrivateData", {FieldKind::privateData, index, size, options});
    }
    AAX_Result AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode mode) override
    {
        return add ("AddDmaInstance", {FieldKind::dma, index, 0, static_cast<uint32_t> (mode)});
    }
    AAX_Result AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType type, const char name[],
                            uint32_t) override
    {
        record.midiNodeNames.emplace_back (name != nullptr ? name : "");
        return add ("AddMIDINode", {FieldKind::midiNode, index, 0, static_cast<uint32_t> (type),
                                    record.midiNodeNames.back()});
    }
    AAX_Result AddProcessProc_Native (AAX_CProcessProc process, IACFUnknown* properties,
                                      AAX_CInstanceInitProc init, AAX_CBackgroundProc background,
                                      AAX_CSelector* procId) override
    {
        call ("AddProcessProc_Native");
        if (process == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        // A record holds one set of callbacks, so a second call replaces the first; processProcs
        // keeps counting, which makes the repeat visible.
        record.processProc = process;
        record.instanceInitProc = init;
        record.backgroundProc = background;
        ++record.processProcs;
        // The list is copied at this moment, so later changes to the map do not reach the
        // component. Without a usable map the record keeps the properties it had.
        if (const auto* list = propertiesOf (properties))
            record.properties = *list;
        if (procId != nullptr)
            *procId = static_cast<AAX_CSelector> (record.processProcs);
        return AAX_SUCCESS;
    }
    AAX_Result AddProcessProc_TI (const char[], const char[], IACFUnknown*, const char[], const char[],
                                  AAX_CSelector*) override
    {
        call ("AddProcessProc_TI");
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result AddMeters (AAX_CFieldIndex index, const AAX_CTypeID* ids, const uint32_t count) override
    {
        // A null id array adds no identifiers, though the field is still recorded with the count
        // the plug-in gave.
        for (uint32_t i = 0; ids != nullptr && i < count; ++i)
            record.meterIds.push_back (ids[i]);
        return add ("AddMeters", {FieldKind::meters, index, count});
    }

private:
    void call (const std::string& what) { description.calls.push_back ("component." + what); }
    AAX_Result add (const char* what, FieldRecord field)
    {
        call (what);
        record.fields.push_back (std::move (field));
        return AAX_SUCCESS;
    }
    IACFUnknown* find (const acfIID& iid)
    {
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IAAXComponentDescriptorV1))
            return static_cast<AAX_IACFComponentDescriptor*> (this);
        return nullptr;
    }

    Description& description;
    ComponentRecord& record;

public:
    ComponentRecord& target() const { return record; }
};

class EffectDescriptor final : public HostObject, public AAX_IACFEffectDescriptor
{
public:
    EffectDescriptor (Description& d, EffectRecord& r)
        : description (d)
        , record (r)
    {
    }
    AAXHOST_UNKNOWN_METHODS

    AAX_Result AddComponent (IACFUnknown* component) override
    {
        call ("AddComponent");
        auto* descriptor = hostObject<ComponentDescriptor> (component);
        if (descriptor == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        // Stores the address of the component's record, not a copy, so fields the plug-in adds
        // after this call are still seen. The store that owns the record must not move it.
        record.components.push_back (&descriptor->target());
        return AAX_SUCCESS;
    }
    AAX_Result AddName (const char* name) override
    {
        call ("AddName");
        record.names.emplace_back (name != nullptr ? name : "");
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory (uint32_t category) override
    {
        call ("AddCategory");
        record.categories.push_back (category);
        return AAX_SUCCESS;
    }
    AAX_Result AddCategoryBypassParameter (uint32_t category, AAX_CParamID) override
    {
        call ("AddCategoryBypassParameter");
        // The category joins the list that AddCategory fills; the parameter's identifier is not
        // kept.
        record.categories.push_back (category);
        return AAX_SUCCESS;
    }
    AAX_Result AddProcPtr (void* procedure, AAX_CProcPtrID id) override
    {
        call ("AddProcPtr");
        record.procedures.emplace_back (id, procedure);
        return AAX_SUCCESS;
    }
    AAX_Result SetProperties (IACFUnknown* properties) override
    {
        call ("SetProperties");
        if (const auto* list = propertiesOf (properties))
            record.properties = *list;
        return AAX_SUCCESS;
    }
    AAX_Result AddResourceInfo (AAX_EResourceType type, const char* info) override
    {
        call ("AddResourceInfo");
        record.resources.emplace_back (static_cast<int32_t> (type), info != nullptr ? info : "");
        return AAX_SUCCESS;
    }
    AAX_Result AddMeterDescription (AAX_CTypeID id, const char* name, IACFUnknown*) override
    {
        call ("AddMeterDescription");
        record.meters.emplace_back (id, name != nullptr ? name : "");
        return AAX_SUCCESS;
    }

    EffectRecord& target() const { return record; }

private:
    void call (const std::string& what) { description.calls.push_back ("effect." + what); }
    IACFUnknown* find (const acfIID& iid)
    {
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IAAXEffectDescriptorV1))
            return static_cast<AAX_IACFEffectDescriptor*> (this);
        return nullptr;
    }

    Description& description;
    EffectRecord& record;
};

// Takes the package-level details and links each effect's record to its identifier, in the order
// they are added.
class Collection final : public HostObject, public AAX_IACFCollection
{
public:
    explicit Collection (Description& d)
        : description (d)
    {
    }
    AAXHOST_UNKNOWN_METHODS

    AAX_Result AddEffect (const char* id, IACFUnknown* effect) override
    {
        description.calls.push_back ("collection.AddEffect");
        auto* descriptor = hostObject<EffectDescriptor> (effect);
        if (id == nullptr || descriptor == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        description.effects.emplace_back (id, &descriptor->target());
        return AAX_SUCCESS;
    }
    AAX_Result SetManufacturerName (const char* name) override
    {
        description.calls.push_back ("collection.SetManufacturerName");
        description.manufacturer = name != nullptr ? name : "";
        return AAX_SUCCESS;
    }
    AAX_Result AddPackageName (const char* name) override
    {
        description.calls.push_back ("collection.AddPackageName");
        description.packageNames.emplace_back (name != nullptr ? name : "");
        return AAX_SUCCESS;
    }
    AAX_Result SetPackageVersion (uint32_t version) override
    {
        description.calls.push_back ("collection.SetPackageVersion");
        description.packageVersions.push_back (version);
        return AAX_SUCCESS;
    }
    AAX_Result SetProperties (IACFUnknown*) override
    {
        description.calls.push_back ("collection.SetProperties");
        return AAX_SUCCESS;
    }

    // The plug-in definition: registration reads no attributes of it.
    ACFRESULT ACFMETHODCALLTYPE DefineAttribute (const acfUID&, const acfUID&, const void*,
                                                 acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE GetAttributeInfo (const acfUID&, acfUID*, acfUInt32*) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE CopyAttribute (const acfUID&, const acfUID&, void*, acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE InitializePlugin (const acfUID&, acfUInt32, acfUInt32, const acfWChar*,
                                                  const acfUID&, const acfWChar*, acfUInt32, acfBool) override
    {
        return ACF_E_NOTIMPL;
    }

private:
    IACFUnknown* find (const acfIID& iid)
    {
        // The definition interfaces can share one pointer because the collection interface is the
        // only interface base here and brings the definition's methods with it.
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IAAXCollectionV1) ||
            same (iid, IID_IACFPluginDefinition) || same (iid, IID_IACFDefinition))
            return static_cast<AAX_IACFCollection*> (this);
        return nullptr;
    }

    Description& description;
};
} // namespace

//==================================================================================================
// The host unknown: its component factory makes the description objects, and it offers trace and
// assertion services.
class HostUnknown final : public HostObject, public IACFComponentFactory, public AAX_IACFHostServices
{
public:
    // The two interface bases each carry their own IACFUnknown. These methods override both with
    // one shared count, so releasing through either pointer acts on the same object.
    AAXHOST_UNKNOWN_METHODS

    Description* current = nullptr;
    std::vector<std::string> traces;

    ACFRESULT ACFMETHODCALLTYPE CreateComponent (const acfUID& component, IACFUnknown* outer,
                                                 const acfIID& iid, void** out) override
    {
        if (out == nullptr)
            return ACF_E_INVALIDARG;
        *out = nullptr;
        if (outer != nullptr)
            return ACF_E_NOTIMPL;

        // Host services are served at any time. The other components need current, the description
        // being filled, which registerPlugin sets for the length of its call; outside it they are
        // refused as unexpected. Each new descriptor writes to an entry just added to the matching
        // store, so the stores must keep earlier entries at their addresses while they grow.
        IACFUnknown* made = nullptr;
        if (same (component, AAXCompID_HostServices))
            made = static_cast<IACFComponentFactory*> (this);
        else if (current == nullptr)
            return ACF_E_UNEXPECTED;
        else if (same (component, AAXCompID_AAXCollection))
            made = static_cast<AAX_IACFCollection*> (new Collection (*current));
        else if (same (component, AAXCompID_AAXEffectDescriptor))
            made = new EffectDescriptor (*current, current->effectStore.emplace_back());
        else if (same (component, AAXCompID_AAXComponentDescriptor))
            made = new ComponentDescriptor (*current, current->componentStore.emplace_back());
        else if (same (component, AAXCompID_AAXPropertyMap))
            made = new PropertyMap (*current, current->propertyStore.emplace_back());

        if (made == nullptr)
        {
            // The refusal is noted in the description, so a test can tell that the plug-in asked
            // for a component this host does not make.
            if (current != nullptr)
                current->refusedInterfaces.push_back ("component");
            return ACF_E_CLASSNOTREG;
        }
        // A new object starts with no references, and this temporary one keeps it alive while
        // QueryInterface runs. On success the caller's reference remains after Release; on failure
        // Release drops the last one and deletes the object. For the host unknown the pair leaves
        // the count as it was.
        made->AddRef();
        const auto result = made->QueryInterface (iid, out);
        made->Release();
        if (result != ACF_OK && current != nullptr)
            current->refusedInterfaces.push_back ("interface of a made component");
        return result;
    }
    ACFRESULT ACFMETHODCALLTYPE CreateInstance (const acfCLSID&, IACFUnknown*, const acfIID&,
                                                void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return ACF_E_CLASSNOTREG;
    }
    ACFRESULT ACFMETHODCALLTYPE GetClassFactory (const acfCLSID&, const acfIID&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return ACF_E_CLASSNOTREG;
    }
    ACFRESULT ACFMETHODCALLTYPE FindDefinition (const acfUID&, const acfIID&, IACFDefinition** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE EnumDefinitions (const acfUID&, IACFEnumDefinitions** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return ACF_E_NOTIMPL;
    }

    AAX_Result Assert (const char* file, int32_t line, const char* note) override
    {
        // An assertion in the module becomes a line of text, in the form assert file:line note,
        // and the run goes on. Host::traces gives the lines to the tests.
        traces.push_back (std::string ("assert ") + (file ? file : "") + ":" + std::to_string (line) + " " +
                          (note ? note : ""));
        return AAX_SUCCESS;
    }
    AAX_Result Trace (int32_t priority, const char* message) override
    {
        traces.push_back ("trace " + std::to_string (priority) + " " + (message ? message : ""));
        return AAX_SUCCESS;
    }

private:
    IACFUnknown* find (const acfIID& iid)
    {
        // IACFUnknown is answered through the component factory base, the one Host::unknown uses,
        // because COM identity requires one object to give the same pointer for it every time.
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IACFComponentFactory))
            return static_cast<IACFComponentFactory*> (this);
        if (same (iid, IID_IAAXHostServicesV1))
            return static_cast<AAX_IACFHostServices*> (this);
        return nullptr;
    }
};

//==================================================================================================
class Controller final : public HostObject,
                         public AAX_IACFController_V3,
                         public AAX_IACFAutomationDelegate,
                         public AAX_IACFTransport
{
public:
    Controller (std::string id, double rate, AAX_EStemFormat in, AAX_EStemFormat out)
        : effectId (std::move (id))
        , sampleRate (rate)
        , inputStem (in)
        , outputStem (out)
    {
    }
    AAXHOST_UNKNOWN_METHODS

    // Whom the GUI's request for the effect parameters is answered with.
    AAX_IACFEffectParameters* effect = nullptr;
    // Automation calls in the order they arrived; hostValues relies on this order.
    std::vector<AutomationEvent> events;
    // Set-value requests waiting for Effect::idle, which hands each one back as an update. The
    // queue keeps the plug-in from being re-entered from inside its own post.
    std::vector<std::pair<std::string, double>> pendingRequests;
    // Where PostPacket writes for each data-in field. The buffers belong to Effect::fieldData, so
    // an entry is usable only while that Effect holds them.
    std::map<AAX_CFieldIndex, std::vector<uint8_t>*> dataPorts;
    int32_t latency = -1; // until the plug-in reports its own
    bool playing = false;

    // Controller
    AAX_Result GetEffectID (AAX_IString* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        out->Set (effectId.c_str());
        return AAX_SUCCESS;
    }
    AAX_Result GetSampleRate (AAX_CSampleRate* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        *out = static_cast<AAX_CSampleRate> (sampleRate);
        return AAX_SUCCESS;
    }
    AAX_Result GetInputStemFormat (AAX_EStemFormat* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        *out = inputStem;
        return AAX_SUCCESS;
    }
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        *out = outputStem;
        return AAX_SUCCESS;
    }
    AAX_Result GetSignalLatency (int32_t* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        *out = latency;
        return AAX_SUCCESS;
    }
    AAX_Result GetCycleCount (AAX_EProperty, AAX_CPropertyValue* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetTODLocation (AAX_CTimeOfDay* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }
    AAX_Result SetSignalLatency (int32_t samples) override
    {
        latency = samples;
        return AAX_SUCCESS;
    }
    AAX_Result SetCycleCount (AAX_EProperty*, AAX_CPropertyValue*, int32_t) override { return AAX_SUCCESS; }
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size) override
    {
        // A packet is written straight over the port's buffer, which the processing context points
        // at, so the next process call sees it without any queue. Ports are entered by
        // buildContext; a post to an unknown field, or before it has run, is refused.
        const auto port = dataPorts.find (field);
        if (port == dataPorts.end() || payload == nullptr)
            return AAX_ERROR_INVALID_ARGUMENT;
        auto& bytes = *port->second;
        // The copy stops at the smaller size: an 8-byte packet for a 4-byte port writes 4 bytes,
        // and a 4-byte packet for an 8-byte port leaves the last 4 as they were.
        std::memcpy (bytes.data(), payload, std::min<size_t> (size, bytes.size()));
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeterValue (AAX_CTypeID, float*) const override
    {
        // No meter is kept, so reading or clearing one gives the invalid-index error, in line with
        // GetMeterCount reporting zero.
        return AAX_ERROR_INVALID_METER_INDEX;
    }
    AAX_Result GetMeterPeakValue (AAX_CTypeID, float*) const override
    {
        return AAX_ERROR_INVALID_METER_INDEX;
    }
    AAX_Result ClearMeterPeakValue (AAX_CTypeID) const override { return AAX_ERROR_INVALID_METER_INDEX; }
    AAX_Result GetMeterClipped (AAX_CTypeID, AAX_CBoolean*) const override
    {
        return AAX_ERROR_INVALID_METER_INDEX;
    }
    AAX_Result ClearMeterClipped (AAX_CTypeID) const override { return AAX_ERROR_INVALID_METER_INDEX; }
    AAX_Result GetMeterCount (uint32_t* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex*, AAX_CMidiPacket*) override
    {
        return AAX_ERROR_NULL_OBJECT;
    }
    AAX_Result SendNotification (AAX_CTypeID, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result GetHybridSignalLatency (int32_t* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentAutomationTimestamp (AAX_CTransportCounter* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetHostName (AAX_IString* out) const override
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        out->Set ("TORVALE test host");
        return AAX_SUCCESS;
    }
    AAX_Result GetPlugInTargetPlatform (AAX_CTargetPlatform* out) const override
    {
        if (out != nullptr)
            *out = kAAX_eTargetPlatform_Native;
        return AAX_SUCCESS;
    }
    AAX_Result GetIsAudioSuite (AAX_CBoolean* out) const override
    {
        if (out != nullptr)
            *out = 0;
        return AAX_SUCCESS;
    }

    // Automation delegate
    AAX_Result RegisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result UnregisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result PostSetValueRequest (AAX_CParamID id, double value) const override
    {
        // The interface declares this method const, yet a request has to be logged and queued,
        // hence the cast. The log entry is for the tests; the queued copy waits for idle.
        auto& self = const_cast<Controller&> (*this);
        self.events.push_back ({AutomationEvent::setRequest, id != nullptr ? id : "", value});
        self.pendingRequests.emplace_back (id != nullptr ? id : "", value);
        return AAX_SUCCESS;
    }
    AAX_Result PostCurrentValue (AAX_CParamID id, double value) const override
    {
        // Logged but not queued: this reports a value the plug-in already holds, so there is
        // nothing to send back.
        const_cast<Controller&> (*this).events.push_back (
            {AutomationEvent::currentValue, id != nullptr ? id : "", value});
        return AAX_SUCCESS;
    }
    AAX_Result PostTouchRequest (AAX_CParamID id) override
    {
        events.push_back ({AutomationEvent::touch, id != nullptr ? id : ""});
        return AAX_SUCCESS;
    }
    AAX_Result PostReleaseRequest (AAX_CParamID id) override
    {
        events.push_back ({AutomationEvent::release, id != nullptr ? id : ""});
        return AAX_SUCCESS;
    }
    AAX_Result GetTouchState (AAX_CParamID, AAX_CBoolean* touched) override
    {
        if (touched != nullptr)
            *touched = 0;
        return AAX_SUCCESS;
    }

    // Transport: stopped at the start of a 4/4 session at 120 BPM unless set playing.
    AAX_Result GetCurrentTempo (double* bpm) const override { return give (bpm, 120.0); }
    AAX_Result GetCurrentMeter (int32_t* numerator, int32_t* denominator) const override
    {
        give (numerator, 4);
        return give (denominator, 4);
    }
    AAX_Result IsTransportPlaying (bool* isPlaying) const override { return give (isPlaying, playing); }
    AAX_Result GetCurrentTickPosition (int64_t* ticks) const override { return give (ticks, int64_t{0}); }
    AAX_Result GetCurrentLoopPosition (bool* looping, int64_t* start, int64_t* end) const override
    {
        give (looping, false);
        give (start, int64_t{0});
        return give (end, int64_t{0});
    }
    AAX_Result GetCurrentNativeSampleLocation (int64_t* location) const override
    {
        return give (location, int64_t{0});
    }
    AAX_Result GetCustomTickPosition (int64_t* ticks, int64_t) const override
    {
        return give (ticks, int64_t{0});
    }
    AAX_Result GetBarBeatPosition (int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                   int64_t) const override
    {
        give (bars, 1);
        give (beats, 1);
        return give (displayTicks, int64_t{0});
    }
    // In 4/4 a beat is a quarter note, so this and GetCurrentTicksPerBeat give the same number.
    AAX_Result GetTicksPerQuarter (uint32_t* ticks) const override { return give (ticks, 960000u); }
    AAX_Result GetCurrentTicksPerBeat (uint32_t* ticks) const override { return give (ticks, 960000u); }

private:
    // Writes one answer, converted to the type the output pointer has. A null pointer gives the
    // null-argument error and nothing is written.
    template <typename T, typename V>
    static AAX_Result give (T* out, V value)
    {
        if (out == nullptr)
            return AAX_ERROR_NULL_ARGUMENT;
        *out = static_cast<T> (value);
        return AAX_SUCCESS;
    }

    IACFUnknown* find (const acfIID& iid)
    {
        // One V3 pointer answers for all three controller versions, as the later interfaces extend
        // the earlier ones. IACFUnknown is answered here too, so it is the same pointer whichever
        // of the three bases was asked.
        if (same (iid, IID_IACFUnknown) || same (iid, IID_IAAXControllerV1) ||
            same (iid, IID_IAAXControllerV2) || same (iid, IID_IAAXControllerV3))
            return static_cast<AAX_IACFController_V3*> (this);
        if (same (iid, IID_IAAXAutomationDelegateV1))
            return static_cast<AAX_IACFAutomationDelegate*> (this);
        if (same (iid, IID_IAAXTransportV1))
            return static_cast<AAX_IACFTransport*> (this);
        // The GUI finds its effect through the controller it is given.
        if (same (iid, IID_IAAXEffectParametersV1))
            return effect;
        return nullptr;
    }

    std::string effectId;
    double sampleRate;
    AAX_EStemFormat inputStem, outputStem;
};

// Owned by its Gui, whatever its reference count says.
class ViewContainer final : public HostObject, public AAX_IACFViewContainer
{
public:
    explicit ViewContainer (HWND w)
        : window (w)
    {
    }

    // These replace the base's deleting pair with a plain count, so a last Release by the plug-in
    // leaves the object in place for Gui::close to delete.
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return ++references; }
    acfUInt32 ACFMETHODCALLTYPE Release() override { return --references; }
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override
    {
        if (out == nullptr)
            return ACF_E_INVALIDARG;
        *out = nullptr;
        // This query leaves out iidHostObject, so hostObject gives null for a view container.
        if (!same (iid, IID_IACFUnknown) && !same (iid, IID_IAAXViewContainerV1))
            return ACF_E_NOINTERFACE;
        *out = static_cast<AAX_IACFViewContainer*> (this);
        AddRef();
        return ACF_OK;
    }

    // Sizes the plug-in has asked for, oldest first. They are recorded and accepted, but the frame
    // keeps its size.
    std::vector<AAX_Point> sizes;

    int32_t GetType() override { return AAX_eViewContainer_Type_HWND; }
    void* GetPtr() override { return window; }
    AAX_Result GetModifiers (uint32_t* modifiers) override
    {
        if (modifiers != nullptr)
            *modifiers = 0;
        return AAX_SUCCESS;
    }
    AAX_Result SetViewSize (AAX_Point& size) override
    {
        sizes.push_back (size);
        return AAX_SUCCESS;
    }
    AAX_Result HandleParameterMouseDown (AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result HandleParameterMouseDrag (AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result HandleParameterMouseUp (AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }

private:
    HWND window;
    std::atomic<acfUInt32> references{0};
};

//==================================================================================================
int liveHostObjects()
{
    // The host unknown is counted too, as are controllers and view containers, so this can reach
    // zero only after every Host, Effect and Gui is gone.
    return liveObjects.load();
}

AAX_IString& HostString::operator= (const AAX_IString& other)
{
    text = other.Get();
    return *this;
}

AAX_IString& HostString::operator= (const char* value)
{
    Set (value);
    return *this;
}

// An empty result means the property was not set, which differs from a property set to 0.
std::optional<int32_t> PropertyList::get (int32_t property) const
{
    for (const auto& [number, value] : entries)
        if (number == property)
            return value;
    return std::nullopt;
}

// Gives the first field of that kind, or null. The pointer leads into the fields vector, so adding
// a field or clearing the component can invalidate it. Use count where a kind may occur more than
// once.
const FieldRecord* ComponentRecord::field (FieldKind kind) const
{
    for (const auto& f : fields)
        if (f.kind == kind)
            return &f;
    return nullptr;
}

int ComponentRecord::count (FieldKind kind) const
{
    return static_cast<int> (
        std::count_if (fields.begin(), fields.end(), [&] (const auto& f) { return f.kind == kind; }));
}

// If an identifier was registered twice, the first pointer wins; an unregistered one gives null.
// The caller must cast the pointer to the procedure type that belongs to the identifier.
void* EffectRecord::procedure (AAX_CProcPtrID id) const
{
    for (const auto& [which, pointer] : procedures)
        if (which == id)
            return pointer;
    return nullptr;
}

const EffectRecord& Description::onlyEffect() const
{
    // No effect and several effects are both errors, so front is reached only with exactly one
    // entry in the list.
    if (effects.size() != 1)
        throw std::runtime_error ("the description holds " + std::to_string (effects.size()) + " effects");
    return *effects.front().second;
}

//==================================================================================================
std::string Module::modulePath()
{
    return TORVALE_AAX_MODULE;
}

bool Module::isResident (const std::string& path)
{
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!::EnumProcessModules (::GetCurrentProcess(), modules, sizeof (modules), &needed))
        return false;
    // Windows reports a loaded module under its full path, so a relative path is expanded before
    // the two are compared, and letter case is ignored.
    char wanted[MAX_PATH] = {};
    if (::GetFullPathNameA (path.c_str(), MAX_PATH, wanted, nullptr) == 0)
        return false;
    for (DWORD i = 0; i < needed / sizeof (HMODULE); ++i)
    {
        char name[MAX_PATH] = {};
        if (::GetModuleFileNameA (modules[i], name, MAX_PATH) != 0 && ::lstrcmpiA (name, wanted) == 0)
            return true;
    }
    return false;
}

// Loads the library and looks up its ACF entry points. Failure does not throw: the reasons are
// gathered in the error text, which the caller has to check.
Module::Module (const std::string& path)
{
    handle = ::LoadLibraryA (path.c_str());
    if (handle == nullptr)
    {
        error = "LoadLibrary failed with error " + std::to_string (::GetLastError()) + ": " + path;
        return;
    }
    // The cast takes its type from the member passed in, so each line below needs only the member
    // and the export's name. Missing exports are all collected, giving text such as: ACFStartup is
    // not exported, ACFShutdown is not exported.
    const auto entry = [this] (auto& pointer, const char* name)
    {
        pointer = reinterpret_cast<std::remove_reference_t<decltype (pointer)>> (
            reinterpret_cast<void*> (::GetProcAddress (handle, name)));
        if (pointer == nullptr)
            error += std::string (error.empty() ? "" : ", ") + name + " is not exported";
    };
    entry (registerPlugin, "ACFRegisterPlugin");
    entry (registerComponent, "ACFRegisterComponent");
    entry (getClassFactory, "ACFGetClassFactory");
    entry (canUnloadNow, "ACFCanUnloadNow");
    entry (startup, "ACFStartup");
    entry (shutdown, "ACFShutdown");
    entry (getSdkVersion, "ACFGetSDKVersion");
}

Module::~Module()
{
    // The handle is kept even when an export was missing, so such a library is freed as well.
    if (handle != nullptr)
        ::FreeLibrary (handle);
}

Host::Host (Module& m)
    : module (m)
{
    // The Host keeps its own reference for its whole life and takes it before startup, so balanced
    // AddRef and Release calls by the module cannot delete the object. The module is held by
    // reference and must outlive the Host.
    host = new HostUnknown();
    host->AddRef();
    if (module.isLoaded())
        started = module.startup (unknown());
}

Host::~Host()
{
    // Shutdown comes first, while the host unknown is still there for the module to call. If the
    // module kept a reference, the Release below leaves the object alive and liveHostObjects shows
    // it.
    shutdown();
    host->current = nullptr;
    host->Release();
}

IACFUnknown* Host::unknown() const
{
    // HostUnknown has two IACFUnknown bases, so a plain conversion would be ambiguous; this picks
    // the one QueryInterface gives.
    return static_cast<IACFComponentFactory*> (host);
}

ACFRESULT Host::shutdown()
{
    // The module's shutdown entry runs at most once, and only after a successful startup.
    // Otherwise the answer is ACF_OK, so the destructor may call this after a test already has.
    if (shutDown || started != ACF_OK)
        return ACF_OK;
    shutDown = true;
    return module.shutdown (unknown());
}

const std::vector<std::string>& Host::traces() const
{
    return host->traces;
}

ACFRESULT Host::registerPlugin (Description& into)
{
    // From here to the reset below, CreateComponent fills this description. The pointer is cleared
    // afterwards because the description belongs to the caller and may be gone by a later call.
    host->current = &into;
    IACFPluginDefinition* definition = nullptr;
    const auto result = module.registerPlugin (unknown(), &definition);
    // The returned definition carries a reference that must be given back. It is not needed any
    // longer, as the records stay in the description.
    if (definition != nullptr)
        definition->Release();
    host->current = nullptr;
    return result;
}

//==================================================================================================
namespace
{
AAX_EStemFormat stemOf (const ComponentRecord& c, AAX_EProperty which)
{
    // A component that stated no such property counts as having no stem.
    return static_cast<AAX_EStemFormat> (c.properties.get (which).value_or (AAX_eStemFormat_None));
}

int channelsOf (AAX_EStemFormat stem)
{
    return static_cast<int> (AAX_STEM_FORMAT_CHANNEL_COUNT (stem));
}
} // namespace

// Creates one live instance of a described component. The description must outlive the Effect,
// which keeps pointers into its records. With initialise false the plug-in's object is made but
// gets no Initialize call and no context, so it cannot be rendered.
Effect::Effect (const Description& description, size_t componentIndex, double sampleRate, bool initialise)
{
    if (componentIndex >= description.onlyEffect().components.size())
        throw std::runtime_error ("no component " + std::to_string (componentIndex));
    effectRecord = &description.onlyEffect();
    components = effectRecord->components[componentIndex];
    const auto in = stemOf (*components, AAX_eProperty_InputStemFormat);
    const auto out = stemOf (*components, AAX_eProperty_OutputStemFormat);
    numChannels = channelsOf (out);

    control = new Controller (description.effects.front().first, sampleRate, in, out);
    control->AddRef();

    auto create = reinterpret_cast<AAXCreateObjectProc> (
        effectRecord->procedure (kAAX_ProcPtrID_Create_EffectParameters));
    if (create == nullptr)
        throw std::runtime_error ("no effect-parameters procedure");
    IACFUnknown* made = create();
    if (made == nullptr)
        throw std::runtime_error ("the effect-parameters procedure made nothing");
    // The temporary reference keeps the new object alive through the query, and the Release
    // balances it whether or not the interface was found.
    made->AddRef();
    effect = queryAs<AAX_IACFEffectParameters> (made, IID_IAAXEffectParametersV1);
    made->Release();
    if (!effect)
        throw std::runtime_error ("the object made answers no effect-parameters interface");
    // The controller gets a plain pointer without a reference, so the two do not keep each other
    // alive. It is set before Initialize, so a query for the effect parameters through the
    // controller is answered from the start.
    control->effect = effect.get();

    if (initialise)
    {
        initialised = effect->Initialize (static_cast<AAX_IACFController_V3*> (control));
        // The context needs an initialised object, because buildContext calls ResetFieldData on
        // it. idle runs in either case and answers requests posted during Initialize.
        if (initialised == AAX_SUCCESS)
            buildContext();
        idle();
    }
}

Effect::~Effect()
{
    // Uninitialize runs while the controller still has its effect pointer. That pointer is cleared
    // before the object is released, or a controller the module kept alive could hand out a dead
    // object.
    if (effect)
    {
        if (initialised == AAX_SUCCESS)
            effect->Uninitialize();
        control->effect = nullptr;
        effect.reset();
    }
    // The map points into fieldData, which goes with this Effect, while the controller lives on if
    // the module holds a reference.
    control->dataPorts.clear();
    control->Release();
}

// Lays out the block the process procedure receives: an array of pointers, indexed by field, that
// lead to channel pointers, the buffer length, ports or private memory. This storage belongs to
// the Effect and must stay in place, since rendering changes only what the pointers lead to.
void Effect::buildContext()
{
    AAX_CFieldIndex highest = 0;
    for (const auto& f : components->fields)
        highest = std::max (highest, f.index);
    // Slots run from 0 to the highest index: fields 0, 2 and 5 need six slots, and 1, 3 and 4 stay
    // null.
    context.assign (static_cast<size_t> (highest) + 1, nullptr);
    fieldData.clear();
    // dataPorts stores the addresses of entries in fieldData, so the vector must not reallocate
    // while it is filled. Each field adds at most one entry, so room for the number of fields is
    // enough.
    fieldData.reserve (components->fields.size());

    const auto ins = channelsOf (stemOf (*components, AAX_eProperty_InputStemFormat));
    // At least one pointer is kept even for a stem without channels, so the slot has an address to
    // hold. renderOnAudioThread then reads one pointer from its caller as well.
    inputPointers.assign (static_cast<size_t> (std::max (ins, 1)), nullptr);
    outputPointers.assign (static_cast<size_t> (std::max (numChannels, 1)), nullptr);

    for (const auto& f : components->fields)
    {
        void*& slot = context[static_cast<size_t> (f.index)];
        switch (f.kind)
        {
            case FieldKind::audioIn:
                slot = inputPointers.data();
                break;
            case FieldKind::audioOut:
                slot = outputPointers.data();
                break;
            case FieldKind::bufferLength:
                slot = &bufferLength;
                break;
            case FieldKind::dataInPort:
            {
                // A port of size zero still gets one byte, so its slot has a real address. The
                // contents are zero until the first packet.
                auto& bytes =
                    fieldData.emplace_back (static_cast<size_t> (std::max<int64_t> (f.size, 1)), uint8_t{0});
                control->dataPorts[f.index] = &bytes;
                slot = bytes.data();
                break;
            }
            case FieldKind::privateData:
            {
                // Blocks of pointer alignment, as the framework's private structures hold pointers.
                auto& bytes =
                    fieldData.emplace_back (static_cast<size_t> (f.size) + sizeof (void*), uint8_t{0});
                // Moves forward to the next multiple of the pointer size. With 8-byte pointers, an
                // address 3 past a multiple moves by 5, and an aligned one by 8 % 8 = 0. The extra
                // sizeof (void*) bytes cover the largest shift, 7.
                auto* aligned = bytes.data() + (sizeof (void*) -
                                                reinterpret_cast<uintptr_t> (bytes.data()) % sizeof (void*)) %
                                                   sizeof (void*);
                // The plug-in prepares its private block here, before a process call can see it.
                // The size given is the described one, without the padding.
                effect->ResetFieldData (f.index, aligned, static_cast<uint32_t> (f.size));
                slot = aligned;
                break;
            }
            case FieldKind::sampleRate:
            case FieldKind::clock:
            case FieldKind::sideChainIn:
            case FieldKind::auxOutputStem:
            case FieldKind::dma:
            case FieldKind::midiNode:
            case FieldKind::meters:
            case FieldKind::temporaryData:
            case FieldKind::reserved:
                break; // not described by this plug-in; the tests check that they are absent
        }
    }
}

void Effect::idle()
{
    if (!effect)
        return;
    // Requests may come while earlier ones are answered.
    for (size_t i = 0; i < control->pendingRequests.size(); ++i)
    {
        // A copy, not a reference: the update may post new requests, and the growing vector would
        // move the strings. The loop tests the size again on each pass, so those new requests are
        // answered too.
        const auto [id, v] = control->pendingRequests[i];
        effect->UpdateParameterNormalizedValue (id.c_str(), v, AAX_eUpdateSource_Unspecified);
    }
    control->pendingRequests.clear();
}

int32_t Effect::parameterCount() const
{
    int32_t count = 0;
    // A result of -1 tells a failed call from an effect without parameters; parameterIds then
    // loops zero times.
    if (effect->GetNumberOfParameters (&count) != AAX_SUCCESS)
        return -1;
    return count;
}

std::vector<std::string> Effect::parameterIds() const
{
    std::vector<std::string> ids;
    const auto count = parameterCount();
    for (int32_t i = 0; i < count; ++i)
    {
        HostString id;
        // A failed lookup still takes a place in the list, so positions match the parameter
        // indices.
        if (effect->GetParameterIDFromIndex (i, &id) == AAX_SUCCESS)
            ids.push_back (id.str());
        else
            ids.push_back ("<error>");
    }
    return ids;
}

double Effect::value (const char* id) const
{
    // Normalised values lie between 0 and 1, so a result of -1 shows that the effect wrote
    // nothing.
    double v = -1.0;
    effect->GetParameterNormalizedValue (id, &v);
    return v;
}

std::string Effect::name (const char* id) const
{
    HostString text;
    effect->GetParameterName (id, &text);
    return text.str();
}

std::string Effect::text (const char* id, double normalised, int32_t maxLength) const
{
    HostString text;
    effect->GetParameterStringFromValue (id, normalised, &text, maxLength);
    return text.str();
}

AAX_Result Effect::valueFromText (const char* id, const std::string& text, double& result) const
{
    const HostString string (text);
    return effect->GetParameterValueFromString (id, &result, string);
}

AAX_Result Effect::request (const char* id, double normalised)
{
    // Takes the path of an edit: the effect may post a set-value request to the controller, and
    // idle answers it with an update. The status returned is that of the first call, not of the
    // update.
    const auto result = effect->SetParameterNormalizedValue (id, normalised);
    idle();
    return result;
}

AAX_Result Effect::update (const char* id, double normalised)
{
    // Goes straight to the update without passing the request queue. idle follows for whatever the
    // effect posts in response.
    const auto result =
        effect->UpdateParameterNormalizedValue (id, normalised, AAX_eUpdateSource_Unspecified);
    idle();
    return result;
}

std::vector<AAX_CTypeID> Effect::chunkIds() const
{
    std::vector<AAX_CTypeID> ids;
    int32_t count = 0;
    if (effect->GetNumberOfChunks (&count) != AAX_SUCCESS)
        return ids;
    for (int32_t i = 0; i < count; ++i)
    {
        AAX_CTypeID id = 0;
        effect->GetChunkIDFromIndex (i, &id);
        ids.push_back (id);
    }
    return ids;
}

namespace
{
std::vector<uint8_t> chunkStorage (size_t dataSize)
{
    // A chunk is a header followed directly by its data, so one zeroed byte buffer serves for
    // both: 100 bytes of data take the header's size plus 100. An empty chunk still gets one data
    // byte.
    return std::vector<uint8_t> (sizeof (AAX_SPlugInChunkHeader) + std::max<size_t> (dataSize, 1),
                                 uint8_t{0});
}
} // namespace

// Asks for the size, offers a buffer of that size and takes the data from it. The vector is empty
// on failure, and the status goes to result when the caller gave one, which tells failure from an
// empty chunk.
std::vector<uint8_t> Effect::chunk (AAX_CTypeID id, AAX_Result* result) const
{
    uint32_t size = 0;
    auto status = effect->GetChunkSize (id, &size);
    std::vector<uint8_t> data;
    if (status == AAX_SUCCESS)
    {
        auto storage = chunkStorage (size);
        auto* header = reinterpret_cast<AAX_SPlugInChunk*> (storage.data());
        header->fSize = static_cast<int32_t> (size);
        header->fChunkID = id;
        status = effect->GetChunk (id, header);
        // The effect may set a smaller fSize than it announced, and then only that much is copied.
        // The announced size is the upper bound, as the buffer was made for it.
        if (status == AAX_SUCCESS)
            data.assign (reinterpret_cast<const uint8_t*> (header->fData),
                         reinterpret_cast<const uint8_t*> (header->fData) +
                             std::min<int32_t> (header->fSize, static_cast<int32_t> (size)));
    }
    if (result != nullptr)
        *result = status;
    return data;
}

std::string Effect::chunkName (AAX_CTypeID id) const
{
    uint32_t size = 0;
    if (effect->GetChunkSize (id, &size) != AAX_SUCCESS)
        return {};
    auto storage = chunkStorage (size);
    auto* header = reinterpret_cast<AAX_SPlugInChunk*> (storage.data());
    header->fSize = static_cast<int32_t> (size);
    if (effect->GetChunk (id, header) != AAX_SUCCESS)
        return {};
    // A name that fills all 32 bytes has no terminator, so the search for its end is limited to
    // them.
    return std::string (reinterpret_cast<const char*> (header->fName),
                        strnlen (reinterpret_cast<const char*> (header->fName), 32));
}

AAX_Result Effect::setChunk (AAX_CTypeID id, const std::vector<uint8_t>& data)
{
    // The chunk carries only size, identifier and data; the rest of the header stays zero. The
    // storage is local, so the effect has to copy what it keeps before SetChunk returns.
    auto storage = chunkStorage (data.size());
    auto* header = reinterpret_cast<AAX_SPlugInChunk*> (storage.data());
    header->fSize = static_cast<int32_t> (data.size());
    header->fChunkID = id;
    std::copy (data.begin(), data.end(), reinterpret_cast<uint8_t*> (header->fData));
    const auto result = effect->SetChunk (id, header);
    idle();
    return result;
}

// Runs the full cycle for one block: pending requests, then GenerateCoefficients, in which the
// effect may post packets to its data ports, then processing. This order lets a parameter change
// reach the block rendered straight after it.
void Effect::render (const float* const* in, float* const* out, int32_t length)
{
    idle();
    effect->GenerateCoefficients();
    renderOnAudioThread (in, out, length);
}

// Fills the channel pointers and calls the process procedure, leaving requests and coefficients
// alone, so changes still waiting are not heard. It starts no thread itself, and it needs the
// context that a successful Initialize leads to.
void Effect::renderOnAudioThread (const float* const* in, float* const* out, int32_t length)
{
    for (size_t ch = 0; ch < inputPointers.size(); ++ch)
        inputPointers[ch] = in[ch];
    for (size_t ch = 0; ch < outputPointers.size(); ++ch)
        outputPointers[ch] = out[ch];
    bufferLength = length;
    // The procedure takes a range of context pointers, from the first to one past the last; here
    // the range holds a single instance.
    void* instances[] = {context.data()};
    components->processProc (instances, instances + 1);
}

std::vector<std::vector<float>> Effect::run (const std::vector<std::vector<float>>& input,
                                             const std::vector<int>& blockSizes, bool onAudioThread)
{
    // The first channel sets the length, so the input must not be empty and its channels must be
    // equally long. The output gets as many channels as the input, which must therefore cover the
    // component's outputs too.
    const auto length = input.front().size();
    std::vector<std::vector<float>> output (input.size(), std::vector<float> (length, 0.0f));
    std::vector<const float*> in (input.size());
    std::vector<float*> out (input.size());
    size_t done = 0;
    // Block sizes repeat in turn and the last block is cut to fit: 1000 samples with sizes 256 and
    // 512 run as 256, 512 and 232. The list must hold a positive size, or done would not advance.
    for (size_t b = 0; done < length; ++b)
    {
        const auto block =
            std::min<size_t> (static_cast<size_t> (blockSizes[b % blockSizes.size()]), length - done);
        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            in[ch] = input[ch].data() + done;
            out[ch] = output[ch].data() + done;
        }
        if (onAudioThread)
            renderOnAudioThread (in.data(), out.data(), static_cast<int32_t> (block));
        else
            render (in.data(), out.data(), static_cast<int32_t> (block));
        done += block;
    }
    return output;
}

const std::vector<AutomationEvent>& Effect::automation() const
{
    return control->events;
}

std::map<std::string, double> Effect::hostValues() const
{
    std::map<std::string, double> values;
    // A later report overwrites an earlier one, so the map ends with the last value reported for
    // each parameter. Requests, touches and releases are passed over.
    for (const auto& e : control->events)
        if (e.kind == AutomationEvent::currentValue)
            values[e.id] = e.value;
    return values;
}

void Effect::clearAutomation()
{
    // Only the log goes; waiting requests and the reported latency stay. hostValues is empty until
    // the effect reports again.
    control->events.clear();
}

int32_t Effect::latency() const
{
    return control->latency;
}

void Effect::setTransportPlaying (bool playing)
{
    control->playing = playing;
}

//==================================================================================================
namespace
{
LRESULT CALLBACK frameProcedure (HWND window, UINT message, WPARAM w, LPARAM l)
{
    return ::DefWindowProcW (window, message, w, l);
}

const wchar_t* frameClass()
{
    // The static initialiser runs once, so the class is registered on first use and later calls
    // only return the name. Registering the same name twice would fail.
    static const wchar_t* name = []
    {
        WNDCLASSW c{};
        c.lpfnWndProc = frameProcedure;
        c.hInstance = ::GetModuleHandleW (nullptr);
        c.lpszClassName = L"TorvaleAaxTestHostFrame";
        c.hbrBackground = static_cast<HBRUSH> (::GetStockObject (BLACK_BRUSH));
        ::RegisterClassW (&c);
        return L"TorvaleAaxTestHostFrame";
    }();
    return name;
}
} // namespace

// Opens the editor of an effect, which must outlive the Gui. The object is initialised with the
// controller, through which it can reach its effect parameters; then its size is read, and a
// window of that size is made and handed over in a container.
Gui::Gui (Effect& e)
    : effect (e)
{
    auto create = reinterpret_cast<AAXCreateObjectProc> (effect.procedure (kAAX_ProcPtrID_Create_EffectGUI));
    if (create == nullptr)
        throw std::runtime_error ("no GUI procedure");
    IACFUnknown* made = create();
    if (made == nullptr)
        throw std::runtime_error ("the GUI procedure made nothing");
    made->AddRef();
    object = queryAs<AAX_IACFEffectGUI> (made, IID_IAAXEffectGUIV1);
    made->Release();
    if (!object)
        throw std::runtime_error ("the object made answers no GUI interface");

    if (object->Initialize (static_cast<AAX_IACFController_V3*> (&effect.controller())) != AAX_SUCCESS)
        throw std::runtime_error ("the GUI refused its controller");

    const auto size = viewSize();
    frame = ::CreateWindowExW (0, frameClass(), L"TORVALE", WS_POPUP | WS_VISIBLE, 40, 30,
                               static_cast<int> (size.horz), static_cast<int> (size.vert), nullptr, nullptr,
                               ::GetModuleHandleW (nullptr), nullptr);
    if (frame == nullptr)
        throw std::runtime_error ("no host window");
    container = new ViewContainer (frame);
    object->SetViewContainer (static_cast<AAX_IACFViewContainer*> (container));
}

Gui::~Gui()
{
    close();
}

void Gui::close()
{
    // Each part is emptied once it is closed, so a second call, such as the destructor's after an
    // explicit close, does nothing.
    if (object)
    {
        // The plug-in is told to drop its view while the container and window still exist;
        // destroying the frame first would take the plug-in's child window with it.
        object->SetViewContainer (nullptr);
        object->Uninitialize();
        object.reset();
    }
    if (container != nullptr)
    {
        // The SDK's view-container wrapper keeps its references on purpose (it detaches instead of
        // releasing, for hosts that destroyed views twice), so the host deletes its container itself.
        delete container;
        container = nullptr;
    }
    if (frame != nullptr)
    {
        ::DestroyWindow (frame);
        frame = nullptr;
    }
}

AAX_Point Gui::viewSize() const
{
    // After close there is no object to ask, and the size stays zero by zero.
    AAX_Point size (0.0f, 0.0f);
    if (object)
        object->GetViewSize (&size);
    return size;
}

const std::vector<AAX_Point>& Gui::requestedSizes() const
{
    // Usable only until close, which deletes the container that holds the list.
    return container->sizes;
}

HWND Gui::pluginWindow() const
{
    // A null result means that the frame has no child window.
    return ::GetWindow (frame, GW_CHILD);
}

std::string fourCC (uint32_t code)
{
    // Takes the most significant byte first: 0x656c636b gives elck. Zero bytes are kept, so the
    // result is four characters long.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char> ((code >> shift) & 0xff);
    return text;
}
} // namespace aaxhost
