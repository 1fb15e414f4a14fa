/*
 * Drives a VST3 module the way a host would. load() hands out an object only once the module has
 * loaded and shown the three parameters the tool relies on. Settings then go in through
 * setParameter() or loadState(), and audio runs through prepare(), process() for each block and
 * release(). The play head is shared with the instance: prepare() rewinds it, process() moves it
 * on, and the plug-in reads it while processing. Calls that can fail return false or null and put
 * the reason in the error string.
 */
#include "HostedPlugin.h"

#include <dlfcn.h>

#include <cmath>

namespace
{
const char* const hostStateTag = "VST3PluginState"; // the hosting layer's wrapper around the VST3 states
const char* const componentTag = "IComponent";
const char* const processorStateTag = "TorvaleParameters";

// The length is compared first, so memcmp does not read past the end of a short block.
bool startsWith (const juce::MemoryBlock& data, const char* magic, size_t length)
{
    return data.getSize() >= length && std::memcmp (data.getData(), magic, length) == 0;
}

// These four bytes are the marker JUCE's copyXmlToBinary puts in front of the XML it packs.
bool isStateBlock (const juce::MemoryBlock& data)
{
    return startsWith (data, "VC2!", 4);
}

// A block shorter than 48 bytes is not taken for a preset even if it begins with the right
// letters; loadState() then refuses it as an unknown state.
bool isPresetFile (const juce::MemoryBlock& data)
{
    return data.getSize() >= 48 && startsWith (data, "VST3", 4);
}

#if defined(__aarch64__)
const char* const bundleArchitecture = "aarch64-linux";
#else
const char* const bundleArchitecture = "x86_64-linux";
#endif

// The library inside a bundle, for a dlopen that can say why the module will not load.
juce::String libraryInBundle (const juce::File& module)
{
    // On x86-64, Gate.vst3 gives "Contents/x86_64-linux/Gate.so".
    return "Contents/" + juce::String (bundleArchitecture) + "/" + module.getFileNameWithoutExtension() +
           ".so";
}

// Called after a scan found nothing, to turn that silence into a reason. It opens the library
// directly and tells apart a missing file, a failed load, a missing entry point and a factory
// without plug-ins.
juce::String whyModuleWillNotLoad (const juce::File& module)
{
    // A module may be a bundle folder or a bare library file; a bare file is opened as it is.
    const auto library = module.isDirectory() ? module.getChildFile (libraryInBundle (module)) : module;
    if (!library.existsAsFile())
        return "not a VST3 module for this machine: the bundle has no " + libraryInBundle (module);

    if (auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL))
    {
        // Looked up before dlclose, because the handle is invalid afterwards.
        const bool hasFactory = dlsym (handle, "GetPluginFactory") != nullptr;
        dlclose (handle);
        return hasFactory
                   ? juce::String ("the module loads but offers no plug-in")
                   : juce::String ("not a VST3 module: its library has no GetPluginFactory entry point");
    }

    // dlerror() clears its message when read, so it is called once and the pointer kept; it may be
    // null.
    const char* reason = dlerror();
    return "the module does not load: " + juce::String (reason != nullptr ? reason : "unknown reason");
}

juce::String formatPlain (float value)
{
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Walks to the hosting layer's VST3 view of the instance, for preset files.
struct PresetAccess : juce::ExtensionsVisitor
{
    explicit PresetAccess (std::function<void (const VST3Client&)> fn)
        : use (std::move (fn))
    {
    }
    // If the instance offers no VST3 client the callback does not run, so callers begin with a
    // failed or empty result and test it afterwards.
    void visitVST3Client (const VST3Client& client) override { use (client); }
    std::function<void (const VST3Client&)> use;
};
} // namespace

