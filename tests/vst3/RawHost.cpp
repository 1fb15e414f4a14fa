/*
 * Loads a plug-in module with the dynamic linker, builds an instance through the COM-style
 * interfaces and drives state and audio through it. LoadedModule holds the library handle and
 * yields the factory, from which RawPlugin creates and connects a component and a controller.
 * State travels between host and plug-in as a MemoryStream, and audio goes through run in blocks.
 * Every reference taken from the module has to be released before its LoadedModule is destroyed,
 * since release itself runs code inside the mapped library.
 */
#include "RawHost.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

// Where the module lies in its bundle on this platform.
#ifndef TORVALE_VST3_MODULE_IN_BUNDLE
#define TORVALE_VST3_MODULE_IN_BUNDLE "Contents/x86_64-linux/TORVALE.so"
#endif

namespace rawhost
{
namespace
{
using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();

// What a host calls after loading the module and before unloading it: InitDll and ExitDll on
// Windows, ModuleEntry (given the handle) and ModuleExit elsewhere.
#if defined(_WIN32)
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
// The unused second parameter gives both variants one signature, so the LoadedModule constructor
// calls either without its own platform switch.
bool enterModule (void* entry, void*)
{
    return reinterpret_cast<bool (*)()> (entry)();
}
#else
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
bool enterModule (void* entry, void* handle)
{
    return reinterpret_cast<bool (*) (void*)> (entry) (handle);
}
#endif

// An array parameter decays to a pointer, so the length must come from the type: sizeof (TUID) is
// 16, whereas sizeof (a) would be the size of a pointer.
bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}
} // namespace

// weakly_canonical resolves links and dots for the part of the path that exists and accepts a
// missing tail, so a bundle that was not built surfaces later as a load error.
std::string bundlePath()
{
    return std::filesystem::weakly_canonical (TORVALE_VST3_BUNDLE).string();
}

std::string modulePath()
{
    return bundlePath() + "/" TORVALE_VST3_MODULE_IN_BUNDLE;
}

std::string juceHostingPath()
{
#if defined(_WIN32)
    return modulePath(); // JUCE 7's Windows VST3 hosting opens the module file, not the bundle
#else
    return bundlePath();
#endif
}

//==============================================================================
LoadedModule::LoadedModule (const std::string& path)
{
    // RTLD_LOCAL keeps the module's symbols out of the global scope, as every host loads plug-ins.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // Read at once, because the next dl call may replace or clear the message.
        loadError = dlerror();
        return;
    }

    // The handle is kept even when the entry point is missing or refuses. isLoaded() is then
    // false, and the destructor still closes the library.
    if (void* entry = dlsym (handle, entryName))
        entered = enterModule (entry, handle);
    else
        loadError = std::string (entryName) + " is not exported";
}

LoadedModule::~LoadedModule()
{
    if (handle == nullptr)
        return;

    // The exit function pairs with a successful entry, so it is skipped when the entry was absent
    // or returned false.
    if (entered)
        if (void* exit = dlsym (handle, exitName))
            reinterpret_cast<bool (*)()> (exit)();

    dlclose (handle);
}

Ref<IPluginFactory> LoadedModule::factory() const
{
    if (handle == nullptr)
        return {};

    // Ref adopts the pointer without calling addRef: the reference handed out by GetPluginFactory
    // is the one it later releases. A missing export gives an empty Ref.
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    return Ref<IPluginFactory> (getFactory != nullptr ? getFactory() : nullptr);
}

bool isModuleResident (const std::string& path)
{
    // RTLD_NOLOAD never maps anything; it returns a handle only if the module is already there.
    // That handle counts as one more reference, so it has to be closed again or the probe itself
    // would keep the module resident.
    void* probe = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (probe == nullptr)
        return false;
    dlclose (probe);
    return true;
}

std::vector<std::vector<float>> runFreshInstance (const std::vector<char>& state,
                                                  const std::vector<std::vector<float>>& input,
                                                  double sampleRate, const std::vector<int>& blockSizes,
                                                  const std::string& path)
{
    // Locals are destroyed in reverse order, so the plug-in goes first, then the factory, and the
    // module is unmapped last. Moving this declaration down would break that.
    LoadedModule module (path);
    if (!module.isLoaded())
        return {};
    auto factory = module.factory();
    RawPlugin plugin (*factory);
    if (!plugin.isComplete())
        return {};
    plugin.restoreState (state);
    return plugin.run (input, sampleRate, blockSizes);
}

