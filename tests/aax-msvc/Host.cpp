// A small AAX host built as AAX hosts are: with the MSVC C++ ABI, against the SDK's interface headers as
// published. It loads TORVALE.aaxplugin, registers it, makes an instance of its stereo component and
// checks through the SDK's interfaces what a host sees: every parameter's identifier, name and value
// text handed back in the host's own AAX_IString, a value set from text, the 'juce' chunk taken from
// one instance and given to another, and audio run through the algorithm. A module whose view of
// the SDK's C++ classes differs from MSVC's calls the wrong functions of the host's string, and this
// host fails or crashes.
//   torvale-aax-msvc-host <TORVALE.aaxplugin module file>
//   torvale-aax-msvc-host --string-layout <string probe module>   (StringLayout.cpp)

#define INITACFIDS
#include "AAX.h"
#include "AAX_Callbacks.h"
#include "AAX_IACFAutomationDelegate.h"
#include "AAX_IACFCollection.h"
#include "AAX_IACFComponentDescriptor.h"
#include "AAX_IACFController.h"
#include "AAX_IACFEffectDescriptor.h"
#include "AAX_IACFEffectParameters.h"
#include "AAX_IACFPropertyMap.h"
#include "AAX_IString.h"
#include "AAX_Properties.h"
#include "AAX_UIDs.h"
#include "AAX_Version.h"
#include "acfbaseapi.h"
#include "acfresult.h"
#include "acfuids.h"

#include "Runtime.h"
#include "StringLayout.h"
#include "TextString.h"

namespace
{
// Shared tally behind every check in this host. Most checks go on after a failure so that one run
// reports as much as it can; run turns a count above zero into exit code 1 at its end, and also
// stops early on it once the exports have been looked up.
int failures = 0;

// The detail is optional: null leaves out the colon and the text after it, so the line ends right
// after what failed.
void fail (const char* what, const char* detail = nullptr)
{
    ++failures;
    rt::print ("FAIL: ");
    rt::print (what);
    if (detail != nullptr)
    {
        rt::print (": ");
        rt::print (detail);
    }
    rt::print ("\n");
}

// Hands the condition back so that a caller can both record the failure and leave when the steps
// after it would have nothing to work on, as in if (!check (...)) return false. Callers that can
// go on ignore the result.
bool check (bool condition, const char* what)
{
    if (!condition)
        fail (what);
    return condition;
}

// Unlike check, it prints the numeric result code, which is often the one clue to why a call into
// the module was refused. ACF results are cast to AAX_Result to pass through here, so success has
// to be the same value in both.
bool checkResult (AAX_Result result, const char* what)
{
    if (result == AAX_SUCCESS)
        return true;
    ++failures;
    rt::print ("FAIL: ");
    rt::print (what);
    rt::print (" returned ");
    rt::printInteger (result);
    rt::print ("\n");
    return false;
}

// A null actual text is printed as (null) rather than passed to the printer; expected must be a
// real string, as it is printed unguarded.
void checkText (const char* actual, const char* expected, const char* what)
{
    if (rt::equal (actual, expected))
        return;
    ++failures;
    rt::print ("FAIL: ");
    rt::print (what);
    rt::print (": got \"");
    rt::print (actual != nullptr ? actual : "(null)");
    rt::print ("\", expected \"");
    rt::print (expected);
    rt::print ("\"\n");
}

bool sameUid (const acfUID& a, const acfUID& b)
{
    return rt::equalBytes (&a, &b, sizeof (acfUID));
}

//==============================================================================
// The host's string, as a host built with MSVC implements AAX_IString. The module's calls on it land
// in the functions they name only if the module's view of the virtual table is MSVC's.
using HostString = TextString<256>;

//==============================================================================
// IACFUnknown for the host's objects. The host keeps one reference to each for its whole run, so
// none of them is freed while the module may still hold a pointer.
template <class Interface>
class HostObject : public Interface
{
public:
    // A refused identifier leaves null in the caller's pointer, because it is cleared before the
    // test. A granted one adds a reference that the caller has to release. Subclasses only say
    // through answers which identifiers they know beyond IACFUnknown.
    ACFMETHOD (QueryInterface) (const acfIID& iid, void** out) override
    {
        *out = nullptr;
        if (!sameUid (iid, IID_IACFUnknown) && !answers (iid))
            return ACF_E_NOINTERFACE;
        *out = static_cast<Interface*> (this);
        AddRef();
        return ACF_OK;
    }
    ACFMETHOD_ (acfUInt32, AddRef)() override { return ++references; }
    // The count stops at one, the host's own reference, and nothing is deleted here. From 2 a
    // release gives 1, and a further release still gives 1, so one release too many by the module
    // does not free the object.
    ACFMETHOD_ (acfUInt32, Release)() override { return references > 1 ? --references : references; }

protected:
    virtual bool answers (const acfIID& iid) const = 0;

private:
    // Starts at one for the host itself, so an object just made with new is already owned before
    // the first QueryInterface raises the count to two.
    acfUInt32 references = 1;
};

//==============================================================================
class PropertyMap final : public HostObject<AAX_IACFPropertyMap>
{
public:
    // When the property is absent the caller's value is left untouched. valueOr depends on that:
    // it puts the fallback in first and lets this call overwrite it.
    AAX_CBoolean GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const override
    {
        for (int i = 0; i < count; ++i)
            if (properties[i] == property)
            {
                *value = values[i];
                return true;
            }
        return false;
    }
    // Adding a property that is already there replaces its value, so each property occurs at most
    // once. The search comes before the capacity test, which lets a full map of 64 still take a
    // new value for a property it holds.
    AAX_Result AddProperty (AAX_EProperty property, AAX_CPropertyValue value) override
    {
        for (int i = 0; i < count; ++i)
            if (properties[i] == property)
            {
                values[i] = value;
                return AAX_SUCCESS;
            }
        if (count == maxProperties)
            return AAX_ERROR_INVALID_ARGUMENT;
        properties[count] = property;
        values[count++] = value;
        return AAX_SUCCESS;
    }
    // The last entry moves into the gap, so the order of properties is not kept. With A, B, C
    // stored, removing A decrements the count to 2 and leaves C, B; the second assignment reads
    // the slot the first one has just given up. Since a property is stored once, it does not
    // matter that the moved entry is not examined again. Removing an absent property succeeds as
    // well.
    AAX_Result RemoveProperty (AAX_EProperty property) override
    {
        for (int i = 0; i < count; ++i)
            if (properties[i] == property)
            {
                properties[i] = properties[--count];
                values[i] = values[count];
            }
        return AAX_SUCCESS;
    }

