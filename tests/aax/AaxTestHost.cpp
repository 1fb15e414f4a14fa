/*
 * Test-side host for a plug-in module: it opens the module with dlopen, looks up its entry points
 * by name, and supplies C callback tables whose context pointer leads back to a recording object.
 * The module's descriptions, trace events and parameter notifications arrive through those tables
 * and are stored as plain vectors and maps that tests can compare. Instance then drives one
 * effect-parameters object through its function table, created from a procedure such as one
 * recorded in an EffectRecord. The tables hold bare addresses, so a recording object has to stay
 * in place for as long as the module may call back.
 */
#include "AaxTestHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace aaxhost
{
//==================================================================================================
LoadedModule::LoadedModule (const std::string& path)
{
    // RTLD_NOW resolves the module's undefined functions during the call, so a missing one fails
    // here with a message instead of later, in the middle of a test.
    handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // Read straight after the failed call, since dlerror describes only the latest failure.
        // The entry points stay null and isOpen() answers false.
        error = ::dlerror();
        return;
    }

    // symbol() needs the handle set above. An entry point the module doesn't export comes back
    // null and stays null in api(), and loading still counts as successful, so check the pointer
    // before calling it.
    functions.startup = reinterpret_cast<TvAaxStartupFunction> (symbol ("ACFStartup"));
    functions.shutdown = reinterpret_cast<TvAaxShutdownFunction> (symbol ("ACFShutdown"));
    functions.getSdkVersion = reinterpret_cast<TvAaxGetSdkVersionFunction> (symbol ("ACFGetSDKVersion"));
    functions.registerPlugin = reinterpret_cast<TvAaxRegisterPluginFunction> (symbol ("ACFRegisterPlugin"));
    functions.registerComponent =
        reinterpret_cast<TvAaxRegisterComponentFunction> (symbol ("ACFRegisterComponent"));
    functions.getClassFactory =
        reinterpret_cast<TvAaxGetClassFactoryFunction> (symbol ("ACFGetClassFactory"));
    functions.canUnloadNow = reinterpret_cast<TvAaxCanUnloadNowFunction> (symbol ("ACFCanUnloadNow"));
}

LoadedModule::~LoadedModule()
{
    // dlclose drops one reference. The function pointers copied out of api() must not be used once
    // the module is unmapped.
    if (handle != nullptr)
        ::dlclose (handle);
}

void* LoadedModule::symbol (const char* name) const
{
    return handle != nullptr ? ::dlsym (handle, name) : nullptr;
}

bool LoadedModule::isResident (const std::string& path)
{
    // RTLD_NOLOAD gives a handle only when the module is already loaded, so asking never loads it.
    void* probe = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (probe == nullptr)
        return false;
    ::dlclose (probe);
    // A successful probe took a reference of its own. The dlclose above gives it back; without it,
    // the question itself would keep the module mapped.
    return true;
}

//==================================================================================================
TvAaxHost TraceLog::host()
{
    // The table carries this log's address as its context, so the log must neither move nor die
    // while the module can still trace.
    return TvAaxHost{sizeof (TvAaxHost), this, &TraceLog::onTrace};
}

void TraceLog::onTrace (void* context, const TvAaxTraceEvent* event)
{
    auto& log = *static_cast<TraceLog*> (context);
    // Detail is copied into a string, so the record doesn't depend on the event's memory after the
    // callback returns. A null detail becomes empty text.
    log.records.push_back ({event->kind, event->object, event->processor,
                            event->detail != nullptr ? event->detail : "", event->editorStillOpen != 0});

    if (log.timeline != nullptr)
    {
        // Indexed by event kind. Kind 2 gives "trace:processorDeleted"; 0 and anything above 4
        // give "trace:?", while the record keeps the raw number.
        static const char* const names[] = {"?", "processorCreated", "processorDeleted", "editorCreated",
                                            "editorDeleted"};
        log.timeline->push_back (std::string ("trace:") + names[event->kind <= 4 ? event->kind : 0]);
    }
}

int TraceLog::count (uint32_t kind) const
{
    int n = 0;
    for (const auto& record : records)
        n += record.kind == kind ? 1 : 0;
    return n;
}

std::vector<TraceRecord> TraceLog::since (size_t from) const
{
    // The start is clamped to the size, so with 5 records, since (3) gives the last two and since
    // (8) gives none instead of running past the end.
    return {records.begin() + static_cast<long> (std::min (from, records.size())), records.end()};
}

