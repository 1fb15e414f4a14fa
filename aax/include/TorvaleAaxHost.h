/*
    The interface between an AAX host and TORVALE.aaxplugin on the project's own platform layer.

    Plain C so that any host, and the test host, can use it without the module's framework.
    The module exports exactly the seven ACF functions declared at the end; everything else is
    reached through the structures below:

      - TvAaxHost: the host's context, handed to every ACF call; optional trace hook.
      - TvAaxCollection: the host's description interface, filled in by ACFRegisterPlugin.
      - TvAaxEffectParameters / TvAaxGui: the objects the two registered procedures create.
      - TvAaxController: the host side of one instance, told of parameter changes.

    Strings are UTF-8 and zero-terminated. Text the module hands back is written into buffers
    the host owns; the module keeps no pointer a host gave it beyond the call, except the
    controller of an instance (until the instance is destroyed).
*/
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define TVAAX_EXTERN_C extern "C"
#else
#define TVAAX_EXTERN_C
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Results                                                                                          */

typedef int32_t TvAaxResult;

#define TVAAX_OK 0
#define TVAAX_ERR_NULL_ARGUMENT (-1) /* a required pointer or function was null */
#define TVAAX_ERR_BAD_STRUCT (-2)    /* a structure's structSize is smaller than this header's */
#define TVAAX_ERR_NOT_STARTED (-3)   /* ACFStartup has not been called */
#define TVAAX_ERR_BUSY (-4)          /* objects of the module are still alive */
#define TVAAX_ERR_NO_MORE_ITEMS (-5) /* index past the end of a list */
#define TVAAX_ERR_UNKNOWN_ID (-6)    /* class, parameter, chunk or object not known to the module */
#define TVAAX_ERR_BUFFER_TOO_SMALL (-7)
#define TVAAX_ERR_INVALID_DATA (-8)  /* malformed chunk, value out of range or not a number */
#define TVAAX_ERR_UNSUPPORTED (-9)   /* stem formats not offered, or no editor */
#define TVAAX_ERR_WRONG_STATE (-10)  /* call out of order, e.g. render before prepare */
#define TVAAX_ERR_HOST_REFUSED (-11) /* a description call of the host did not answer TVAAX_OK */

/* ---------------------------------------------------------------------------------------------- */
/* Versions, four-character codes                                                                   */

#define TVAAX_FOURCC(a, b, c, d)                                                                             \
    ((uint32_t) (((uint32_t) (uint8_t) (a) << 24) | ((uint32_t) (uint8_t) (b) << 16) |                       \
                 ((uint32_t) (uint8_t) (c) << 8) | (uint32_t) (uint8_t) (d)))

/* ACFGetSDKVersion: major in bits 48-63, minor in bits 32-47, revision in bits 0-31. */
#define TVAAX_MAKE_SDK_VERSION(major, minor, revision)                                                       \
    (((uint64_t) (major) << 48) | ((uint64_t) (minor) << 32) | (uint64_t) (uint32_t) (revision))
#define TVAAX_SDK_VERSION_MAJOR(v) ((uint32_t) (((v) >> 48) & 0xFFFFu))
#define TVAAX_SDK_VERSION_MINOR(v) ((uint32_t) (((v) >> 32) & 0xFFFFu))
#define TVAAX_SDK_VERSION TVAAX_MAKE_SDK_VERSION (2, 9, 0)

/* ---------------------------------------------------------------------------------------------- */
/* Stem formats: (position in the list << 16) | channel count                                       */

#define TVAAX_STEM_MONO 0x00000001u
#define TVAAX_STEM_STEREO 0x00010002u
#define TVAAX_STEM_LCR 0x00020003u
#define TVAAX_STEM_LCRS 0x00030004u
#define TVAAX_STEM_QUAD 0x00040004u
#define TVAAX_STEM_5_0 0x00050005u
#define TVAAX_STEM_5_1 0x00060006u
#define TVAAX_STEM_6_0 0x00070006u
#define TVAAX_STEM_6_1 0x00080007u
#define TVAAX_STEM_7_0 0x00090007u
#define TVAAX_STEM_7_1 0x000A0008u
#define TVAAX_STEM_CHANNELS(stem) ((int32_t) ((stem) &0xFFFFu))