void RollingPlayHead::rewind (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    samplePosition = 0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RollingPlayHead::getPosition() const
{
    PositionInfo info;
    // At 48000 Hz, sample 120000 is 2.5 s, which at 120 bpm is 5 quarter notes; the last 4/4 bar
    // then began at quarter note 4.
    const double seconds = (double) samplePosition / sampleRate;
    const double quarterNotes = seconds * tempoBpm / 60.0;

    info.setIsPlaying (true);
    info.setIsRecording (false);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setBpm (tempoBpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / 4.0) * 4.0);
    return info;
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& module, juce::String& error)
{
    if (!module.exists())
    {
        error = "no such VST3 module";
        return nullptr;
    }

    if (!module.hasFileExtension (".vst3"))
    {
        error = "not a VST3 module (the name of a VST3 module ends in .vst3)";
        return nullptr;
    }

    // The constructor is private, out of reach of make_unique, hence the plain new. On an early
    // return the destructor finds a null instance and does nothing.
    std::unique_ptr<HostedPlugin> host (new HostedPlugin());

    juce::OwnedArray<juce::PluginDescription> types;
    host->format.findAllTypesForFile (types, module.getFullPathName());

    if (types.isEmpty())
    {
        error = whyModuleWillNotLoad (module);
        return nullptr;
    }

    juce::String message;
    // The first type found is used. The rate and block size are starting values that prepare()
    // replaces with the real ones.
    host->instance = host->format.createInstanceFromDescription (*types[0], 48000.0, 512, message);
    if (host->instance == nullptr)
    {
        error = "the plug-in could not be created" + (message.isNotEmpty() ? ": " + message : juce::String());
        return nullptr;
    }

    // Checking all three here lets checkStateWasTaken() use what findParameter() returns without a
    // null test.
    for (const auto* spec : {&ParameterSpecs::threshold, &ParameterSpecs::attack, &ParameterSpecs::release})
    {
        if (host->findParameter (*spec) == nullptr)
        {
            error = "the plug-in \"" + host->instance->getName() + "\" has no parameter named \"" +
                    spec->name + "\"; is this a TORVALE module?";
            return nullptr;
        }
    }

    // The instance keeps a bare pointer to a member of the host, so the destructor must detach it
    // again.
    host->instance->setPlayHead (&host->playHead);
    host->instance->setNonRealtime (true); // an export, not live playback
    return host;
}

// The order matters. playHead is declared after instance and would be destroyed before it, so the
// instance is released, detached and deleted here while the play head still exists.
HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        release();
        instance->setPlayHead (nullptr);
        instance.reset();
    }
}

// Matches the displayed name without regard to case; the first match wins, and null means there is
// none.
juce::AudioProcessorParameter* HostedPlugin::findParameter (const ParameterSpec& spec) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (64).equalsIgnoreCase (spec.name))
            return parameter;
    return nullptr;
}

bool HostedPlugin::setParameter (const ParameterSpec& spec, float value, juce::String& error)
{
    auto* parameter = findParameter (spec);
    if (parameter == nullptr)
    {
        error = "the plug-in has no parameter named \"" + juce::String (spec.name) + "\"";
        return false;
    }

    // The value goes out as text and comes back as the normalised 0 to 1 number setValue()
    // expects, so the plug-in's own scaling applies.
    parameter->setValue (parameter->getValueForText (formatPlain (value)));
    return true;
}

juce::String HostedPlugin::parameterText (const ParameterSpec& spec) const
{
    if (auto* parameter = findParameter (spec))
        return parameter->getCurrentValueAsText();
    return "?";
}

juce::String HostedPlugin::settingsText() const
{
    return "threshold " + parameterText (ParameterSpecs::threshold) + ", attack " +
           parameterText (ParameterSpecs::attack) + ", release " + parameterText (ParameterSpecs::release);
}

bool HostedPlugin::checkStateWasTaken (const juce::XmlElement& processorState, juce::String& error) const
{
    // The plug-in ignores a block it cannot use without saying so; compare what it now holds.
    for (const auto* spec : {&ParameterSpecs::threshold, &ParameterSpecs::attack, &ParameterSpecs::release})
    {
        const auto* saved = processorState.getChildByAttribute ("id", spec->id);
        // A setting the saved state does not mention is not compared.
        if (saved == nullptr)
            continue;

        // The NaN default makes an entry without a value fail the isfinite test below instead of
        // passing as 0.
        const double wanted = saved->getDoubleAttribute ("value", std::nan (""));
        const auto* parameter = findParameter (*spec);
        // Maps the normalised value linearly onto the range: with limits of -80 and 0, a held
        // 0.4375 is -80 + 0.4375 * 80 = -45.
        const double held = spec->minimum + parameter->getValue() * (spec->maximum - spec->minimum);

        if (!std::isfinite (wanted) || std::abs (held - wanted) > 0.051)
        {
            error = "the plug-in did not take the state: it holds " +
                    juce::String (spec->name).toLowerCase() + " " +
                    saved->getStringAttribute ("value").quoted ('\'') + ", the plug-in now " +
                    parameter->getCurrentValueAsText();
            return false;
        }
    }
    return true;
}

