/*
 * Describes the plug-in to a host by creating a temporary processor, questioning it and passing
 * the answers to the host's collection functions. The collection is checked first, then one effect
 * is built with its names, category, procedures and meters, followed by a component for each pair
 * of stem formats the processor accepts, and the effect is added last. A refusal anywhere ends the
 * walk and becomes a single error result. The class identifiers and creation procedures used for
 * class factories come from here too, so both routes lead to the same two create functions.
 */
#include "AaxDescription.h"

#include "AaxEffectParameters.h"
#include "AaxGui.h"
#include "AaxHostedProcessor.h"
#include "AaxModule.h"
#include "AaxStemFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

// Two steps are needed because # does not expand its argument: the outer macro expands x first, so
// the text is the identity macro's value and not its name.
#define TORVALE_AAX_STRINGIFY_TOKENS(x) #x
#define TORVALE_AAX_STRINGIFY(x) TORVALE_AAX_STRINGIFY_TOKENS (x)

#ifndef JucePlugin_AAXDisableAudioSuite
// describeComponent uses this macro as a plain C++ expression, so it must have a value even when
// the project sets none.
#define JucePlugin_AAXDisableAudioSuite 0
#endif

namespace torvale::aax
{
namespace
{
bool isMeter (const juce::AudioProcessorParameter& parameter)
{
    // JUCE keeps the group of a category in its upper 16 bits, with 2 for meters: inputMeter is
    // 0x20000, and shifted right by 16 that gives 2.
    return (static_cast<int> (parameter.getCategory()) >> 16) == 2;
}

uint32_t meterKindFor (juce::AudioProcessorParameter::Category category)
{
    using Category = juce::AudioProcessorParameter::Category;
    if (category == Category::inputMeter)
        return TVAAX_METER_INPUT;
    if (category == Category::outputMeter)
        return TVAAX_METER_OUTPUT;
    if (category == Category::compressorLimiterGainReductionMeter)
        return TVAAX_METER_GAIN_REDUCTION_COMPRESSOR;
    if (category == Category::expanderGateGainReductionMeter)
        return TVAAX_METER_GAIN_REDUCTION_GATE;
    if (category == Category::analysisMeter)
        return TVAAX_METER_ANALYSIS;
    return TVAAX_METER_OTHER;
}

struct Meter
{
    // Index in the processor's full parameter list, not among the meters alone. With meters at
    // positions 3 and 7 the ids are 3 and 7.
    uint32_t id;
    juce::String name;
    uint32_t kind;
};

juce::Array<Meter> metersOf (juce::AudioProcessor& processor)
{
    juce::Array<Meter> meters;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (isMeter (*parameters[i]))
            meters.add ({static_cast<uint32_t> (i), parameters[i]->getName (31),
                         meterKindFor (parameters[i]->getCategory())});
    return meters;
}

juce::StringArray effectNamesOf (juce::AudioProcessor& processor)
{
    // The processor's own name goes first, followed by the alternates. Duplicates are compared
    // with case, so names differing only in case both stay.
    juce::StringArray names;
    names.add (processor.getName());
    names.addArray (processor.getAlternateDisplayNames());
    names.removeEmptyStrings();
    names.removeDuplicates (false);
    return names;
}

bool acceptsLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                    const juce::AudioChannelSet& output)
{
    // The question is asked with a layout built on the side; the processor's own buses are not
    // changed. JUCE turns down a layout whose bus counts differ from the processor's, which is why
    // the extra buses have to be filled in as well.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);

    // Buses beyond the main ones keep their current sets.
    for (int i = 1; i < processor.getBusCount (true); ++i)
        layout.inputBuses.add (processor.getBus (true, i)->getCurrentLayout());
    for (int i = 1; i < processor.getBusCount (false); ++i)
        layout.outputBuses.add (processor.getBus (false, i)->getCurrentLayout());

    return processor.checkBusesLayoutSupported (layout);
}

// Walks the description calls in order and stops at the first one the host refuses.
class Describer
{
public:
    // Keeps references only, so the collection and the processor must outlive it. The meters are
    // gathered once, which gives the effect's meters and every component's taps the same ids.
    Describer (const TvAaxCollection& collectionToFill, juce::AudioProcessor& processorToAsk)
        : c (collectionToFill)
        , processor (processorToAsk)
        , meters (metersOf (processorToAsk))
    {
    }