/* ---------------------------------------------------------------------------------------------- */
/* Description                                                                                      */

/* Effect categories (bit values; an effect may name several). */
#define TVAAX_CATEGORY_NONE 0x0000u
#define TVAAX_CATEGORY_EQ 0x0001u
#define TVAAX_CATEGORY_DYNAMICS 0x0002u
#define TVAAX_CATEGORY_PITCH_SHIFT 0x0004u
#define TVAAX_CATEGORY_REVERB 0x0008u
#define TVAAX_CATEGORY_DELAY 0x0010u
#define TVAAX_CATEGORY_MODULATION 0x0020u
#define TVAAX_CATEGORY_HARMONIC 0x0040u
#define TVAAX_CATEGORY_NOISE_REDUCTION 0x0080u
#define TVAAX_CATEGORY_DITHER 0x0100u
#define TVAAX_CATEGORY_SOUND_FIELD 0x0200u
#define TVAAX_CATEGORY_HW_GENERATORS 0x0400u
#define TVAAX_CATEGORY_SW_GENERATORS 0x0800u
#define TVAAX_CATEGORY_WRAPPED_PLUGIN 0x1000u
#define TVAAX_CATEGORY_EFFECT 0x2000u

/* Procedures registered with an effect. */
#define TVAAX_PROC_CREATE_GUI 1u               /* returns a TvAaxGui* */
#define TVAAX_PROC_CREATE_EFFECT_PARAMETERS 2u /* returns a TvAaxEffectParameters* */

/* Component property numbers. Values are 32-bit; codes are four-character codes. */
#define TVAAX_PROPERTY_MANUFACTURER_ID 11u
#define TVAAX_PROPERTY_PRODUCT_ID 12u
#define TVAAX_PROPERTY_PLUGIN_ID_NATIVE 13u
#define TVAAX_PROPERTY_PLUGIN_ID_AUDIOSUITE 14u
#define TVAAX_PROPERTY_INPUT_STEM_FORMAT 51u
#define TVAAX_PROPERTY_OUTPUT_STEM_FORMAT 52u
#define TVAAX_PROPERTY_CAN_BYPASS 60u
#define TVAAX_PROPERTY_SIDECHAIN_STEM_FORMAT 116u
#define TVAAX_PROPERTY_USES_GENERIC_GUI 151u
#define TVAAX_PROPERTY_SUPPORTS_MULTI_MONO 304u
#define TVAAX_PROPERTY_OBSERVES_TRANSPORT 309u

/* MIDI node kinds. */
#define TVAAX_MIDI_NODE_LOCAL_INPUT 1u
#define TVAAX_MIDI_NODE_LOCAL_OUTPUT 2u

/* Meter kinds. */
#define TVAAX_METER_INPUT 1u
#define TVAAX_METER_OUTPUT 2u
#define TVAAX_METER_GAIN_REDUCTION_COMPRESSOR 3u
#define TVAAX_METER_GAIN_REDUCTION_GATE 4u
#define TVAAX_METER_ANALYSIS 5u
#define TVAAX_METER_OTHER 6u

typedef void* (*TvAaxProcedure) (void);

/* Host-owned handles, opaque to the module and valid only during ACFRegisterPlugin. */
typedef struct TvAaxEffectDescriptor TvAaxEffectDescriptor;
typedef struct TvAaxComponentDescriptor TvAaxComponentDescriptor;

/* The host's description interface. Every function is required; each answers TVAAX_OK to accept
   the item. The module builds each effect fully, components included, before addEffect. */