    AAX_CPropertyValue valueOr (AAX_EProperty property, AAX_CPropertyValue fallback) const
    {
        AAX_CPropertyValue value = fallback;
        GetProperty (property, &value);
        return value;
    }

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IAAXPropertyMapV1); }

private:
    static constexpr int maxProperties = 64;
    AAX_EProperty properties[maxProperties] = {};
    AAX_CPropertyValue values[maxProperties] = {};
    int count = 0;
};

// Gives back a borrowed pointer: the reference QueryInterface added is released at once, and the
// map stays alive through the reference the host keeps from its creation. Null comes back for a
// null argument and for an object that is not a property map.
PropertyMap* asPropertyMap (IACFUnknown* unknown)
{
    AAX_IACFPropertyMap* map = nullptr;
    if (unknown == nullptr || unknown->QueryInterface (IID_IAAXPropertyMapV1, (void**) &map) != ACF_OK)
        return nullptr;
    map->Release();
    return static_cast<PropertyMap*> (map); // only this host's maps answer that interface here
}

//==============================================================================
// One algorithm component: what each field of its context is, and its processing callback.
class ComponentDescriptor final : public HostObject<AAX_IACFComponentDescriptor>
{
public:
    // unused has to stay the first value, zero, because the empty initialiser of fields relies on
    // it to mark every index as free. Kinds recorded as other are accepted while the module
    // describes itself and are refused later, by prepareContext, if the component picked for the
    // test has one.
    enum class Field
    {
        unused,
        audioIn,
        audioOut,
        bufferLength,
        dataInPort,
        privateData,
        other
    };
    static constexpr int maxFields = 32;

    // Indexed by the field number the module chose, which is also the index of the pointer in the
    // context table its callback reads. Gaps are allowed and stay unused.
    Field fields[maxFields] = {};
    // Bytes behind each field: the packet size of a data port, the block size of private data,
    // four for the buffer length, and zero for the kinds that get no size. prepareContext
    // allocates from it and receivePacket uses it as the upper limit of a packet.
    uint32_t fieldSizes[maxFields] = {};
    // Null until the module registers a native callback; run passes over components that still
    // have none, so process can call it without a test.
    AAX_CProcessProc processProc = nullptr;
    PropertyMap* processProperties = nullptr;

    AAX_Result Clear() override { return AAX_SUCCESS; }
    AAX_Result AddReservedField (AAX_CFieldIndex index, uint32_t) override
    {
        return add (index, Field::other, 0);
    }
    AAX_Result AddAudioIn (AAX_CFieldIndex index) override { return add (index, Field::audioIn, 0); }
    AAX_Result AddAudioOut (AAX_CFieldIndex index) override { return add (index, Field::audioOut, 0); }
    AAX_Result AddAudioBufferLength (AAX_CFieldIndex index) override
    {
        return add (index, Field::bufferLength, sizeof (int32_t));
    }
    AAX_Result AddSampleRate (AAX_CFieldIndex index) override { return add (index, Field::other, 0); }
    AAX_Result AddClock (AAX_CFieldIndex index) override { return add (index, Field::other, 0); }
    AAX_Result AddSideChainIn (AAX_CFieldIndex index) override { return add (index, Field::other, 0); }
    AAX_Result AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType) override
    {
        return add (index, Field::dataInPort, packetSize);
    }
    AAX_Result AddAuxOutputStem (AAX_CFieldIndex index, int32_t, const char[]) override
    {
        return add (index, Field::other, 0);
    }
    AAX_Result AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t) override
    {
        return add (index, Field::privateData, (uint32_t) size);
    }
    AAX_Result AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode) override
    {
        return add (index, Field::other, 0);
    }
    AAX_Result AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType, const char[], uint32_t) override
    {
        return add (index, Field::other, 0);
    }
    // Keeps the callback and the properties, which carry the stem formats run selects by. The
    // instance-initialisation and background procedures are accepted and not called by this host.
    // A second native callback is refused before anything is overwritten.
    AAX_Result AddProcessProc_Native (AAX_CProcessProc proc, IACFUnknown* properties, AAX_CInstanceInitProc,
                                      AAX_CBackgroundProc, AAX_CSelector* selector) override
    {
        if (processProc != nullptr)
            return AAX_ERROR_INVALID_ARGUMENT; // one native callback per component in this host
        processProc = proc;
        processProperties = asPropertyMap (properties);
        if (selector != nullptr)
            *selector = 1;
        return AAX_SUCCESS;
    }
    AAX_Result AddProcessProc_TI (const char[], const char[], IACFUnknown*, const char[], const char[],
                                  AAX_CSelector*) override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result AddMeters (AAX_CFieldIndex index, const AAX_CTypeID*, const uint32_t) override
    {
        return add (index, Field::other, 0);
    }

    // A component without properties and a property that was not set both read as -1, so run's
    // comparison with the stereo format turns either one down without a separate null test.
    AAX_CPropertyValue property (AAX_EProperty which) const
    {
        return processProperties != nullptr ? processProperties->valueOr (which, -1) : -1;
    }

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IAAXComponentDescriptorV1); }

private:
    // All the Add functions for fields end here. The range is tested before fields[index] is read,
    // and a taken index is refused with its first kind kept. The failure is counted here as well
    // as returned, so it shows even if the module ignores the result.
    AAX_Result add (AAX_CFieldIndex index, Field kind, uint32_t size)
    {
        if (index < 0 || index >= maxFields || fields[index] != Field::unused)
        {
            fail ("component descriptor: a field index is out of range or given twice");
            return AAX_ERROR_INVALID_ARGUMENT;
        }
        fields[index] = kind;
        fieldSizes[index] = size;
        return AAX_SUCCESS;
    }
};

//==============================================================================
class EffectDescriptor final : public HostObject<AAX_IACFEffectDescriptor>
{
public:
    static constexpr int maxComponents = 8;
    // Kept in the order the module adds them. The pointers are borrowed from objects the host
    // keeps alive for the whole run, so nothing here has to free them.
    ComponentDescriptor* components[maxComponents] = {};
    int numComponents = 0;
    AAXCreateObjectProc createEffectParameters = nullptr;
    char name[64] = {};