//==================================================================================================
std::optional<int32_t> ComponentRecord::property (uint32_t number) const
{
    // The first entry wins if a number was added twice; the properties vector still shows both. An
    // empty optional tells an absent property from one stored as 0.
    for (const auto& entry : properties)
        if (entry.first == number)
            return entry.second;
    return std::nullopt;
}

TvAaxProcedure EffectRecord::procedure (uint32_t id) const
{
    for (const auto& entry : procedures)
        if (entry.first == id)
            return entry.second;
    // Null for an id that was never added. Instance's constructor takes that null and throws.
    return nullptr;
}

// Every callback asks here first. The call is logged before the decision, so refused calls appear
// in the list too, and refusal hits each call of that name, not just the first.
bool RecordingCollection::accept (const char* call)
{
    calls.push_back (call);
    return refuse != call;
}

const EffectRecord& RecordingCollection::onlyEffect() const
{
    // Counts effects handed over through addEffect; one that was only created by newEffect doesn't
    // count.
    if (effects.size() != 1)
        throw std::logic_error ("expected exactly one effect, got " + std::to_string (effects.size()));
    return *effects.front().second;
}

// Static functions that fit the C table. The opaque descriptor handles are really addresses of
// records in the collection's two deques, which keep their elements in place when more are
// appended at the end, so handles stay valid as the description grows.
struct CollectionCallbacks
{
    static RecordingCollection& self (void* context) { return *static_cast<RecordingCollection*> (context); }
    // Valid only for handles that newEffect gave out, because the cast checks nothing.
    static EffectRecord& effect (TvAaxEffectDescriptor* e) { return *reinterpret_cast<EffectRecord*> (e); }
    static ComponentRecord& component (TvAaxComponentDescriptor* c)
    {
        return *reinterpret_cast<ComponentRecord*> (c);
    }
    static TvAaxResult answer (bool accepted) { return accepted ? TVAAX_OK : TVAAX_ERR_UNSUPPORTED; }

    static TvAaxResult setManufacturerName (void* context, const char* name)
    {
        if (!self (context).accept ("setManufacturerName"))
            return answer (false);
        // A repeated call overwrites the name, unlike package names and versions, which pile up in
        // order.
        self (context).manufacturer = name;
        return TVAAX_OK;
    }

    static TvAaxResult addPackageName (void* context, const char* name)
    {
        if (!self (context).accept ("addPackageName"))
            return answer (false);
        self (context).packageNames.push_back (name);
        return TVAAX_OK;
    }

    static TvAaxResult setPackageVersion (void* context, uint32_t version)
    {
        if (!self (context).accept ("setPackageVersion"))
            return answer (false);
        self (context).packageVersions.push_back (version);
        return TVAAX_OK;
    }

    static TvAaxEffectDescriptor* newEffect (void* context)
    {
        if (!self (context).accept ("newEffect"))
            return nullptr;
        // The record exists from here on but stays out of the public effects list until addEffect
        // names it.
        return reinterpret_cast<TvAaxEffectDescriptor*> (&self (context).effectStore.emplace_back());
    }

    static TvAaxResult effectAddName (void* context, TvAaxEffectDescriptor* e, const char* name)
    {
        if (!self (context).accept ("effectAddName"))
            return answer (false);
        effect (e).names.push_back (name);
        return TVAAX_OK;
    }

    static TvAaxResult effectAddCategory (void* context, TvAaxEffectDescriptor* e, uint32_t category)
    {
        if (!self (context).accept ("effectAddCategory"))
            return answer (false);
        effect (e).categories.push_back (category);
        return TVAAX_OK;
    }

    static TvAaxResult effectAddProcedure (void* context, TvAaxEffectDescriptor* e, uint32_t id,
                                           TvAaxProcedure p)
    {
        if (!self (context).accept ("effectAddProcedure"))
            return answer (false);
        effect (e).procedures.emplace_back (id, p);
        return TVAAX_OK;
    }

    static TvAaxResult effectAddPageTable (void* context, TvAaxEffectDescriptor* e, const char* file)
    {
        if (!self (context).accept ("effectAddPageTable"))
            return answer (false);
        effect (e).pageTables.push_back (file);
        return TVAAX_OK;
    }

    static TvAaxResult effectAddMeter (void* context, TvAaxEffectDescriptor* e, uint32_t, const char* name,
                                       uint32_t)
    {
        if (!self (context).accept ("effectAddMeter"))
            return answer (false);
        // Only the meter's name is kept; the two numbers are ignored.
        effect (e).meters.push_back (name);
        return TVAAX_OK;
    }