//==============================================================================
tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    // Both base interfaces derive from FUnknown, so a plain FUnknown request is answered through
    // the IBStream base, giving callers the same pointer each time.
    if (sameId (iid, FUnknown_iid) || sameId (iid, IBStream_iid))
    {
        addRef();
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    if (sameId (iid, ISizeableStream_iid))
    {
        addRef();
        *obj = static_cast<ISizeableStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MemoryStream::release()
{
    // The count is kept in a local because the members are gone after the delete. It starts at 1,
    // so whoever creates the stream owns one reference.
    const int remaining = --refCount;
    if (remaining == 0)
        delete this;
    return (uint32) remaining;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A seek or a shrink can leave the position beyond the end; the clamp then makes the read
    // return 0 bytes. With 10 bytes and position 8, a request for 4 delivers 2, and the shortfall
    // shows only in numBytesRead, as the result is still kResultOk.
    const auto available = std::max<int64> (0, (int64) data.size() - position);
    const auto count = std::min<int64> (std::max<int32> (numBytes, 0), available);
    if (count > 0)
        std::memcpy (buffer, data.data() + position, (size_t) count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Grows only as far as needed: 4 bytes at position 8 of a 10-byte stream make it 12 long. If
    // the position lies past the end, resize fills the gap with zeros.
    if ((size_t) (position + numBytes) > data.size())
        data.resize ((size_t) (position + numBytes));
    std::memcpy (data.data() + position, buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // pos is an offset whose base depends on the mode: -4 from the end of 10 bytes gives 6. A
    // target past the end is allowed, while a negative one is refused with the position unchanged.
    int64 target = pos;
    if (mode == kIBSeekCur)
        target += position;
    else if (mode == kIBSeekEnd)
        target += (int64) data.size();
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    if (target < 0)
        return kInvalidArgument;

    position = target;
    if (result != nullptr)
        *result = position;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64) data.size();
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;
    // The position stays where it was, even if it now lies past the end. Growth appends zero
    // bytes.
    data.resize ((size_t) size);
    return kResultOk;
}

//==============================================================================
RawPlugin::RawPlugin (IPluginFactory& factory)
{
    // Class 0 is the component; hosts find its controller through getControllerClassId.
    PClassInfo componentInfo{};
    // Each failing step returns early and leaves the later members empty, so isComplete() reports
    // false.
    if (factory.getClassInfo (0, &componentInfo) != kResultOk)
        return;

    void* object = nullptr;
    if (factory.createInstance (componentInfo.cid, Vst::IComponent_iid, &object) != kResultOk)
        return;
    component = Ref<Vst::IComponent> (static_cast<Vst::IComponent*> (object));

    if (component->initialize (nullptr) != kResultOk)
        return;

    processor = queryAs<Vst::IAudioProcessor> (component.get(), Vst::IAudioProcessor_iid);

    if (component->getControllerClassId (controllerClass) != kResultTrue)
        return;

    // Cleared so that the component's pointer, now owned by its Ref, cannot be mistaken for the
    // controller.
    object = nullptr;
    if (factory.createInstance (controllerClass, Vst::IEditController_iid, &object) != kResultOk)
        return;
    controller = Ref<Vst::IEditController> (static_cast<Vst::IEditController*> (object));

    if (controller->initialize (nullptr) != kResultOk)
        return;

    componentConnection = queryAs<Vst::IConnectionPoint> (component.get(), Vst::IConnectionPoint_iid);
    controllerConnection = queryAs<Vst::IConnectionPoint> (controller.get(), Vst::IConnectionPoint_iid);

    // connected becomes true only when both directions succeed; the second call is not made if the
    // first fails.
    if (componentConnection && controllerConnection)
        connected = componentConnection->connect (controllerConnection.get()) == kResultTrue &&
                    controllerConnection->connect (componentConnection.get()) == kResultTrue;
}

RawPlugin::~RawPlugin()
{
    if (connected)
    {
        componentConnection->disconnect (controllerConnection.get());
        controllerConnection->disconnect (componentConnection.get());
    }

    // The connection references go before terminate, and the remaining interfaces are released
    // only after it, since terminate is called through them.
    componentConnection.reset();
    controllerConnection.reset();

    if (controller)
        controller->terminate();
    if (component)
        component->terminate();

    controller.reset();
    processor.reset();
    component.reset();
}

std::vector<char> RawPlugin::saveState() const
{
    // Allocated with new because the last release deletes the stream; an object on the stack could
    // not survive that. The plug-in may also hold its own reference for a while.
    auto* stream = new MemoryStream();
    component->getState (stream);
    // Copies the bytes while the stream is certain to exist, as release may destroy it.
    auto bytes = stream->bytes();
    stream->release();
    return bytes;
}

tresult RawPlugin::restoreState (const std::vector<char>& bytes) const
{
    auto* stream = new MemoryStream (bytes);
    const auto result = component->setState (stream);
    // Component and controller share one stream, and reading moves its position. Without the
    // rewind the controller would start where the component stopped.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (stream);
    stream->release();
    // Reports the component's answer only; the controller's result is not part of it.
    return result;
}

std::vector<std::vector<float>> RawPlugin::run (const std::vector<std::vector<float>>& input,
                                                double sampleRate, const std::vector<int>& blockSizes) const
{
    const auto numChannels = (int32) input.size();
    // The first channel sets the length, so the others must be at least as long. blockSizes must
    // hold at least one entry, and its entries must be positive for the loop below to advance.
    const auto numSamples = input.empty() ? 0 : (int) input.front().size();
    const int maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());

    auto arrangement = arrangementFor (numChannels);
    auto outputArrangement = arrangement;
    // The order follows the VST3 call sequence: arrangement, buses and set-up while inactive, then
    // activation, then processing. maxBlock promises the plug-in that no later block is larger.
    processor->setBusArrangements (&arrangement, 1, &outputArrangement, 1);
    // A host switches on the buses it feeds and reads; until then the plug-in sees none.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate};
    processor->setupProcessing (setup);
    component->setActive (true);
    processor->setProcessing (true);

    std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) numSamples));
    std::vector<std::vector<float>> blockIn (input.size(), std::vector<float> ((size_t) maxBlock));
    std::vector<std::vector<float>> blockOut (input.size(), std::vector<float> ((size_t) maxBlock));
    // These pointers stay valid for the whole run because the block buffers are never resized
    // after this.
    std::vector<Vst::Sample32*> inPointers, outPointers;
    for (size_t ch = 0; ch < input.size(); ++ch)
    {
        inPointers.push_back (blockIn[ch].data());
        outPointers.push_back (blockOut[ch].data());
    }

    Vst::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = numChannels;
    inBus.channelBuffers32 = inPointers.data();
    outBus.numChannels = numChannels;
    outBus.channelBuffers32 = outPointers.data();

    size_t nextSize = 0;
    for (int start = 0; start < numSamples;)
    {
        // Sizes are used in turn and the last block is cut to what is left: sizes 64 and 256 over
        // 400 samples give 64, 256, 64 and 16.
        const int count = std::min (blockSizes[nextSize++ % blockSizes.size()], numSamples - start);

        for (size_t ch = 0; ch < input.size(); ++ch)
            std::copy_n (input[ch].begin() + start, count, blockIn[ch].begin());

        // The constructor nulls the fields not set here, so the plug-in gets no parameter changes,
        // events or process context.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = count;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        processor->process (data);

        for (size_t ch = 0; ch < input.size(); ++ch)
            std::copy_n (blockOut[ch].begin(), count, output[ch].begin() + start);

        start += count;
    }

    // Switched off in the reverse order of the start.
    processor->setProcessing (false);
    component->setActive (false);
    return output;
}