    // The capacity and null tests come first, so that a refused component is not queried and gains
    // no reference. After the query the extra reference is given back at once, as in
    // asPropertyMap, and the downcast holds because this host's descriptors are its own
    // ComponentDescriptor objects.
    AAX_Result AddComponent (IACFUnknown* component) override
    {
        AAX_IACFComponentDescriptor* descriptor = nullptr;
        if (numComponents == maxComponents || component == nullptr ||
            component->QueryInterface (IID_IAAXComponentDescriptorV1, (void**) &descriptor) != ACF_OK)
            return AAX_ERROR_INVALID_ARGUMENT;
        descriptor->Release();
        components[numComponents++] = static_cast<ComponentDescriptor*> (descriptor);
        return AAX_SUCCESS;
    }
    // The first name that is not empty is kept; an effect may give several, and later ones are
    // accepted without replacing it.
    AAX_Result AddName (const char* value) override
    {
        if (name[0] == 0)
            rt::copyText (name, sizeof (name), value);
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory (uint32_t) override { return AAX_SUCCESS; }
    AAX_Result AddCategoryBypassParameter (uint32_t, AAX_CParamID) override { return AAX_SUCCESS; }
    // Just the procedure that creates the effect parameters is remembered, since Instance::create
    // starts from it. Other procedures are accepted and dropped, so registering them does not
    // fail.
    AAX_Result AddProcPtr (void* proc, AAX_CProcPtrID which) override
    {
        if (which == kAAX_ProcPtrID_Create_EffectParameters)
            createEffectParameters = (AAXCreateObjectProc) proc;
        return AAX_SUCCESS;
    }
    AAX_Result SetProperties (IACFUnknown*) override { return AAX_SUCCESS; }
    AAX_Result AddResourceInfo (AAX_EResourceType, const char*) override { return AAX_SUCCESS; }
    AAX_Result AddMeterDescription (AAX_CTypeID, const char*, IACFUnknown*) override { return AAX_SUCCESS; }

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IAAXEffectDescriptorV1); }
};

//==============================================================================
class Collection final : public HostObject<AAX_IACFCollection>
{
public:
    // Holds the effect added last. run insists that numEffects is exactly one, which makes this
    // the only effect and guarantees that it is not null there.
    EffectDescriptor* effect = nullptr;
    int numEffects = 0;
    // A copy of the identifier, taken because the module's string need not outlive the call. The
    // instances point into this array, so the collection has to live as long as they do.
    char effectID[128] = {};

    AAX_Result AddEffect (const char* id, IACFUnknown* descriptor) override
    {
        AAX_IACFEffectDescriptor* effectDescriptor = nullptr;
        if (descriptor == nullptr ||
            descriptor->QueryInterface (IID_IAAXEffectDescriptorV1, (void**) &effectDescriptor) != ACF_OK)
            return AAX_ERROR_INVALID_ARGUMENT;
        effectDescriptor->Release();
        effect = static_cast<EffectDescriptor*> (effectDescriptor);
        rt::copyText (effectID, sizeof (effectID), id);
        ++numEffects;
        return AAX_SUCCESS;
    }
    AAX_Result SetManufacturerName (const char*) override { return AAX_SUCCESS; }
    AAX_Result AddPackageName (const char*) override { return AAX_SUCCESS; }
    AAX_Result SetPackageVersion (uint32_t) override { return AAX_SUCCESS; }
    AAX_Result SetProperties (IACFUnknown*) override { return AAX_SUCCESS; }

