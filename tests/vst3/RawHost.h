#pragma once

// A minimal VST3 host written against the SDK's interface headers only: it opens the built module
// with dlopen, as hosts do, and talks to it through the factory, component, processor and
// controller interfaces. Nothing here links the module's code.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace rawhost
{
using namespace Steinberg;

// Owns one reference to a COM-style object.
template <typename Interface>
class Ref
{
public:
    Ref() = default;
    explicit Ref (Interface* adopted) noexcept
        : object (adopted)
    {
    }
    Ref (Ref&& other) noexcept
        : object (std::exchange (other.object, nullptr))
    {
    }
    Ref& operator= (Ref&& other) noexcept
    {
        reset();
        object = std::exchange (other.object, nullptr);
        return *this;
    }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { reset(); }

    void reset() noexcept
    {
        if (object != nullptr)
            std::exchange (object, nullptr)->release();
    }

    Interface* get() const noexcept { return object; }
    Interface* operator->() const noexcept { return object; }
    Interface& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    Interface* object = nullptr;
};

// Asks an object for another of its interfaces; empty when it has none.
template <typename Interface>
Ref<Interface> queryAs (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return {};
    return Ref<Interface> (static_cast<Interface*> (result));
}

// Where the build put the bundle, and the module inside it for this machine.
std::string bundlePath();
std::string modulePath();
// What JUCE's VST3 hosting is given to find the plug-in.
std::string juceHostingPath();

// dlopen, ModuleEntry ... ModuleExit, dlclose, as a Linux VST3 host does (LoadLibrary, InitDll ...
// ExitDll, FreeLibrary on Windows).
class LoadedModule
{
public:
    explicit LoadedModule (const std::string& path = modulePath());
    ~LoadedModule();
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr && entered; }
    const std::string& error() const noexcept { return loadError; }
    void* nativeHandle() const noexcept { return handle; }

    // A reference to the factory from one call of GetPluginFactory.
    Ref<IPluginFactory> factory() const;

private:
    void* handle = nullptr;
    bool entered = false;
    std::string loadError;
};

// Whether the module at the path is still mapped into this process.
bool isModuleResident (const std::string& path = modulePath());

// The byte stream a host hands to getState / setState: growable, seekable, sizeable.
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> initialData)
        : data (std::move (initialData))
    {
    }
    virtual ~MemoryStream() = default;

    const std::vector<char>& bytes() const noexcept { return data; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* pos) override;

    tresult PLUGIN_API getStreamSize (int64& size) override;
    tresult PLUGIN_API setStreamSize (int64 size) override;

private:
    std::vector<char> data;
    int64 position = 0;
    std::atomic<int> refCount{1};
};

// One plug-in instance as a host builds it: the component from class 0, the controller class
// the component names, both initialised and connected to each other.
class RawPlugin
{
public:
    explicit RawPlugin (IPluginFactory& factory);
    ~RawPlugin();
    RawPlugin (const RawPlugin&) = delete;
    RawPlugin& operator= (const RawPlugin&) = delete;

    bool isComplete() const noexcept { return component && processor && controller && connected; }

    Vst::IComponent& getComponent() const { return *component.get(); }
    Vst::IAudioProcessor& getProcessor() const { return *processor.get(); }
    Vst::IEditController& getController() const { return *controller.get(); }
    const TUID& getControllerClass() const noexcept { return controllerClass; }

    std::vector<char> saveState() const;
    // Hands the bytes to the component, then to the controller, as hosts restore a session.
    tresult restoreState (const std::vector<char>& bytes) const;

    // Arrangement, set-up, activation and processing of a run of blocks. Each channel of the
    // input goes through in blocks of the given sizes (repeated as needed); returns the output.
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, double sampleRate,
                                         const std::vector<int>& blockSizes) const;

private:
    Ref<Vst::IComponent> component;
    Ref<Vst::IAudioProcessor> processor;
    Ref<Vst::IEditController> controller;
    Ref<Vst::IConnectionPoint> componentConnection, controllerConnection;
    TUID controllerClass{};
    bool connected = false;
};

// What a host hears from the module: a fresh instance of the module at the path, given the state,
// run over the input. Empty when the module does not load or makes no instance.
std::vector<std::vector<float>> runFreshInstance (const std::vector<char>& state,
                                                  const std::vector<std::vector<float>>& input,
                                                  double sampleRate, const std::vector<int>& blockSizes,
                                                  const std::string& path = modulePath());

// The speaker arrangement for a channel count of 1 or 2.
Vst::SpeakerArrangement arrangementFor (int numChannels);

// Text of the SDK's fixed-size strings.
std::string text (const char8* chars, size_t capacity);
std::string text (const char16* chars, size_t capacity);

template <size_t N>
std::string text (const char8 (&chars)[N])
{
    return text (chars, N);
}

template <size_t N>
std::string text (const char16 (&chars)[N])
{
    return text (chars, N);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of a class ID as this platform stores it.
std::string guidText (const TUID id);
} // namespace rawhost
