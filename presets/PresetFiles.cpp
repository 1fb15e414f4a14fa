#include "PresetFiles.h"

namespace PresetFiles
{
namespace
{
// The component state is what the framework's VST3 component writes: the processor's block, then
// its private-data trailer (a 64-bit zero, the private data, its 64-bit size, the marker). The
// private data is left empty: it carries only the host's bypass, which a preset must not switch.
// Numbers here and in the preset file are little-endian, as the stream writes them.
juce::MemoryBlock componentState (const juce::MemoryBlock& processorBlock)
{
    juce::MemoryOutputStream out;
    out.write (processorBlock.getData(), processorBlock.getSize());
    out.writeInt64 (0);
    out.writeInt64 (0);
    out.write ("JUCEPrivateData", 15);
    return out.getMemoryBlock();
}

juce::String metaInfo (const FactoryPreset& preset)
{
    juce::XmlElement info ("MetaInfo");
    const std::pair<const char*, juce::String> attributes[] = {{"MediaType", "VstPreset"},
                                                               {"PlugInName", JucePlugin_Name},
                                                               {"PlugInCategory", JucePlugin_Vst3Category},
                                                               {"Name", preset.name}};
    for (const auto& [id, value] : attributes)
    {
        auto* attribute = info.createNewChildElement ("Attribute");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    }
    return info.toString();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// What both files say of a preset, up to its name; the statement continues.
juce::String presetStatement (const juce::String& pluginUri, const FactoryPreset& preset)
{
    return "\n<" + pluginUri + "/presets/" + preset.slug + ">\n" + "\ta pset:Preset ;\n" +
           "\tlv2:appliesTo <" + pluginUri + "> ;\n" + "\trdfs:label " + quoted (preset.name) + " ;\n";
}

constexpr const char* prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";
} // namespace

juce::String vst3ComponentClassId()
{
    // The framework's scheme for the component: 0xABCDEF01, 0x9182FAEB, then the maker's and the
    // plug-in's codes; the SDK writes a class ID as its four words in upper-case hex.
    return juce::String::formatted ("%08X%08X%08X%08X", 0xABCDEF01u, 0x9182FAEBu,
                                    (unsigned) JucePlugin_ManufacturerCode, (unsigned) JucePlugin_PluginCode);
}

juce::MemoryBlock vst3Preset (const FactoryPreset& preset, const juce::MemoryBlock& processorBlock)
{
    struct Chunk
    {
        const char* id;
        juce::MemoryBlock data;
    };
    const auto info = metaInfo (preset);
    const Chunk chunks[] = {{"Comp", componentState (processorBlock)},
                            {"Info", juce::MemoryBlock (info.toRawUTF8(), info.getNumBytesAsUTF8())}};

    const auto classId = vst3ComponentClassId();
    jassert (classId.length() == 32);
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1); // format version
    out.write (classId.toRawUTF8(), 32);
    auto listOffset = headerSize;
    for (const auto& chunk : chunks)
        listOffset += (juce::int64) chunk.data.getSize();
    out.writeInt64 (listOffset);

    for (const auto& chunk : chunks)
        out.write (chunk.data.getData(), chunk.data.getSize());

    out.write ("List", 4);
    out.writeInt ((int) std::size (chunks));
    auto offset = headerSize;
    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt64 (offset);
        out.writeInt64 ((juce::int64) chunk.data.getSize());
        offset += (juce::int64) chunk.data.getSize();
    }
    return out.getMemoryBlock();
}

juce::String lv2PresetsTurtle (const juce::String& pluginUri)
{
    // The module's wrapper restores its whole state from this one string property, the processor's
    // block in the framework's base-64 form, exactly as it saves it.
    const auto stateProperty = pluginUri + ":StateString";

    juce::String text (prefixes);
    for (const auto& preset : FactoryPresets::all)
    {
        text << presetStatement (pluginUri, preset) << "\trdfs:comment " << quoted (preset.use) << " ;\n"
             << "\tstate:state [\n"
             << "\t\t<" << stateProperty << "> "
             << quoted (FactoryPresets::stateBlock (preset).toBase64Encoding()) << "\n"
             << "\t] .\n";
    }
    text << "\n<" << stateProperty << ">\n"
         << "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
         << "\trdfs:label \"state\" ;\n"
         << "\trdfs:comment \"The plug-in's whole state, which a preset restores.\" ;\n"
         << "\trdfs:range xsd:string .\n";
    return text;
}

juce::String lv2ManifestEntries (const juce::String& pluginUri)
{
    juce::String text (prefixes);
    for (const auto& preset : FactoryPresets::all)
        text << presetStatement (pluginUri, preset) << "\trdfs:seeAlso <presets.ttl> .\n";
    return text;
}
} // namespace PresetFiles