    ACFMETHOD (DefineAttribute) (const acfUID&, const acfUID&, const void*, acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFMETHOD (GetAttributeInfo) (const acfUID&, acfUID*, acfUInt32*) override { return ACF_E_NOTIMPL; }
    ACFMETHOD (CopyAttribute) (const acfUID&, const acfUID&, void*, acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFMETHOD (InitializePlugin)
    (const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&, const acfWChar*, acfUInt32,
     acfBool) override
    {
        return ACF_E_NOTIMPL;
    }

protected:
    // Besides its own interface it answers for the plug-in definition and the definition it builds
    // on, the first of which is the type ACFRegisterPlugin hands back to run.
    bool answers (const acfIID& iid) const override
    {
        return sameUid (iid, IID_IAAXCollectionV1) || sameUid (iid, IID_IACFPluginDefinition) ||
               sameUid (iid, IID_IACFDefinition);
    }
};

//==============================================================================
class ComponentFactory final : public HostObject<IACFComponentFactory>
{
public:
    // The collection made last, noted so that run can read what was registered through the host's
    // own type instead of through the definition interface it gets back. Null as long as the
    // module has asked for none.
    Collection* collection = nullptr;

    // The objects the module fills in while it registers are made here, chosen by component
    // identifier. Each starts with the host's reference and gains a second one from the final
    // QueryInterface for the module. An unknown identifier leaves null in out and is reported as
    // not registered.
    ACFMETHOD (CreateComponent) (const acfUID& id, IACFUnknown*, const acfIID& iid, void** out) override
    {
        *out = nullptr;
        IACFUnknown* made = nullptr;
        if (sameUid (id, AAXCompID_AAXCollection))
            made = collection = new Collection;
        else if (sameUid (id, AAXCompID_AAXEffectDescriptor))
            made = new EffectDescriptor;
        else if (sameUid (id, AAXCompID_AAXComponentDescriptor))
            made = new ComponentDescriptor;
        else if (sameUid (id, AAXCompID_AAXPropertyMap))
            made = new PropertyMap;
        else
            return ACF_E_CLASSNOTREG;
        return made->QueryInterface (iid, out);
    }
    ACFMETHOD (CreateInstance) (const acfCLSID&, IACFUnknown*, const acfIID&, void** out) override
    {
        *out = nullptr;
        return ACF_E_CLASSNOTREG;
    }
    ACFMETHOD (GetClassFactory) (const acfCLSID&, const acfIID&, void** out) override
    {
        *out = nullptr;
        return ACF_E_CLASSNOTREG;
    }
    ACFMETHOD (FindDefinition) (const acfUID&, const acfIID&, IACFDefinition** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFMETHOD (EnumDefinitions) (const acfUID&, IACFEnumDefinitions** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IACFComponentFactory); }
};

// The host context the module is given at start-up and registration: its component factory only.
class HostContext final : public HostObject<IACFUnknown>
{
public:
    ComponentFactory factory;

    // The factory is a separate object with its own reference count, so a module that asks the
    // context for it gets a pointer whose AddRef and Release do not touch the context's count.
    // Other identifiers fall through to the base, which knows IACFUnknown.
    ACFMETHOD (QueryInterface) (const acfIID& iid, void** out) override
    {
        if (sameUid (iid, IID_IACFComponentFactory))
            return factory.QueryInterface (iid, out);
        return HostObject<IACFUnknown>::QueryInterface (iid, out);
    }

protected:
    // False for everything: the base class has already accepted IACFUnknown by the time it asks.
    bool answers (const acfIID&) const override { return false; }
};

//==============================================================================
// One instance's controller and automation delegate, and the context its algorithm runs with. Packets
// and automation requests are kept and delivered when the host next turns to the instance, as a
// host does between its calls.
class Instance;

class AutomationDelegate final : public HostObject<AAX_IACFAutomationDelegate>
{
public:
    // Stores the reference and does not use it, which matters because Instance passes itself in
    // while it is still being constructed.
    explicit AutomationDelegate (Instance& owner)
        : instance (owner)
    {
    }

    AAX_Result RegisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result UnregisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    // Defined after Instance, whose members it needs. The value is queued rather than applied
    // inside the call, so the module is not re-entered while it is still asking.
    AAX_Result PostSetValueRequest (AAX_CParamID id, double value) const override;
    AAX_Result PostCurrentValue (AAX_CParamID, double) const override { return AAX_SUCCESS; }
    AAX_Result PostTouchRequest (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result PostReleaseRequest (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result GetTouchState (AAX_CParamID, AAX_CBoolean* touched) override
    {
        *touched = false;
        return AAX_SUCCESS;
    }

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IAAXAutomationDelegateV1); }

private:
    Instance& instance;
};

class Controller final : public HostObject<AAX_IACFController>
{
public:
    Controller (Instance& owner, AutomationDelegate& automationDelegate, ComponentFactory& componentFactory)
        : instance (owner)
        , automation (automationDelegate)
        , factory (componentFactory)
    {
    }

    // The module gets one controller pointer and finds the other host services through it: the
    // automation delegate and the component factory are answered by their own objects, the
    // controller interface by the base class.
    ACFMETHOD (QueryInterface) (const acfIID& iid, void** out) override
    {
        if (sameUid (iid, IID_IAAXAutomationDelegateV1))
            return automation.QueryInterface (iid, out);
        if (sameUid (iid, IID_IACFComponentFactory))
            return factory.QueryInterface (iid, out);
        return HostObject<AAX_IACFController>::QueryInterface (iid, out);
    }

    AAX_Result GetEffectID (AAX_IString* id) const override;
    AAX_Result GetSampleRate (AAX_CSampleRate* rate) const override
    {
        *rate = sampleRate;
        return AAX_SUCCESS;
    }
    AAX_Result GetInputStemFormat (AAX_EStemFormat* format) const override;
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* format) const override;
    AAX_Result GetSignalLatency (int32_t* samples) const override
    {
        *samples = latency;
        return AAX_SUCCESS;
    }
    AAX_Result GetCycleCount (AAX_EProperty, AAX_CPropertyValue* cycles) const override
    {
        *cycles = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetTODLocation (AAX_CTimeOfDay* location) const override
    {
        *location = 0;
        return AAX_SUCCESS;
    }
    // The latency is merely stored, for GetSignalLatency to report; the audio check does not shift
    // its comparison by it.
    AAX_Result SetSignalLatency (int32_t samples) override
    {
        latency = samples;
        return AAX_SUCCESS;
    }
    AAX_Result SetCycleCount (AAX_EProperty*, AAX_CPropertyValue*, int32_t) override { return AAX_SUCCESS; }
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size) override;
    AAX_Result GetCurrentMeterValue (AAX_CTypeID, float* value) const override
    {
        *value = 0.0f;
        return AAX_SUCCESS;
    }
    AAX_Result GetMeterPeakValue (AAX_CTypeID, float* value) const override
    {
        *value = 0.0f;
        return AAX_SUCCESS;
    }
    AAX_Result ClearMeterPeakValue (AAX_CTypeID) const override { return AAX_SUCCESS; }
    AAX_Result GetMeterClipped (AAX_CTypeID, AAX_CBoolean* clipped) const override
    {
        *clipped = false;
        return AAX_SUCCESS;
    }
    AAX_Result ClearMeterClipped (AAX_CTypeID) const override { return AAX_SUCCESS; }
    AAX_Result GetMeterCount (uint32_t* count) const override
    {
        *count = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex*, AAX_CMidiPacket*) override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }

    // The rest of the timing follows from this rate: a block of 480 samples is 10 ms, checkAudio
    // counts 100 blocks to a second, and the tone's 48 samples a period make 1 kHz. Changing it
    // alone would shift the tone's frequency.
    static constexpr AAX_CSampleRate sampleRate = 48000.0f;

protected:
    bool answers (const acfIID& iid) const override { return sameUid (iid, IID_IAAXControllerV1); }

private:
    Instance& instance;
    AutomationDelegate& automation;
    ComponentFactory& factory;
    int32_t latency = 0;
};

class Instance
{
public:
    static constexpr int blockSize = 480; // 10 ms at the controller's rate
    static constexpr int maxChannels = 2;

    // The identifier and the component are held by pointer and reference, not copied, so both must
    // outlive the instance; in run they belong to the collection, which is kept to the end. The
    // calls an instance needs go in this order: create, then prepareContext before any process,
    // then destroy.
    Instance (const char* effectID, const ComponentDescriptor& component, ComponentFactory& factory)
        : id (effectID)
        , algorithm (component)
        , automation (*this)
        , controller (*this, automation, factory)
    {
    }

    // Any false return means the instance must not be used further. Initialize is where the module
    // receives the controller; values it requests from then on wait in pending until the next
    // deliverPending.
    bool create (AAXCreateObjectProc createEffectParameters)
    {
        IACFUnknown* unknown = createEffectParameters();
        if (!check (unknown != nullptr, "the effect-parameters procedure made nothing"))
            return false;
        // The object comes with no reference: the interface asked for holds the host's one.
        const bool answered =
            unknown->QueryInterface (IID_IAAXEffectParametersV1, (void**) &effect) == ACF_OK;
        if (!check (answered && effect != nullptr,
                    "the effect parameters answer no AAX_IACFEffectParameters"))
            return false;
        return checkResult (effect->Initialize (&controller), "Initialize");
    }