    static TvAaxResult effectAddComponent (void* context, TvAaxEffectDescriptor* e,
                                           TvAaxComponentDescriptor* c)
    {
        if (!self (context).accept ("effectAddComponent"))
            return answer (false);
        // Stores a pointer, not a copy, so properties added to the component after this call still
        // show up in the effect.
        effect (e).components.push_back (&component (c));
        return TVAAX_OK;
    }

    static TvAaxComponentDescriptor* newComponent (void* context, TvAaxEffectDescriptor*)
    {
        if (!self (context).accept ("newComponent"))
            return nullptr;
        // The effect argument is ignored: a component belongs to an effect only once
        // effectAddComponent links them.
        return reinterpret_cast<TvAaxComponentDescriptor*> (&self (context).componentStore.emplace_back());
    }

    static TvAaxResult componentAddProperty (void* context, TvAaxComponentDescriptor* c, uint32_t number,
                                             int32_t value)
    {
        if (!self (context).accept ("componentAddProperty"))
            return answer (false);
        component (c).properties.emplace_back (number, value);
        return TVAAX_OK;
    }

    static TvAaxResult componentAddSideChainIn (void* context, TvAaxComponentDescriptor* c)
    {
        if (!self (context).accept ("componentAddSideChainIn"))
            return answer (false);
        ++component (c).sideChainInputs;
        return TVAAX_OK;
    }

    static TvAaxResult componentAddAuxOutputStem (void* context, TvAaxComponentDescriptor* c, uint32_t stem,
                                                  const char* name)
    {
        if (!self (context).accept ("componentAddAuxOutputStem"))
            return answer (false);
        component (c).auxOutputStems.emplace_back (stem, name);
        return TVAAX_OK;
    }

    static TvAaxResult componentAddMidiNode (void* context, TvAaxComponentDescriptor* c, uint32_t kind,
                                             const char* name, uint32_t)
    {
        if (!self (context).accept ("componentAddMidiNode"))
            return answer (false);
        component (c).midiNodes.emplace_back (kind, name);
        return TVAAX_OK;
    }

    static TvAaxResult componentAddMeterTap (void* context, TvAaxComponentDescriptor* c, uint32_t meterId)
    {
        if (!self (context).accept ("componentAddMeterTap"))
            return answer (false);
        component (c).meterTaps.push_back (meterId);
        return TVAAX_OK;
    }

    static TvAaxResult addEffect (void* context, const char* identifier, TvAaxEffectDescriptor* e)
    {
        if (!self (context).accept ("addEffect"))
            return answer (false);
        // The pointer leads into effectStore, which keeps ownership, so it is good only while this
        // collection lives.
        self (context).effects.emplace_back (identifier, &effect (e));
        return TVAAX_OK;
    }
};

TvAaxCollection RecordingCollection::collection()
{
    using C = CollectionCallbacks;
    // Filled by position, so the order must follow the members of TvAaxCollection. Some neighbours
    // share a signature, such as setManufacturerName and addPackageName, and swapping those would
    // still compile.
    return TvAaxCollection{sizeof (TvAaxCollection),
                           this,
                           &C::setManufacturerName,
                           &C::addPackageName,
                           &C::setPackageVersion,
                           &C::newEffect,
                           &C::effectAddName,
                           &C::effectAddCategory,
                           &C::effectAddProcedure,
                           &C::effectAddPageTable,
                           &C::effectAddMeter,
                           &C::effectAddComponent,
                           &C::newComponent,
                           &C::componentAddProperty,
                           &C::componentAddSideChainIn,
                           &C::componentAddAuxOutputStem,
                           &C::componentAddMidiNode,
                           &C::componentAddMeterTap,
                           &C::addEffect};
}

//==================================================================================================
TvAaxController RecordingController::controller()
{
    // Zeroed first, so a member not assigned below is null or 0. The lambdas capture nothing,
    // which lets them convert to plain function pointers; they find the recorder through context.
    TvAaxController c{};
    c.structSize = sizeof (TvAaxController);
    c.context = this;
    c.parameterChanged = [] (void* context, const char* id, double value)
    { static_cast<RecordingController*> (context)->changes.emplace_back (id, value); };
    c.beginGesture = [] (void* context, const char* id)
    { static_cast<RecordingController*> (context)->gestures.push_back (std::string ("+") + id); };
    c.endGesture = [] (void* context, const char* id)
    { static_cast<RecordingController*> (context)->gestures.push_back (std::string ("-") + id); };
    c.getTransportState = [] (void* context)
    { return static_cast<RecordingController*> (context)->transport; };
    return c;
}