typedef struct TvAaxCollection
{
    uint32_t structSize; /* sizeof (TvAaxCollection) */
    void* context;       /* handed back as the first argument of every function */

    TvAaxResult (*setManufacturerName) (void* context, const char* name);
    TvAaxResult (*addPackageName) (void* context, const char* name);
    TvAaxResult (*setPackageVersion) (void* context, uint32_t version);

    TvAaxEffectDescriptor* (*newEffect) (void* context);
    TvAaxResult (*effectAddName) (void* context, TvAaxEffectDescriptor* effect, const char* name);
    TvAaxResult (*effectAddCategory) (void* context, TvAaxEffectDescriptor* effect, uint32_t category);
    TvAaxResult (*effectAddProcedure) (void* context, TvAaxEffectDescriptor* effect, uint32_t procedureId,
                                       TvAaxProcedure procedure);
    TvAaxResult (*effectAddPageTable) (void* context, TvAaxEffectDescriptor* effect, const char* fileName);
    TvAaxResult (*effectAddMeter) (void* context, TvAaxEffectDescriptor* effect, uint32_t meterId,
                                   const char* name, uint32_t meterKind);
    TvAaxResult (*effectAddComponent) (void* context, TvAaxEffectDescriptor* effect,
                                       TvAaxComponentDescriptor* component);

    TvAaxComponentDescriptor* (*newComponent) (void* context, TvAaxEffectDescriptor* effect);
    TvAaxResult (*componentAddProperty) (void* context, TvAaxComponentDescriptor* component,
                                         uint32_t property, int32_t value);
    TvAaxResult (*componentAddSideChainIn) (void* context, TvAaxComponentDescriptor* component);
    TvAaxResult (*componentAddAuxOutputStem) (void* context, TvAaxComponentDescriptor* component,
                                              uint32_t stemFormat, const char* name);
    TvAaxResult (*componentAddMidiNode) (void* context, TvAaxComponentDescriptor* component,
                                         uint32_t nodeKind, const char* name, uint32_t channelMask);
    TvAaxResult (*componentAddMeterTap) (void* context, TvAaxComponentDescriptor* component,
                                         uint32_t meterId);

    /* Adds the finished effect to the collection under its identifier. */
    TvAaxResult (*addEffect) (void* context, const char* effectIdentifier, TvAaxEffectDescriptor* effect);
} TvAaxCollection;

/* ---------------------------------------------------------------------------------------------- */
/* Host context and tracing                                                                         */

#define TVAAX_TRACE_PROCESSOR_CREATED 1u
#define TVAAX_TRACE_PROCESSOR_DELETED 2u
#define TVAAX_TRACE_EDITOR_CREATED 3u
#define TVAAX_TRACE_EDITOR_DELETED 4u

typedef struct TvAaxTraceEvent
{
    uint32_t kind;
    uint64_t object;         /* serial number of the processor or editor, from 1, unique while loaded */
    uint64_t processor;      /* the processor the object belongs to (for processors: itself) */
    const char* detail;      /* PROCESSOR_CREATED: the hosting format recorded in the processor */
    int32_t editorStillOpen; /* PROCESSOR_DELETED: 1 if the processor still had an editor */
} TvAaxTraceEvent;

typedef struct TvAaxHost
{
    uint32_t structSize; /* sizeof (TvAaxHost) */
    void* context;
    /* Optional. Called synchronously, on the thread that caused the event, for every processor and
       editor the module creates or deletes. The host given to the first ACFStartup is kept until
       the matching last ACFShutdown. */
    void (*trace) (void* context, const TvAaxTraceEvent* event);
} TvAaxHost;

/* ---------------------------------------------------------------------------------------------- */
/* Classes (ACFRegisterComponent, ACFGetClassFactory)                                               */

typedef struct TvAaxClassId
{
    uint8_t bytes[16]; /* manufacturer code, product code, class code, then four zero bytes */
} TvAaxClassId;

typedef struct TvAaxClassInfo
{
    uint32_t structSize; /* set by the host to sizeof (TvAaxClassInfo) */
    TvAaxClassId classId;
    uint32_t procedureId; /* which registered procedure the class's factory is */
    char name[64];
} TvAaxClassInfo;

typedef struct TvAaxClassFactory
{
    uint32_t structSize; /* set by the host to sizeof (TvAaxClassFactory) */
    uint32_t procedureId;
    TvAaxProcedure createInstance;
} TvAaxClassFactory;

/* ---------------------------------------------------------------------------------------------- */
/* Instances                                                                                        */

#define TVAAX_MAX_IDENTIFIER 32 /* bytes, terminator included */

#define TVAAX_MASTER_BYPASS_ID "MasterBypassID"