    // What the algorithm reads: audio, buffer length, packets, private data the module fills in.
    bool prepareContext()
    {
        // Walks the field table of the component and gives each used index the memory its kind
        // calls for. Private data is handed to the module to fill, so create must have succeeded
        // before. It is meant to run once per instance, since each run allocates new blocks.
        for (int field = 0; field < ComponentDescriptor::maxFields; ++field)
        {
            const auto kind = algorithm.fields[field];
            const auto size = algorithm.fieldSizes[field];
            switch (kind)
            {
                case ComponentDescriptor::Field::audioIn:
                    // The address of the pointer array goes into the context, not the pointers in
                    // it, so it is fine that the sample buffers are allocated only after this
                    // loop.
                    context[field] = inputs;
                    break;
                case ComponentDescriptor::Field::audioOut:
                    context[field] = outputs;
                    break;
                case ComponentDescriptor::Field::bufferLength:
                    // The callback reads the length through this pointer, so the value process
                    // writes just before the call is the one it sees.
                    context[field] = &bufferLength;
                    break;
                case ComponentDescriptor::Field::dataInPort:
                    // Packets for this port are copied into the block by receivePacket, so the
                    // algorithm keeps reading the same address while the contents change.
                    fieldData[field] = new char[size];
                    context[field] = fieldData[field];
                    break;
                case ComponentDescriptor::Field::privateData:
                    fieldData[field] = new char[size];
                    context[field] = fieldData[field];
                    // ResetFieldData lets the module set up its private block, and it must do so
                    // before the first callback: the memory comes from new without being cleared.
                    if (!checkResult (effect->ResetFieldData (field, fieldData[field], size),
                                      "ResetFieldData"))
                        return false;
                    break;
                case ComponentDescriptor::Field::other:
                    // Returns straight away with the failure counted, so run leaves out the audio
                    // check instead of calling the algorithm with a null field.
                    return check (false, "the algorithm asks for a field this host does not provide");
                case ComponentDescriptor::Field::unused:
                    break;
            }
        }
        for (int channel = 0; channel < maxChannels; ++channel)
        {
            inputs[channel] = new float[blockSize];
            outputs[channel] = new float[blockSize];
        }
        return true;
    }

    // Runs one block through the algorithm callback; the caller fills inputs[] first.
    void process()
    {
        // The order matters. Values requested earlier are applied first so that
        // GenerateCoefficients works from them; that call can post packets, which are copied at
        // once, and requests, which the second delivery applies before the audio runs.
        deliverPending();
        checkResult (effect->GenerateCoefficients(), "GenerateCoefficients");
        deliverPending();
        bufferLength = blockSize;
        // The callback takes a range of instance contexts, from the first to one past the last.
        // With a single instance the range is the array itself up to its address plus one.
        void* const instances[1] = {context};
        algorithm.processProc ((void* const*) instances, instances + 1);
    }

    // Delivers parameter changes the module asked for, as a host does after the call that asked.
    void deliverPending()
    {
        // numPending is read anew on each turn, so a request the module makes while handling an
        // update is delivered in the same pass. The count goes back to zero only after the loop,
        // which keeps new requests out of slots still being read. The 16 slots therefore have to
        // hold a whole pass, follow-up requests included.
        for (int i = 0; i < numPending; ++i)
            checkResult (effect->UpdateParameterNormalizedValue (pending[i].id, pending[i].value,
                                                                 AAX_eUpdateSource_Unspecified),
                         "UpdateParameterNormalizedValue");
        numPending = 0;
    }

    // The identifier is copied because it is used after the caller has returned. Requests keep
    // their order and repeats are not merged, so with two for one parameter both are delivered and
    // the later one decides.
    void requestValue (AAX_CParamID parameter, double value)
    {
        if (numPending == maxPending)
        {
            fail ("more parameter requests than a host would hold between calls");
            return;
        }
        rt::copyText (pending[numPending].id, sizeof (pending[numPending].id), parameter);
        pending[numPending++].value = value;
    }

    // A packet may be smaller than its port, in which case the rest of the block keeps its old
    // bytes. A larger one, or one for a field of another kind, is reported and not copied.
    void receivePacket (AAX_CFieldIndex field, const void* payload, uint32_t size)
    {
        if (field < 0 || field >= ComponentDescriptor::maxFields ||
            algorithm.fields[field] != ComponentDescriptor::Field::dataInPort ||
            size > algorithm.fieldSizes[field])
        {
            fail ("a packet for a field that is not a data port of its size");
            return;
        }
        // There is no block before prepareContext has run. Packets posted until then, while
        // parameters are being set for example, pass the checks above and are dropped.
        if (fieldData[field] != nullptr)
            memcpy (fieldData[field], payload, size);
    }

    // Uninitialize comes before the reference is given up, while the object is still there to be
    // called. Clearing the pointer turns a second call into a no-op, and so does an instance for
    // which create got no interface.
    void destroy()
    {
        if (effect == nullptr)
            return;
        checkResult (effect->Uninitialize(), "Uninitialize");
        effect->Release();
        effect = nullptr;
    }

    const char* const id;
    const ComponentDescriptor& algorithm;
    AAX_IACFEffectParameters* effect = nullptr;
    float* inputs[maxChannels] = {};
    float* outputs[maxChannels] = {};

private:
    // Owns its text, up to 63 characters and the terminator, so it does not depend on the string
    // the module passed.
    struct Request
    {
        char id[64];
        double value;
    };
    static constexpr int maxPending = 16;

    AutomationDelegate automation;
    Controller controller;
    // The table the callback receives: one pointer per field number, null where the component
    // declared nothing.
    void* context[ComponentDescriptor::maxFields] = {};
    char* fieldData[ComponentDescriptor::maxFields] = {};
    int32_t bufferLength = blockSize;
    Request pending[maxPending] = {};
    int numPending = 0;
};

AAX_Result AutomationDelegate::PostSetValueRequest (AAX_CParamID id, double value) const
{
    instance.requestValue (id, value);
    return AAX_SUCCESS;
}

AAX_Result Controller::GetEffectID (AAX_IString* id) const
{
    id->Set (instance.id);
    return AAX_SUCCESS;
}

AAX_Result Controller::GetInputStemFormat (AAX_EStemFormat* format) const
{
    *format = (AAX_EStemFormat) instance.algorithm.property (AAX_eProperty_InputStemFormat);
    return AAX_SUCCESS;
}

AAX_Result Controller::GetOutputStemFormat (AAX_EStemFormat* format) const
{
    *format = (AAX_EStemFormat) instance.algorithm.property (AAX_eProperty_OutputStemFormat);
    return AAX_SUCCESS;
}