std::map<std::string, double> RecordingController::latestValues() const
{
    std::map<std::string, double> values;
    // Changes are in order of arrival, so later ones overwrite earlier: 0.2 then 0.7 for one id
    // leaves 0.7.
    for (const auto& change : changes)
        values[change.first] = change.second;
    return values;
}

//==================================================================================================
Instance::Instance (TvAaxProcedure create)
    : object (create != nullptr ? static_cast<TvAaxEffectParameters*> (create()) : nullptr)
{
    // Covers both a null procedure and one that returned null, so a constructed Instance starts
    // with an object.
    if (object == nullptr)
        throw std::runtime_error ("the effect-parameters procedure gave no object");
}

Instance::~Instance()
{
    destroy();
}

void Instance::destroy()
{
    if (object != nullptr)
        object->functions->destroy (object);
    // Cleared so that the destructor, or a second call, does nothing after an early destroy. From
    // then on f() has no object to read, so the other calls are off limits.
    object = nullptr;
}

double Instance::value (const char* id) const
{
    // If the call fails without writing, the caller gets -1.0, outside the normalised range, along
    // with the failed expectation.
    double v = -1.0;
    EXPECT_EQ (f().getParameterNormalizedValue (object, id, &v), TVAAX_OK) << id;
    return v;
}

TvAaxResult Instance::set (const char* id, double normalised)
{
    // The result goes back unchecked, so a test can also expect an error.
    return f().setParameterNormalizedValue (object, id, normalised);
}

std::string Instance::text (const char* id, double normalised, int32_t maximumLength) const
{
    char buffer[128] = {};
    EXPECT_EQ (f().getParameterValueString (object, id, normalised, maximumLength, buffer, sizeof (buffer)),
               TVAAX_OK);
    return buffer;
}

std::vector<std::string> Instance::parameterIds() const
{
    int32_t count = 0;
    EXPECT_EQ (f().getNumberOfParameters (object, &count), TVAAX_OK);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < count; ++i)
    {
        TvAaxParameterInfo info{};
        // Set afresh for each parameter, before the call, so the module sees which size of struct
        // it is filling.
        info.structSize = sizeof (info);
        EXPECT_EQ (f().getParameterInfo (object, i, &info), TVAAX_OK);
        ids.push_back (info.identifier);
    }
    return ids;
}

std::vector<uint8_t> Instance::chunk (uint32_t chunkId) const
{
    // Size first, then a buffer of exactly that size; the bytes written must match the size
    // announced.
    uint32_t size = 0;
    EXPECT_EQ (f().getChunkSize (object, chunkId, &size), TVAAX_OK);
    std::vector<uint8_t> data (size);
    uint32_t written = 0;
    EXPECT_EQ (f().getChunk (object, chunkId, data.data(), size, &written), TVAAX_OK);
    EXPECT_EQ (written, size);
    return data;
}

TvAaxResult Instance::setChunk (uint32_t chunkId, const std::vector<uint8_t>& data)
{
    return f().setChunk (object, chunkId, data.data(), static_cast<uint32_t> (data.size()));
}

void Instance::process (std::vector<std::vector<float>>& channels, int hostBlock)
{
    // The first channel sets the length, so the others must be at least as long. hostBlock must be
    // above zero, or the offset would never advance.
    const int length = channels.empty() ? 0 : static_cast<int> (channels.front().size());
    std::vector<float*> pointers (channels.size());
    for (int offset = 0; offset < length; offset += hostBlock)
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            pointers[ch] = channels[ch].data() + offset;
        // The last block may be short: 1000 samples in blocks of 256 end with 232. The same
        // pointers serve as input and output. A failed assertion returns from this function,
        // leaving the remaining blocks unprocessed.
        ASSERT_EQ (
            f().render (object, pointers.data(), pointers.data(), std::min (hostBlock, length - offset)),
            TVAAX_OK);
    }
}

std::string fourCC (uint32_t code)
{
    std::string text;
    // Highest byte first: 0x41424344 gives "ABCD". The result has four characters even when some
    // bytes are zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char> ((code >> shift) & 0xFF);
    return text;
}
} // namespace aaxhost