    bool describe()
    {
        // The && chain fixes the order of the calls: a later one is not made once an earlier one
        // has been refused.
        return accept (c.setManufacturerName (c.context, JucePlugin_Manufacturer)) &&
               accept (c.addPackageName (c.context, JucePlugin_Desc)) &&
               accept (c.addPackageName (c.context, JucePlugin_Name)) &&
               accept (c.setPackageVersion (c.context, static_cast<uint32_t> (JucePlugin_VersionCode))) &&
               describeEffect();
    }

private:
    static bool accept (TvAaxResult result) { return result == TVAAX_OK; }

    bool describeEffect()
    {
        // The host owns this handle. On an early return it is simply left, without having been
        // added to the collection.
        auto* effect = c.newEffect (c.context);
        if (effect == nullptr)
            return false;

        for (const auto& name : effectNamesOf (processor))
            if (!accept (c.effectAddName (c.context, effect, name.toRawUTF8())))
                return false;

        const auto category = categoryFromIdentity (TORVALE_AAX_STRINGIFY (JucePlugin_AAXCategory));
        if (!accept (c.effectAddCategory (c.context, effect, category)) ||
            !accept (c.effectAddProcedure (c.context, effect, TVAAX_PROC_CREATE_GUI,
                                           procedureFor (TVAAX_PROC_CREATE_GUI))) ||
            !accept (c.effectAddProcedure (c.context, effect, TVAAX_PROC_CREATE_EFFECT_PARAMETERS,
                                           procedureFor (TVAAX_PROC_CREATE_EFFECT_PARAMETERS))))
            return false;

#ifdef JucePlugin_AAXPageTableFile
        if (!accept (c.effectAddPageTable (c.context, effect, JucePlugin_AAXPageTableFile)))
            return false;
#endif

        for (const auto& meter : meters)
            if (!accept (c.effectAddMeter (c.context, effect, meter.id, meter.name.toRawUTF8(), meter.kind)))
                return false;

        // Tries each input format with each output format, so one-sided changes such as mono to
        // stereo get a component of their own. The dereferences rely on channelSetForStem having a
        // set for every format in knownStemFormats.
        for (auto inputStem : knownStemFormats())
            for (auto outputStem : knownStemFormats())
                if (acceptsLayout (processor, *channelSetForStem (inputStem),
                                   *channelSetForStem (outputStem)))
                    if (!describeComponent (effect, inputStem, outputStem))
                        return false;

        // Has to come last, because the interface promises the host an effect that is complete,
        // components included.
        return accept (c.addEffect (c.context, TORVALE_AAX_STRINGIFY (JucePlugin_AAXIdentifier), effect));
    }