AAX_Result Controller::PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size)
{
    instance.receivePacket (field, payload, size);
    return AAX_SUCCESS;
}

//==============================================================================
struct ParameterFacts
{
    const char* id;
    const char* name;
    const char* shortName; // the name at four characters
    // Text expected before anything has been set, so checkParameters has to run on an instance
    // that still has its defaults.
    const char* defaultText;
};

// Host order, the master bypass the framework adds last.
constexpr ParameterFacts parameters[] = {
    {"threshold", "Threshold", "Thre", "-68.0 dB"},
    {"attack", "Attack", "Atta", "26.0 ms"},
    {"release", "Release", "Rele", "200.0 ms"},
    {"MasterBypassID", "Master Bypass", "Mast", "Off"},
};
constexpr int numParameters = sizeof (parameters) / sizeof (parameters[0]);

// The value text of a parameter's current value, as a host shows it.
void currentText (AAX_IACFEffectParameters& effect, const char* id, HostString& text)
{
    // Starts outside the normalised range, so a call that reports success without writing a value
    // does not leave a plausible one behind. The 32 is the longest text the module is asked to
    // give.
    double value = -1.0;
    checkResult (effect.GetParameterNormalizedValue (id, &value), "GetParameterNormalizedValue");
    checkResult (effect.GetParameterStringFromValue (id, value, &text, 32), "GetParameterStringFromValue");
}

// Looks parameters up by index once, to check identifier and order, and from then on by the
// expected identifier. One wrong identifier is thus reported by itself and does not spoil the
// checks of name and value.
void checkParameters (AAX_IACFEffectParameters& effect)
{
    int32_t count = 0;
    checkResult (effect.GetNumberOfParameters (&count), "GetNumberOfParameters");
    if (count != numParameters)
    {
        rt::print ("FAIL: parameter count ");
        rt::printInteger (count);
        rt::print ("\n");
        ++failures;
        // A different count means the table and the module no longer line up by index, so
        // comparing entry by entry would only add misleading failures.
        return;
    }

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = parameters[i];
        // Fresh strings for each parameter, so text left from the previous one cannot pass as an
        // answer when a call writes nothing.
        HostString id, name, shortName, text, valueText;
        checkResult (effect.GetParameterIDFromIndex (i, &id), "GetParameterIDFromIndex");
        checkText (id.Get(), expected.id, "parameter identifier");
        checkResult (effect.GetParameterName (expected.id, &name), "GetParameterName");
        checkText (name.Get(), expected.name, "parameter name");
        checkResult (effect.GetParameterNameOfLength (expected.id, &shortName, 4),
                     "GetParameterNameOfLength");
        checkText (shortName.Get(), expected.shortName, "parameter name of four characters");
        currentText (effect, expected.id, text);
        checkText (text.Get(), expected.defaultText, "default value text");

        // The framework's own display of the value: the normalised value to three decimals.
        double normalised = -1.0, shown = -1.0;
        effect.GetParameterNormalizedValue (expected.id, &normalised);
        checkResult (effect.GetParameterValueString (expected.id, &valueText, 32), "GetParameterValueString");
        // Rounding to three decimals moves a value by at most 0.0005, so 0.001 leaves room to
        // spare: 0.12345 shown as 0.123 is off by 0.00045. Text that is no number fails first,
        // before shown is used.
        if (!rt::parseDecimal (valueText.Get(), shown) || shown - normalised > 0.001 ||
            normalised - shown > 0.001)
            fail ("GetParameterValueString is not the current value", valueText.Get());
    }

    HostString bypass;
    checkResult (effect.GetMasterBypassParameter (&bypass), "GetMasterBypassParameter");
    checkText (bypass.Get(), "MasterBypassID", "master bypass parameter");
}

// Sets a parameter as a host does when the user types its value: text to value, then the value.
void setFromText (Instance& instance, const char* id, const char* typed, const char* expectedText)
{
    // Follows a typed value the whole way: text to normalised value, the set call, delivery of
    // what the module requested, then reading the value and its text back. Typing 1 for the
    // attack, for example, has to come back as 1.0 ms.
    auto& effect = *instance.effect;
    const HostString text (typed);
    double value = -1.0;
    checkResult (effect.GetParameterValueFromString (id, &value, text), "GetParameterValueFromString");
    // The -1 above fails this test too, so a conversion that reports success without writing
    // anything is caught before the value is set.
    if (!check (value >= 0.0 && value <= 1.0, "a typed value gives a normalised value outside 0 to 1"))
        return;
    checkResult (effect.SetParameterNormalizedValue (id, value), "SetParameterNormalizedValue");
    // The module may answer a set call by asking the host for the change through the automation
    // delegate; that request sits in the queue until this delivery, so the value must not be read
    // back before it.
    instance.deliverPending();

    double now = -1.0;
    effect.GetParameterNormalizedValue (id, &now);
    // Compared exactly, because the same double that was set should come back, not one rounded to
    // the steps of the text.
    check (now == value, "the value set from text is not the parameter's value");
    HostString shown;
    currentText (effect, id, shown);
    checkText (shown.Get(), expectedText, "value text after setting it from text");
}