#define TVAAX_CHUNK_CONTROLS TVAAX_FOURCC ('e', 'l', 'c', 'k')
#define TVAAX_CHUNK_PLUGIN_STATE TVAAX_FOURCC ('j', 'u', 'c', 'e')

/*  The 'elck' chunk, all integers little-endian:
        0   4   the bytes "elck"
        4   4   layout version, 1
        8   4   count of entries N
        12  ... N entries: 1 byte identifier length L (1 to 31), L bytes identifier,
                8 bytes IEEE 754 double, the normalised value (0 to 1)
    Entries list every parameter the host sees, master bypass included, in host order.
    Restoring applies known identifiers and skips unknown ones; a malformed chunk changes nothing. */
#define TVAAX_CONTROLS_CHUNK_VERSION 1u

#define TVAAX_TRANSPORT_PLAYING 1u
#define TVAAX_TRANSPORT_RECORDING 2u

typedef struct TvAaxController
{
    uint32_t structSize; /* sizeof (TvAaxController) */
    void* context;
    /* A parameter's normalised value changed on the plug-in side (its window, a restored chunk). */
    void (*parameterChanged) (void* context, const char* parameterId, double normalisedValue);
    void (*beginGesture) (void* context, const char* parameterId);
    void (*endGesture) (void* context, const char* parameterId);
    /* Audio thread, once a block: TVAAX_TRANSPORT_* bits of the host's transport. May be null. */
    uint32_t (*getTransportState) (void* context);
} TvAaxController;

typedef struct TvAaxParameterInfo
{
    uint32_t structSize; /* set by the host to sizeof (TvAaxParameterInfo) */
    char identifier[TVAAX_MAX_IDENTIFIER];
    char name[64];
    double defaultValue; /* normalised */
    int32_t numberOfSteps;
    int32_t automatable;
} TvAaxParameterInfo;

typedef struct TvAaxEffectParameters TvAaxEffectParameters;

typedef struct TvAaxEffectParametersFunctions
{
    /* Deletes the instance, its window first if one is open. */
    void (*destroy) (TvAaxEffectParameters* self);
    /* Connects the host side; may be null for a host that wants no notifications. Copied. */
    TvAaxResult (*initialize) (TvAaxEffectParameters* self, const TvAaxController* controller);

    TvAaxResult (*getNumberOfParameters) (TvAaxEffectParameters* self, int32_t* count);
    TvAaxResult (*getParameterInfo) (TvAaxEffectParameters* self, int32_t index, TvAaxParameterInfo* info);
    TvAaxResult (*getParameterNormalizedValue) (TvAaxEffectParameters* self, const char* parameterId,
                                                double* value);
    /* From the host (automation, its controls): applied without echo to the controller. */
    TvAaxResult (*setParameterNormalizedValue) (TvAaxEffectParameters* self, const char* parameterId,
                                                double value);
    TvAaxResult (*getParameterValueString) (TvAaxEffectParameters* self, const char* parameterId,
                                            double normalisedValue, int32_t maximumLength, char* buffer,
                                            int32_t capacity);

    TvAaxResult (*getNumberOfChunks) (TvAaxEffectParameters* self, int32_t* count);
    TvAaxResult (*getChunkIdFromIndex) (TvAaxEffectParameters* self, int32_t index, uint32_t* chunkId);
    TvAaxResult (*getChunkName) (TvAaxEffectParameters* self, uint32_t chunkId, char* buffer,
                                 int32_t capacity);
    TvAaxResult (*getChunkSize) (TvAaxEffectParameters* self, uint32_t chunkId, uint32_t* size);
    /* Writes the chunk as it is now; TVAAX_ERR_BUFFER_TOO_SMALL (with *written the size needed)
       if it does not fit. */
    TvAaxResult (*getChunk) (TvAaxEffectParameters* self, uint32_t chunkId, void* buffer, uint32_t capacity,
                             uint32_t* written);
    TvAaxResult (*setChunk) (TvAaxEffectParameters* self, uint32_t chunkId, const void* data, uint32_t size);

    /* Chooses one of the offered components and prepares audio. Call again to change. */
    TvAaxResult (*prepare) (TvAaxEffectParameters* self, double sampleRate, int32_t maximumBlockSize,
                            uint32_t inputStemFormat, uint32_t outputStemFormat);
    /* Audio thread. One pointer per channel of the prepared stems; inputs and outputs may be the
       same buffers. Blocks longer than the prepared maximum are processed in pieces. */
    TvAaxResult (*render) (TvAaxEffectParameters* self, const float* const* inputs, float* const* outputs,
                           int32_t numSamples);
    TvAaxResult (*stopProcessing) (TvAaxEffectParameters* self);
} TvAaxEffectParametersFunctions;