    // Builds one component for one stem pair. Everything except that pair is the same for each
    // component, as it comes from the processor or the identity macros.
    bool describeComponent (TvAaxEffectDescriptor* effect, uint32_t inputStem, uint32_t outputStem)
    {
        auto* component = c.newComponent (c.context, effect);
        if (component == nullptr)
            return false;

        // Returns whether the host accepted, so that properties can be chained with && and stop at
        // the first refusal.
        const auto property = [&] (uint32_t number, int32_t value)
        { return accept (c.componentAddProperty (c.context, component, number, value)); };

        // Both plug-in ids are derived from the stem pair, with a different prefix for native and
        // AudioSuite. When AudioSuite is disabled, the || is true without calling property, so
        // that id is left out and the chain goes on. Codes and stem formats are cast to int32_t
        // because the interface takes signed values.
        const bool propertiesAccepted =
            property (TVAAX_PROPERTY_MANUFACTURER_ID,
                      static_cast<int32_t> (JucePlugin_AAXManufacturerCode)) &&
            property (TVAAX_PROPERTY_PRODUCT_ID, static_cast<int32_t> (JucePlugin_AAXProductId)) &&
            property (TVAAX_PROPERTY_PLUGIN_ID_NATIVE,
                      static_cast<int32_t> (pluginTypeId ("jcaa", inputStem, outputStem))) &&
            (JucePlugin_AAXDisableAudioSuite ||
             property (TVAAX_PROPERTY_PLUGIN_ID_AUDIOSUITE,
                       static_cast<int32_t> (pluginTypeId ("jyaa", inputStem, outputStem)))) &&
            property (TVAAX_PROPERTY_INPUT_STEM_FORMAT, static_cast<int32_t> (inputStem)) &&
            property (TVAAX_PROPERTY_OUTPUT_STEM_FORMAT, static_cast<int32_t> (outputStem)) &&
            property (TVAAX_PROPERTY_CAN_BYPASS, JucePlugin_AAXDisableBypass ? 0 : 1) &&
            property (TVAAX_PROPERTY_USES_GENERIC_GUI, processor.hasEditor() ? 0 : 1) &&
            property (TVAAX_PROPERTY_SUPPORTS_MULTI_MONO, JucePlugin_AAXDisableMultiMono ? 0 : 1) &&
            property (TVAAX_PROPERTY_OBSERVES_TRANSPORT, 1);
        if (!propertiesAccepted)
            return false;

        // Input buses beyond the main one are described as a single mono side chain, whatever
        // their number or layout.
        if (processor.getBusCount (true) > 1)
            if (!accept (c.componentAddSideChainIn (c.context, component)) ||
                !property (TVAAX_PROPERTY_SIDECHAIN_STEM_FORMAT, static_cast<int32_t> (TVAAX_STEM_MONO)))
                return false;

        for (int i = 1; i < processor.getBusCount (false); ++i)
        {
            // Matched by default layout, not the current one. A bus whose default fits no known
            // stem format gets no auxiliary output, and that does not count as a failure.
            auto* bus = processor.getBus (false, i);
            for (auto stem : knownStemFormats())
                if (channelSetForStem (stem) == bus->getDefaultLayout())
                    if (!accept (c.componentAddAuxOutputStem (c.context, component, stem,
                                                              bus->getName().toRawUTF8())))
                        return false;
        }

        const juce::String name (JucePlugin_Name);
        // A MIDI effect gets an input node even if acceptsMidi answers false. The mask 0xFFFF has
        // 16 bits set, one for each MIDI channel.
        if (processor.acceptsMidi() || processor.isMidiEffect())
            if (!accept (c.componentAddMidiNode (c.context, component, TVAAX_MIDI_NODE_LOCAL_INPUT,
                                                 name.toRawUTF8(), 0xFFFFu)))
                return false;
        // The joined string is a temporary that lives until the call returns, so its pointer is
        // valid only during the call.
        if (processor.producesMidi())
            if (!accept (c.componentAddMidiNode (c.context, component, TVAAX_MIDI_NODE_LOCAL_OUTPUT,
                                                 (name + " Out").toRawUTF8(), 0xFFFFu)))
                return false;

        for (const auto& meter : meters)
            if (!accept (c.componentAddMeterTap (c.context, component, meter.id)))
                return false;

        // Attached only after its properties, buses, MIDI nodes and meter taps have been accepted.
        return accept (c.effectAddComponent (c.context, effect, component));
    }

    const TvAaxCollection& c;
    juce::AudioProcessor& processor;
    const juce::Array<Meter> meters;
};

bool hasEveryFunction (const TvAaxCollection& c)
{
    // Checked in one go before the first call, so Describer needs no null tests. Functions this
    // plug-in may not need, such as effectAddPageTable, are required too.
    return c.setManufacturerName && c.addPackageName && c.setPackageVersion && c.newEffect &&
           c.effectAddName && c.effectAddCategory && c.effectAddProcedure && c.effectAddPageTable &&
           c.effectAddMeter && c.effectAddComponent && c.newComponent && c.componentAddProperty &&
           c.componentAddSideChainIn && c.componentAddAuxOutputStem && c.componentAddMidiNode &&
           c.componentAddMeterTap && c.addEffect;
}

void* createEffectParametersProcedure()
{
    // The host reads the void pointer as a TvAaxEffectParameters*, so create must return the
    // address of exactly that structure.
    return EffectInstance::create();
}

void* createGuiProcedure()
{
    return GuiInstance::create();
}
} // namespace