// Needs a source whose values have been changed and a target still at its defaults. Otherwise the
// comparison at the end would hold without the chunk having done anything, and the test with the
// damaged chunk would expect the wrong threshold.
void checkChunks (Instance& source, Instance& target)
{
    auto& effect = *source.effect;
    int32_t count = 0;
    checkResult (effect.GetNumberOfChunks (&count), "GetNumberOfChunks");
    check (count == 2, "two chunks");
    AAX_CTypeID ids[2] = {};
    // Bounded by the array as well as by the reported count, so a wrong count is a failed check
    // above and not a write past ids.
    for (int32_t i = 0; i < count && i < 2; ++i)
        checkResult (effect.GetChunkIDFromIndex (i, &ids[i]), "GetChunkIDFromIndex");
    check (ids[0] == 'elck' && ids[1] == 'juce', "the chunks are 'elck' then 'juce'");

    uint32_t size = 0;
    checkResult (effect.GetChunkSize ('juce', &size), "GetChunkSize");
    // More than eight bytes are required because the damage below starts at byte 8 and needs
    // something to overwrite; the upper limit keeps a nonsense size from being allocated.
    if (!check (size > 8 && size < 65536, "the 'juce' chunk has a plausible size"))
        return;
    // The size the module reports covers the payload alone, so the header is added to the
    // allocation. Size and identifier are filled in before the call, for the module to see how
    // much room it has.
    auto* chunk = (AAX_SPlugInChunk*) new char[sizeof (AAX_SPlugInChunkHeader) + size];
    chunk->fSize = (int32_t) size;
    chunk->fChunkID = 'juce';
    checkResult (effect.GetChunk ('juce', chunk), "GetChunk");
    check (chunk->fSize == (int32_t) size, "GetChunk fills the size GetChunkSize gave");
    check (rt::equalBytes (chunk->fData, "VC2!", 4), "the 'juce' chunk is the framework's binary state");

    // The same chunk, damaged in its payload, is refused: nothing in the target changes.
    auto* damaged = (AAX_SPlugInChunk*) new char[sizeof (AAX_SPlugInChunkHeader) + size];
    memcpy (damaged, chunk, sizeof (AAX_SPlugInChunkHeader) + size);
    // The first eight bytes stay as they were, so the chunk still opens with the framework's mark
    // and has to be refused for what comes after it.
    for (uint32_t i = 8; i < size; ++i)
        damaged->fData[i] = (char) 0xff;
    // The result is not checked, since the test is about the effect: whatever the module returns,
    // the threshold must still read as its default once pending requests are delivered.
    target.effect->SetChunk ('juce', damaged);
    target.deliverPending();
    HostString unchanged;
    currentText (*target.effect, "threshold", unchanged);
    checkText (unchanged.Get(), "-68.0 dB", "threshold after a damaged chunk");

    // Given after the damaged one, so this also shows that the refusal left the target able to
    // take a good chunk. The threshold, for one, should now go from -68.0 dB to the -40.0 dB set
    // on the source.
    checkResult (target.effect->SetChunk ('juce', chunk), "SetChunk");
    target.deliverPending();
    for (const auto& parameter : parameters)
    {
        const char* id = parameter.id;
        if (rt::equal (id, "MasterBypassID"))
            continue;
        HostString from, to;
        currentText (effect, id, from);
        currentText (*target.effect, id, to);
        checkText (to.Get(), from.Get(), "a value brought over by the 'juce' chunk");
    }
}

// Largest distance from zero on either side: 0.2 and -0.5 give 0.5, and an empty run gives 0.
float peak (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
        result = samples[i] > result ? samples[i] : (-samples[i] > result ? -samples[i] : result);
    return result;
}

// A 1 kHz tone at the given peak: 48 samples a period, made by a rotating phasor (no maths library).
class Tone
{
public:
    // The phasor carries on from one call to the next, so consecutive blocks join without a jump
    // in phase even when the level changes. Starting at y = 0, the first sample is 0 and the
    // second at level 0.5 is 0.5 x 0.1305, about 0.065.
    void fill (float* left, float* right, int count, float level)
    {
        constexpr double c = 0.99144486137381038, s = 0.13052619222005159; // cos, sin of 2 pi / 48
        for (int i = 0; i < count; ++i)
        {
            left[i] = right[i] = (float) (level * y);
            // Held in a temporary because the next line still needs the old x; overwriting it
            // first would make the step something other than a rotation, and the tone's level
            // would drift.
            const double nextX = x * c - y * s;
            y = x * s + y * c;
            x = nextX;
        }
    }

private:
    double x = 1.0, y = 0.0;
};

// With the threshold typed in at -40 dB: a tone at -6 dBFS passes untouched once the gate is open,
// and one at -55 dBFS (above the default threshold, below the one set) is pulled down by the gate.
void checkAudio (Instance& instance)
{
    // Runs two seconds in 200 blocks: 0 to 49 loud, 50 to 199 quiet. Only blocks 49 and 199 are
    // measured, which gives the gate half a second to open and one and a half to close, far more
    // than the 1 ms attack and 20.5 ms release run has set.
    Tone tone;
    float loudError = 0.0f, quietIn = 0.0f, quietOut = 0.0f;
    constexpr int blocksPerSecond = (int) Controller::sampleRate / Instance::blockSize;
    for (int block = 0; block < 2 * blocksPerSecond; ++block)
    {
        const bool loud = block < blocksPerSecond / 2;
        auto** in = instance.inputs;
        auto** out = instance.outputs;
        // The levels are peaks: 0.5 is about -6 dBFS and 0.00178 about -55 dBFS, on either side of
        // the -40 dB threshold.
        tone.fill (in[0], in[1], Instance::blockSize, loud ? 0.5f : 0.00178f);
        instance.process();
        const bool last = block == blocksPerSecond / 2 - 1 || block == 2 * blocksPerSecond - 1;
        if (!last)
            continue;
        for (int channel = 0; channel < Instance::maxChannels; ++channel)
        {
            if (loud)
                for (int i = 0; i < Instance::blockSize; ++i)
                {
                    // Compares the same sample index in and out, so a delay through the algorithm
                    // would count as an error just as a change of gain would.
                    const float error = out[channel][i] - in[channel][i];
                    loudError = error > loudError ? error : (-error > loudError ? -error : loudError);
                }
            else
            {
                const float inPeak = peak (in[channel], Instance::blockSize);
                const float outPeak = peak (out[channel], Instance::blockSize);
                quietIn = inPeak > quietIn ? inPeak : quietIn;
                quietOut = outPeak > quietOut ? outPeak : quietOut;
            }
        }
    }
    rt::print ("audio: open gate differs from its input by at most ");
    rt::printNumber (loudError * 1.0e6);
    rt::print (" millionths; closed gate peak in ");
    rt::printNumber (quietIn * 1.0e3);
    rt::print (", out ");
    rt::printNumber (quietOut * 1.0e3);
    rt::print (" (thousandths)\n");
    // The open gate must be transparent to about a millionth of full scale, which leaves room for
    // float rounding but not for an audible gain.
    check (loudError <= 1.0e-6f, "a tone above the threshold passes the open gate unchanged");
    // The input must really have been there, or silence in and silence out would pass. A factor of
    // 0.01 is 40 dB, so with a peak of 0.00178 going in, less than 0.0000178 may come out.
    check (quietIn > 0.0017f && quietOut < quietIn * 0.01f,
           "a tone below the threshold is cut by 40 dB or more");
}

template <class Function>
Function entry (void* module, const char* name)
{
    // A missing export is counted and returned as null. run looks up all five before it tests the
    // count, so one run names every export that is absent and no null is called.
    auto* address = GetProcAddress (module, name);
    if (address == nullptr)
        fail ("the module does not export", name);
    return (Function) address;
}

