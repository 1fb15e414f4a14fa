// The module's only exports. Everything else of the module, its framework copy included, is hidden
// (see TorvaleAax.map), so a host can load it next to other framework-based plug-ins.
#define TVAAX_BUILDING_MODULE 1

#include "AaxDescription.h"
#include "AaxModule.h"
#include "AaxTextOut.h"
#include "TorvaleAaxHost.h"

#include <cstring>
#include <iterator>
#include <string>

using torvale::aax::Module;

namespace
{
// Ties a creation procedure to the suffix that its class name gets.
struct ClassEntry
{
    uint32_t procedureId;
    const char* role;
};

// The position is the index the host enumerates in ACFRegisterComponent, and ACFGetClassFactory
// searches the same table, so every class listed can also be created.
constexpr ClassEntry classes[] = {
    {TVAAX_PROC_CREATE_EFFECT_PARAMETERS, " Effect Parameters"},
    {TVAAX_PROC_CREATE_GUI, " GUI"},
};
} // namespace

// C linkage keeps the exported names unmangled, so a host can look them up by name.
extern "C"
{
    TvAaxResult ACFStartup (const TvAaxHost* host)
    {
        return Module::get().startup (host);
    }

    TvAaxResult ACFShutdown (const TvAaxHost*)
    {
        return Module::get().shutdown();
    }

    // Needs no started module, unlike the registration calls, so a host can ask for the version
    // before ACFStartup.
    TvAaxResult ACFGetSDKVersion (uint64_t* version)
    {
        if (version == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;
        *version = TVAAX_SDK_VERSION;
        return TVAAX_OK;
    }

    TvAaxResult ACFRegisterPlugin (const TvAaxHost*, const TvAaxCollection* collection)
    {
        // The started check comes before the argument checks, so a null collection before startup
        // still gives TVAAX_ERR_NOT_STARTED.
        if (!Module::get().isStarted())
            return TVAAX_ERR_NOT_STARTED;
        if (collection == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;

        const Module::CallScope call;
        return torvale::aax::describePlugin (*collection);
    }

    TvAaxResult ACFRegisterComponent (const TvAaxHost*, uint32_t index, TvAaxClassInfo* info)
    {
        if (!Module::get().isStarted())
            return TVAAX_ERR_NOT_STARTED;
        if (info == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;
        if (!torvale::aax::hasUsableSize (info))
            return TVAAX_ERR_BAD_STRUCT;
        // A host counts up from 0 until it gets TVAAX_ERR_NO_MORE_ITEMS; here 0 and 1 succeed and
        // 2 ends the enumeration.
        if (index >= std::size (classes))
            return TVAAX_ERR_NO_MORE_ITEMS;

        const auto& entry = classes[index];
        info->classId = torvale::aax::classIdForProcedure (entry.procedureId);
        info->procedureId = entry.procedureId;
        // The name is the plug-in's name plus the role, whose leading space separates the two. The
        // IDs are already written if the text does not fit.
        return torvale::aax::copyText (std::string (JucePlugin_Name) + entry.role, info->name,
                                       sizeof (info->name));
    }

    TvAaxResult ACFGetClassFactory (const TvAaxHost*, const TvAaxClassId* classId, TvAaxClassFactory* factory)
    {
        if (!Module::get().isStarted())
            return TVAAX_ERR_NOT_STARTED;
        if (classId == nullptr || factory == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;
        if (!torvale::aax::hasUsableSize (factory))
            return TVAAX_ERR_BAD_STRUCT;

        for (const auto& entry : classes)
        {
            // IDs are derived by the same function that ACFRegisterComponent uses, so an ID
            // reported there matches byte for byte here. The factory is left untouched when
            // nothing matches.
            const auto id = torvale::aax::classIdForProcedure (entry.procedureId);
            if (std::memcmp (id.bytes, classId->bytes, sizeof (id.bytes)) == 0)
            {
                factory->procedureId = entry.procedureId;
                factory->createInstance = torvale::aax::procedureFor (entry.procedureId);
                return TVAAX_OK;
            }
        }
        return TVAAX_ERR_UNKNOWN_ID;
    }

    TvAaxResult ACFCanUnloadNow (const TvAaxHost*)
    {
        // Only asks and changes nothing; the host has to try again later after TVAAX_ERR_BUSY.
        return Module::get().canUnload() ? TVAAX_OK : TVAAX_ERR_BUSY;
    }
}
