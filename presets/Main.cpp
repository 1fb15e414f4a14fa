// torvale-presets: writes the factory presets from the processor's own state code. The build runs it
// after building the shared code; the packages and the LV2 bundle take its files.
//   torvale-presets --vst3 <folder> [--lv2 <folder> <plug-in URI>]

#include "FactoryPresets.h"
#include "PresetFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: torvale-presets --vst3 <folder> [--lv2 <folder> <plug-in URI>]\n";
    return 2;
}

bool write (const juce::File& file, const void* data, size_t size)
{
    if (file.replaceWithData (data, size))
        return true;
    std::cerr << "torvale-presets: could not write " << file.getFullPathName() << "\n";
    return false;
}

bool writeVst3 (const juce::File& folder)
{
    // The folder is the installed presets' image: a preset dropped from the table goes from it too.
    folder.deleteRecursively();
    if (!folder.createDirectory())
        return false;
    for (const auto& preset : FactoryPresets::all)
    {
        const auto file = PresetFiles::vst3Preset (preset, FactoryPresets::stateBlock (preset));
        if (!write (folder.getChildFile (juce::String (preset.name) + ".vstpreset"), file.getData(),
                    file.getSize()))
            return false;
    }
    return true;
}

bool writeLv2 (const juce::File& folder, const juce::String& uri)
{
    if (!folder.createDirectory())
        return false;
    const auto presets = PresetFiles::lv2PresetsTurtle (uri);
    const auto manifest = PresetFiles::lv2ManifestEntries (uri);
    return write (folder.getChildFile ("presets.ttl"), presets.toRawUTF8(), presets.getNumBytesAsUTF8()) &&
           write (folder.getChildFile ("manifest.ttl"), manifest.toRawUTF8(), manifest.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework; // the processor's parameters post to the message thread
    const juce::StringArray args (argv + 1, argc - 1);
    const auto vst3 = args.indexOf ("--vst3");
    const auto lv2 = args.indexOf ("--lv2");
    if (vst3 < 0 || vst3 + 1 >= args.size() || (lv2 >= 0 && lv2 + 2 >= args.size()))
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    try
    {
        if (!writeVst3 (cwd.getChildFile (args[vst3 + 1])))
            return 1;
        if (lv2 >= 0 && !writeLv2 (cwd.getChildFile (args[lv2 + 1]), args[lv2 + 2]))
            return 1;
    }
    catch (const std::exception& error)
    {
        std::cerr << "torvale-presets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