// Takes three kinds of input: a .vstpreset, which goes whole to the VST3 client, a state with the
// hosting layer's wrapper, and the plug-in's bare block, which is wrapped first. The last two are
// compared with the plug-in's parameters afterwards.
bool HostedPlugin::loadState (const juce::MemoryBlock& data, juce::String& error)
{
    if (isPresetFile (data))
    {
        bool taken = false;
        PresetAccess access ([&] (const juce::ExtensionsVisitor::VST3Client& client)
                             { taken = client.setPreset (data); });
        instance->getExtensions (access);
        if (!taken)
            error = "the plug-in refused this .vstpreset (is it a preset of another plug-in?)";
        return taken;
    }

    if (!isStateBlock (data))
    {
        error = "not a plug-in state (expected a file written by --save-state, a plug-in state block or a "
                ".vstpreset)";
        return false;
    }

    const auto outer = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    if (outer == nullptr)
    {
        error = "damaged plug-in state: the block holds no readable settings";
        return false;
    }

    juce::MemoryBlock hostBlock;
    std::unique_ptr<juce::XmlElement> processorState;

    if (outer->hasTagName (hostStateTag))
    {
        // A state the hosting layer itself wrote: pass it on as it is, and read the component
        // part to check the result.
        hostBlock = data;
        juce::MemoryBlock component;
        // If the component part is missing or does not decode, processorState stays null and the
        // check below refuses the block.
        if (auto* child = outer->getChildByName (componentTag))
            if (component.fromBase64Encoding (child->getAllSubText()))
                processorState =
                    juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }
    else if (outer->hasTagName (processorStateTag))
    {
        // The plug-in's own block, with or without the framework's private data after it, is
        // what a VST3 host stores as the component state.
        juce::XmlElement head (hostStateTag);
        // The whole of data is encoded, not just the parsed XML, so anything stored after the XML
        // reaches the plug-in too.
        head.createNewChildElement (componentTag)->addTextElement (data.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (head, hostBlock);
        processorState = std::make_unique<juce::XmlElement> (*outer);
    }
    else
    {
        error = "holds the state of another plug-in (<" + outer->getTagName() + ">)";
        return false;
    }

    // Both branches meet here before the instance is touched, so a block refused up to this point
    // leaves the current settings as they were.
    if (processorState == nullptr || !processorState->hasTagName (processorStateTag))
    {
        error = "damaged plug-in state: no TORVALE settings inside";
        return false;
    }

    // setStateInformation() returns nothing, so success can only be judged by reading the
    // parameters back.
    instance->setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
    return checkStateWasTaken (*processorState, error);
}

bool HostedPlugin::saveState (bool asPresetFile, juce::MemoryBlock& data, juce::String& error)
{
    data.reset();

    if (asPresetFile)
    {
        PresetAccess access ([&] (const juce::ExtensionsVisitor::VST3Client& client)
                             { data = client.getPreset(); });
        instance->getExtensions (access);
        if (data.isEmpty())
            error = "the plug-in gave no preset";
        return !data.isEmpty();
    }

    // Write the component state alone: it is what a VST3 host keeps for the plug-in, so a DAW
    // or another copy of this tool can read it without this tool's wrapper around it.
    juce::MemoryBlock hostBlock;
    instance->getStateInformation (hostBlock);
    // Undoes the wrapping loadState() does: parse the wrapper, find the component part, decode it.
    // A failure at any step leaves data without the state marker, which the test below catches.
    if (const auto outer =
            juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize()))
        if (auto* child = outer->getChildByName (componentTag))
            data.fromBase64Encoding (child->getAllSubText());

    if (!isStateBlock (data))
    {
        data.reset();
        error = "the plug-in gave no state";
        return false;
    }
    return true;
}

bool HostedPlugin::prepare (double sampleRate, int numChannels, int maximumBlockSize, juce::String& error)
{
    // Ends an earlier run first, since the bus layout is about to change. If the layout is
    // refused, prepared stays false.
    release();

    // A count other than 1 asks for stereo.
    const auto channelSet =
        numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (!instance->setBusesLayout (layout))
    {
        error = "the plug-in refused a " + channelSet.getDescription().toLowerCase() + " layout";
        return false;
    }

    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    // Each prepared run starts again at sample 0, at the new rate.
    playHead.rewind (sampleRate);
    prepared = true;
    return true;
}

// Works in place on the buffer and needs a successful prepare() first. The play head moves after
// the call, so the plug-in sees the position of the block's first sample: 0, 512, 1024 for blocks
// of 512.
void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    // Emptied each time because the plug-in may leave MIDI of its own in the buffer.
    noMidi.clear();
    instance->processBlock (buffer, noMidi);
    playHead.advance (buffer.getNumSamples());
}

// May be called repeatedly: prepare() and the destructor both call it, and the flag lets only a
// prepared instance be released.
void HostedPlugin::release()
{
    if (prepared)
        instance->releaseResources();
    prepared = false;
}