struct TvAaxEffectParameters
{
    const TvAaxEffectParametersFunctions* functions;
};

typedef struct TvAaxGui TvAaxGui;

typedef struct TvAaxGuiFunctions
{
    /* Deletes the GUI object and its view. */
    void (*destroy) (TvAaxGui* self);
    /* Binds the GUI to an instance of this module; one GUI per instance. */
    TvAaxResult (*initialize) (TvAaxGui* self, TvAaxEffectParameters* effect);
    /* Creates the editor and shows it: inside nativeParent (an X11 window id cast to a pointer), or in
       a top-level window of its own when nativeParent is null. */
    TvAaxResult (*createView) (TvAaxGui* self, void* nativeParent);
    TvAaxResult (*getViewSize) (TvAaxGui* self, int32_t* width, int32_t* height);
    /* The X11 window of the view, as a pointer; null if there is no view on screen. */
    TvAaxResult (*getNativeView) (TvAaxGui* self, void** nativeView);
    TvAaxResult (*deleteView) (TvAaxGui* self);
    /* Host GUI thread, periodically: services the module's pending window-system and timer events. */
    TvAaxResult (*timerWakeup) (TvAaxGui* self);
} TvAaxGuiFunctions;

struct TvAaxGui
{
    const TvAaxGuiFunctions* functions;
};

/* ---------------------------------------------------------------------------------------------- */
/* The module's exports                                                                             */

#if defined(TVAAX_BUILDING_MODULE)
#define TVAAX_EXPORT __attribute__ ((visibility ("default")))
#else
#define TVAAX_EXPORT
#endif

/* Takes one use of the module; each must be matched by ACFShutdown. */
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFStartup (const TvAaxHost* host);
/* Ends one use. The last use answers TVAAX_ERR_BUSY, and stays, while instances or GUIs are alive. */
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFShutdown (const TvAaxHost* host);
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFGetSDKVersion (uint64_t* version);
/* Describes the plug-in through the host's collection. */
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFRegisterPlugin (const TvAaxHost* host,
                                                           const TvAaxCollection* collection);
/* Describes the index-th class the module can create; TVAAX_ERR_NO_MORE_ITEMS past the last. */
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFRegisterComponent (const TvAaxHost* host, uint32_t index,
                                                              TvAaxClassInfo* info);
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFGetClassFactory (const TvAaxHost* host,
                                                            const TvAaxClassId* classId,
                                                            TvAaxClassFactory* factory);
/* TVAAX_OK when no object of the module is alive and no call is under way, else TVAAX_ERR_BUSY. */
TVAAX_EXTERN_C TVAAX_EXPORT TvAaxResult ACFCanUnloadNow (const TvAaxHost* host);

typedef TvAaxResult (*TvAaxStartupFunction) (const TvAaxHost*);
typedef TvAaxResult (*TvAaxShutdownFunction) (const TvAaxHost*);
typedef TvAaxResult (*TvAaxGetSdkVersionFunction) (uint64_t*);
typedef TvAaxResult (*TvAaxRegisterPluginFunction) (const TvAaxHost*, const TvAaxCollection*);
typedef TvAaxResult (*TvAaxRegisterComponentFunction) (const TvAaxHost*, uint32_t, TvAaxClassInfo*);
typedef TvAaxResult (*TvAaxGetClassFactoryFunction) (const TvAaxHost*, const TvAaxClassId*,
                                                     TvAaxClassFactory*);
typedef TvAaxResult (*TvAaxCanUnloadNowFunction) (const TvAaxHost*);