//==============================================================================
Vst::SpeakerArrangement arrangementFor (int numChannels)
{
    // Every count other than 1 maps to stereo.
    return numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

std::string text (const char8* chars, size_t capacity)
{
    // strnlen stops at the capacity, so a field filled to its last character without a terminator
    // is still read within bounds.
    return std::string (chars, strnlen (chars, capacity));
}

std::string text (const char16* chars, size_t capacity)
{
    // Every string the module reports is ASCII; anything else shows up as '?' and fails a test.
    std::string result;
    for (size_t i = 0; i < capacity && chars[i] != 0; ++i)
        result += chars[i] < 0x80 ? (char) chars[i] : '?';
    return result;
}

std::string guidText (const TUID id)
{
    // Unsigned bytes keep %02X to two digits; a negative char would be widened to eight. The text
    // is 38 characters plus the terminator, which fits the buffer.
    const auto* b = reinterpret_cast<const unsigned char*> (id);
    char buffer[64];
#if COM_COMPATIBLE
    // COM layout: the first three fields are stored little-endian.
    std::snprintf (buffer, sizeof (buffer),
                   "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2], b[1],
                   b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
#else
    std::snprintf (buffer, sizeof (buffer),
                   "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                   b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
#endif
    return buffer;
}
} // namespace rawhost