TvAaxResult describePlugin (const TvAaxCollection& collection)
{
    // The size test must precede the function test, which would otherwise read members beyond the
    // end of a smaller structure.
    if (!hasUsableSize (&collection))
        return TVAAX_ERR_BAD_STRUCT;
    if (!hasEveryFunction (collection))
        return TVAAX_ERR_NULL_ARGUMENT;

    // Registration brings up the framework for its own length; the count nests with instances.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Exists only for this description. Being declared after the initialiser, it is destroyed
    // before it, while JUCE is still up.
    const HostedProcessor processor;
    return Describer (collection, *processor).describe() ? TVAAX_OK : TVAAX_ERR_HOST_REFUSED;
}

uint32_t categoryFromIdentity (const char* identityText)
{
    static const std::pair<const char*, uint32_t> names[] = {
        {"None", TVAAX_CATEGORY_NONE},
        {"EQ", TVAAX_CATEGORY_EQ},
        {"Dynamics", TVAAX_CATEGORY_DYNAMICS},
        {"PitchShift", TVAAX_CATEGORY_PITCH_SHIFT},
        {"Reverb", TVAAX_CATEGORY_REVERB},
        {"Delay", TVAAX_CATEGORY_DELAY},
        {"Modulation", TVAAX_CATEGORY_MODULATION},
        {"Harmonic", TVAAX_CATEGORY_HARMONIC},
        {"NoiseReduction", TVAAX_CATEGORY_NOISE_REDUCTION},
        {"Dither", TVAAX_CATEGORY_DITHER},
        {"SoundField", TVAAX_CATEGORY_SOUND_FIELD},
        {"HWGenerators", TVAAX_CATEGORY_HW_GENERATORS},
        {"SWGenerators", TVAAX_CATEGORY_SW_GENERATORS},
        {"WrappedPlugin", TVAAX_CATEGORY_WRAPPED_PLUGIN},
        {"Effect", TVAAX_CATEGORY_EFFECT},
    };

    // Tokens are split at "|" and their bits combined: "2|8" gives 0x2 | 0x8 = 0xA, dynamics and
    // reverb. Names that match no entry add nothing, so unknown text alone yields 0, the same as
    // "None".
    uint32_t bits = 0;
    for (auto token : juce::StringArray::fromTokens (identityText, "|", ""))
    {
        // Older builds name the category, newer ones give its bits as a number.
        if (token.trim().containsOnly ("0123456789"))
        {
            bits |= static_cast<uint32_t> (token.trim().getLargeIntValue());
            continue;
        }

        // Keeps what follows the last underscore, so a prefixed name ending in "_Reverb" is
        // compared as "Reverb". Text without an underscore is kept whole, and the comparison
        // respects case.
        const auto name = token.trim().fromLastOccurrenceOf ("_", false, false);
        for (const auto& entry : names)
            if (name == entry.first)
                bits |= entry.second;
    }
    return bits;
}

TvAaxClassId classIdForProcedure (uint32_t procedureId)
{
    // Any procedure other than the GUI one gets the 'parm' code, so this does not tell whether an
    // id is valid; procedureFor does, by returning null.
    const uint32_t words[] = {static_cast<uint32_t> (JucePlugin_AAXManufacturerCode),
                              static_cast<uint32_t> (JucePlugin_AAXProductId),
                              procedureId == TVAAX_PROC_CREATE_GUI ? TVAAX_FOURCC ('v', 'i', 'e', 'w')
                                                                   : TVAAX_FOURCC ('p', 'a', 'r', 'm'),
                              0};
    TvAaxClassId id{};
    // Writes each word with its highest byte first, on any machine. For w = 2 and 'view', b = 0
    // shifts by 24 and puts 'v' in byte 8, and b = 3 shifts by 0 and puts 'w' in byte 11.
    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            id.bytes[w * 4 + b] = static_cast<uint8_t> (words[w] >> (24 - 8 * b));
    return id;
}

TvAaxProcedure procedureFor (uint32_t procedureId)
{
    switch (procedureId)
    {
        case TVAAX_PROC_CREATE_GUI:
            return &createGuiProcedure;
        case TVAAX_PROC_CREATE_EFFECT_PARAMETERS:
            return &createEffectParametersProcedure;
        default:
            return nullptr;
    }
}
} // namespace torvale::aax