// The steps depend on each other: start the module, let it register, pick a component, make two
// instances, check them, then take everything down in reverse. An early return gives 1 and skips
// the teardown, which is left to the end of the process.
int run (const wchar_t* modulePath)
{
    void* module = LoadLibraryW (modulePath);
    if (module == nullptr)
    {
        rt::print ("FAIL: LoadLibrary, error ");
        rt::printInteger (GetLastError());
        rt::print ("\n");
        return 1;
    }

    using UnknownProc = ACFRESULT (*) (IACFUnknown*);
    auto startup = entry<UnknownProc> (module, "ACFStartup");
    auto shutdown = entry<UnknownProc> (module, "ACFShutdown");
    auto canUnloadNow = entry<UnknownProc> (module, "ACFCanUnloadNow");
    auto sdkVersion = entry<ACFRESULT (*) (acfUInt64*)> (module, "ACFGetSDKVersion");
    auto registerPlugin =
        entry<ACFRESULT (*) (IACFUnknown*, IACFPluginDefinition**)> (module, "ACFRegisterPlugin");
    if (failures > 0)
        return 1;

    acfUInt64 version = 0;
    checkResult ((AAX_Result) sdkVersion (&version), "ACFGetSDKVersion");
    // The SDK version fills the upper 32 bits and the revision the lower 32, so both must match
    // the headers this host is built with.
    check (version == ((acfUInt64) AAX_SDK_VERSION << 32) + AAX_SDK_CURRENT_REVISION,
           "the module reports the SDK version it was built with");

    rt::print ("module loaded, SDK version checked\n");
    // Kept until the process ends and not deleted, since the module is handed pointers to it and
    // to the factory inside it.
    auto* host = new HostContext;
    checkResult ((AAX_Result) startup (host), "ACFStartup");
    rt::print ("started up\n");
    IACFPluginDefinition* definition = nullptr;
    checkResult ((AAX_Result) registerPlugin (host, &definition), "ACFRegisterPlugin");
    Collection* collection = host->factory.collection;
    // The two checks are joined so that the second, which follows collection->effect, is reached
    // only when the first has shown that there is a collection with exactly one effect in it.
    if (!check (definition != nullptr && collection != nullptr && collection->numEffects == 1,
                "registration describes one effect") ||
        !check (collection->effect->createEffectParameters != nullptr, "the effect has parameters to create"))
        return 1;
    // Gives back the reference that came with the definition. The collection is still used below,
    // which is sound because the host's own reference keeps it alive.
    definition->Release();

    // The stereo component: the last one whose process procedure runs two channels in and out.
    const ComponentDescriptor* stereo = nullptr;
    for (int i = 0; i < collection->effect->numComponents; ++i)
    {
        const auto* component = collection->effect->components[i];
        if (component->processProc != nullptr &&
            component->property (AAX_eProperty_InputStemFormat) == AAX_eStemFormat_Stereo &&
            component->property (AAX_eProperty_OutputStemFormat) == AAX_eStemFormat_Stereo)
            stereo = component;
    }
    if (!check (stereo != nullptr, "a stereo component with a native process procedure"))
        return 1;

    // Two instances of the same component: the first is edited and runs the audio, the second
    // stays at its defaults to receive the first one's chunk.
    auto* first = new Instance (collection->effectID, *stereo, host->factory);
    auto* second = new Instance (collection->effectID, *stereo, host->factory);
    if (!first->create (collection->effect->createEffectParameters) ||
        !second->create (collection->effect->createEffectParameters))
        return 1;

    rt::print ("registered ");
    rt::print (collection->effectID);
    rt::print (" with ");
    rt::printInteger (collection->effect->numComponents);
    rt::print (" components; two instances of the stereo one initialised\n");

    // Has to come before the first setFromText, as it compares with the default texts.
    checkParameters (*first->effect);
    rt::print ("parameters read\n");
    // The three values all differ from the defaults, so the chunk check can tell a value brought
    // over from one left alone. The audio check relies on them as well: its quiet tone at -55 dBFS
    // lies between the default threshold and this one.
    setFromText (*first, "threshold", "-40 dB", "-40.0 dB");
    setFromText (*first, "attack", "1", "1.0 ms");
    setFromText (*first, "release", "20.5", "20.5 ms");
    rt::print ("values set from text\n");
    checkChunks (*first, *second);
    rt::print ("chunks taken and given\n");

    // A context that could not be built has already been counted as a failure, so leaving out the
    // audio check does not hide anything.
    if (first->prepareContext())
        checkAudio (*first);

    // Both instances must let go of their module objects before shutdown, or the question whether
    // the module can be unloaded would find them still alive.
    first->destroy();
    second->destroy();
    checkResult ((AAX_Result) shutdown (host), "ACFShutdown");
    // Zero is the module's yes to being unloaded. It is asked after shutdown and before
    // FreeLibrary, since the function lives in the module itself.
    check (canUnloadNow (host) == 0, "nothing of the module is alive after its instances are gone");
    check (FreeLibrary (module) != 0, "FreeLibrary");
    return failures == 0 ? 0 : 1;
}
} // namespace

// Every path leaves through ExitProcess: 2 for a wrong command line, otherwise the result of the
// chosen check, which for a module run is 0 when all passed and 1 when something failed.
extern "C" void hostStart()
{
    wchar_t* words[4] = {};
    const int count = rt::arguments (words, 4);
    const wchar_t* const layoutOption = L"--string-layout";
    // The option can only be meant when there are three words: program, option and probe module.
    // With two words the second is taken as the module's path, whatever it says.
    bool layout = count == 3;
    // Stops at the first difference, and ends when both texts end together. A mere beginning such
    // as --string is turned down at its terminator, which differs from the option's next
    // character, so neither text is read past its end.
    for (int i = 0; layout && (words[1][i] != 0 || layoutOption[i] != 0); ++i)
        layout = words[1][i] == layoutOption[i];
    if (count != 2 && !layout)
    {
        rt::print ("usage: torvale-aax-msvc-host <TORVALE.aaxplugin module file>\n"
                   "       torvale-aax-msvc-host --string-layout <string probe module>\n");
        ExitProcess (2);
    }
    if (layout)
        ExitProcess ((uint32_t) checkStringLayout (words[2]));
    const int result = run (words[1]);
    rt::print (result == 0 ? "aax-msvc-host: all checks passed\n" : "aax-msvc-host: FAILED\n");
    ExitProcess ((uint32_t) result);
}
