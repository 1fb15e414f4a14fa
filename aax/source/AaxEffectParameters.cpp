/*
 * Implements the plug-in instance behind a C-style function table: each host call enters through a
 * thunk, is checked and then acts on the owned processor. The parameter list built in the
 * constructor is the shared backbone, since value access, chunks and change reports all go through
 * it. Changes travel both ways, so those made on the host's behalf are marked quiet on the current
 * thread and the listener drops them. Audio needs a successful prepare before render, and
 * stopProcessing ends that state.
 */
#include "AaxEffectParameters.h"

#include "AaxControlsChunk.h"
#include "AaxGui.h"
#include "AaxModule.h"
#include "AaxStemFormats.h"
#include "AaxTextOut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

namespace torvale::aax
{
namespace
{
// Changes the module makes itself (from the host, or restoring a chunk that is then pushed whole)
// must not come back to the host through the parameter listener. Listeners run synchronously on the
// changing thread, so a per-thread mark is exact.
struct QuietChange
{
    // Compared by address only, so every user must pass the EffectInstance pointer itself; the
    // class has several bases, and a pointer to another base could hold a different address.
    const void* instance;
    const juce::AudioProcessorParameter* parameter; // null: every parameter of the instance
};
thread_local QuietChange quietChange{nullptr, nullptr};

// Saves the mark it replaces, so scopes nest: setChunk marks the whole instance, applyFromHost
// narrows that to one parameter for each value, and the wide mark returns after each one.
class ScopedQuietChange
{
public:
    ScopedQuietChange (const void* instance, const juce::AudioProcessorParameter* parameter)
        : previous (quietChange)
    {
        quietChange = {instance, parameter};
    }
    ~ScopedQuietChange() { quietChange = previous; }

private:
    QuietChange previous;
};

// With one parameter marked, a change the processor makes to another parameter in response still
// reaches the host. A mark for one instance does not silence another instance on the same thread.
bool isQuiet (const void* instance, const juce::AudioProcessorParameter* parameter)
{
    return quietChange.instance == instance &&
           (quietChange.parameter == nullptr || quietChange.parameter == parameter);
}

// Text used as the host's key for the parameter. Without an ID of its own the parameter is known
// by its index, so the fourth one becomes "3" and its key changes if parameters are reordered.
juce::String identifierOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    return juce::String (parameter.getParameterIndex());
}

// The order here is the index order of getChunkIdFromIndex. A new entry also needs a case in
// getChunkName, makeChunk and setChunk.
constexpr uint32_t chunkIds[] = {TVAAX_CHUNK_CONTROLS, TVAAX_CHUNK_PLUGIN_STATE};

template <typename Method, Method method>
struct Thunk;

// Turns a member function into a plain function taking the handle first, deducing the argument
// list from the method's type. A signature that differs from the table's entry therefore fails to
// compile.
template <typename... Args, TvAaxResult (EffectInstance::*method) (Args...)>
struct Thunk<TvAaxResult (EffectInstance::*) (Args...), method>
{
    static TvAaxResult call (TvAaxEffectParameters* self, Args... args)
    {
        if (self == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;
        // The downcast is unchecked, so the handle must have come from create; only null is caught
        // above.
        return (static_cast<EffectInstance*> (self)->*method) (args...);
    }
};

#define TORVALE_AAX_THUNK(name) &Thunk<decltype (&EffectInstance::name), &EffectInstance::name>::call

void destroyInstance (TvAaxEffectParameters* self)
{
    // Deletes as the full type, because the host only holds the base handle. Null is harmless to
    // delete.
    delete static_cast<EffectInstance*> (self);
}

// Entries are matched by position, so their order must follow the fields of
// TvAaxEffectParametersFunctions. Two entries with the same signature could be swapped without a
// compile error.
const TvAaxEffectParametersFunctions functionTable{
    &destroyInstance,
    TORVALE_AAX_THUNK (initialize),
    TORVALE_AAX_THUNK (getNumberOfParameters),
    TORVALE_AAX_THUNK (getParameterInfo),
    TORVALE_AAX_THUNK (getParameterNormalizedValue),
    TORVALE_AAX_THUNK (setParameterNormalizedValue),
    TORVALE_AAX_THUNK (getParameterValueString),
    TORVALE_AAX_THUNK (getNumberOfChunks),
    TORVALE_AAX_THUNK (getChunkIdFromIndex),
    TORVALE_AAX_THUNK (getChunkName),
    TORVALE_AAX_THUNK (getChunkSize),
    TORVALE_AAX_THUNK (getChunk),
    TORVALE_AAX_THUNK (setChunk),
    TORVALE_AAX_THUNK (prepare),
    TORVALE_AAX_THUNK (render),
    TORVALE_AAX_THUNK (stopProcessing),
};
} // namespace

TvAaxEffectParameters* EffectInstance::create()
{
    // The host owns the result and gives it back through the table's destroy entry.
    auto* instance = new EffectInstance();
    TvAaxEffectParameters* handle = instance;
    // Registered as the base pointer, the same form the destructor removes and fromHandle looks
    // up.
    Module::get().addObject (handle);
    return handle;
}

EffectInstance* EffectInstance::fromHandle (TvAaxEffectParameters* handle)
{
    // The liveness check comes before the cast, so a stale or foreign pointer is turned into null
    // rather than used.
    return Module::get().isAlive (handle) ? static_cast<EffectInstance*> (handle) : nullptr;
}

EffectInstance::EffectInstance()
    : TvAaxEffectParameters{&functionTable}
{
    // Entries keep the processor's own order, which lets the listener callbacks use the
    // framework's parameter index directly as an index into hostParameters.
    for (auto* parameter : processor->getParameters())
    {
        hostParameters.push_back ({identifierOf (*parameter).toStdString(), parameter});
        parameter->addListener (this);
    }
    // The bypass goes last so that it shifts no index: with 10 processor parameters they take 0 to
    // 9 and the bypass is 10.
    hostParameters.push_back ({TVAAX_MASTER_BYPASS_ID, nullptr});

    processor->setPlayHead (this);
}

EffectInstance::~EffectInstance()
{
    // Unregistering comes first, so the teardown below works on an instance already taken off the
    // module's list.
    Module::get().removeObject (static_cast<TvAaxEffectParameters*> (this));

    // The editor always goes before its processor.
    if (gui != nullptr)
        gui->instanceGoing();

    for (auto& hostParameter : hostParameters)
        if (hostParameter.parameter != nullptr)
            hostParameter.parameter->removeListener (this);

    // Runs after the listeners are gone, so a parameter change made while resources are released
    // is not reported to the host.
    stopProcessing();
    processor->setPlayHead (nullptr);
}

bool EffectInstance::attachGui (GuiInstance& newGui)
{
    // A second GUI is refused rather than replacing the first, which would otherwise keep a
    // pointer to this instance that nobody clears.
    if (gui != nullptr)
        return false;
    gui = &newGui;
    return true;
}

void EffectInstance::detachGui (GuiInstance& oldGui)
{
    // Only the attached GUI can clear the link; a call from any other one changes nothing.
    if (gui == &oldGui)
        gui = nullptr;
}

TvAaxResult EffectInstance::initialize (const TvAaxController* newController)
{
    if (newController != nullptr && !hasUsableSize (newController))
        return TVAAX_ERR_BAD_STRUCT;

    // The struct is copied, so the caller's may go away, but its context pointer must stay valid
    // for later callbacks. Null resets every callback, and the instance then runs without
    // reporting to a host.
    controller = newController != nullptr ? *newController : TvAaxController{};
    return TVAAX_OK;
}

//==================================================================================================
const EffectInstance::HostParameter* EffectInstance::findParameter (const char* identifier) const
{
    if (identifier == nullptr)
        return nullptr;
    // Linear search with an exact, case-sensitive match; the first entry wins if two share an
    // identifier. The returned pointer stays good because the list does not change after
    // construction.
    for (const auto& hostParameter : hostParameters)
        if (hostParameter.identifier == identifier)
            return &hostParameter;
    return nullptr;
}

double EffectInstance::valueOf (const HostParameter& hostParameter) const
{
    return hostParameter.parameter != nullptr ? static_cast<double> (hostParameter.parameter->getValue())
                                              : masterBypass.load();
}

void EffectInstance::applyFromHost (const HostParameter& hostParameter, double value)
{
    if (hostParameter.parameter == nullptr)
    {
        // The bypass is stored as a switch: 0.7 becomes 1.0 and 0.49 becomes 0.0, and that is what
        // the host reads back.
        masterBypass.store (value >= 0.5 ? 1.0 : 0.0);
        return;
    }

    // Setting the value notifies all listeners, which the editor may depend on. The mark makes
    // this instance's own listener stay silent, so the host does not get its change echoed.
    const ScopedQuietChange quiet (this, hostParameter.parameter);
    hostParameter.parameter->setValueNotifyingHost (static_cast<float> (value));
}

void EffectInstance::tellHost (const HostParameter& hostParameter) const
{
    // Sends the current value rather than one passed in, so it must run after the change. It
    // ignores the quiet mark; callers decide whether to report.
    if (controller.parameterChanged != nullptr)
        controller.parameterChanged (controller.context, hostParameter.identifier.c_str(),
                                     valueOf (hostParameter));
}

TvAaxResult EffectInstance::getNumberOfParameters (int32_t* count)
{
    if (count == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    *count = static_cast<int32_t> (hostParameters.size());
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getParameterInfo (int32_t index, TvAaxParameterInfo* info)
{
    if (info == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    if (!hasUsableSize (info))
        return TVAAX_ERR_BAD_STRUCT;
    if (index < 0 || index >= static_cast<int32_t> (hostParameters.size()))
        return TVAAX_ERR_NO_MORE_ITEMS;

    const auto& hostParameter = hostParameters[static_cast<size_t> (index)];
    auto* parameter = hostParameter.parameter;
    const std::string name = parameter != nullptr ? parameter->getName (63).toStdString() : "Master Bypass";

    // The caller's structSize is kept across the reset, because it states how large the caller's
    // struct is and the reset would overwrite it.
    const auto structSize = info->structSize;
    *info = TvAaxParameterInfo{};
    info->structSize = structSize;
    if (copyText (hostParameter.identifier, info->identifier, sizeof (info->identifier)) != TVAAX_OK ||
        copyText (name, info->name, sizeof (info->name)) != TVAAX_OK)
        return TVAAX_ERR_BUFFER_TOO_SMALL;

    // The bypass has no framework parameter, so its facts are fixed here: off by default, two
    // steps, automatable.
    info->defaultValue = parameter != nullptr ? static_cast<double> (parameter->getDefaultValue()) : 0.0;
    info->numberOfSteps = parameter != nullptr ? parameter->getNumSteps() : 2;
    info->automatable = parameter == nullptr || parameter->isAutomatable() ? 1 : 0;
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getParameterNormalizedValue (const char* parameterId, double* value)
{
    if (parameterId == nullptr || value == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    const auto* hostParameter = findParameter (parameterId);
    if (hostParameter == nullptr)
        return TVAAX_ERR_UNKNOWN_ID;

    *value = valueOf (*hostParameter);
    return TVAAX_OK;
}

TvAaxResult EffectInstance::setParameterNormalizedValue (const char* parameterId, double value)
{
    if (parameterId == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    const auto* hostParameter = findParameter (parameterId);
    if (hostParameter == nullptr)
        return TVAAX_ERR_UNKNOWN_ID;
    // Not-a-number has to be refused before the limit below, which works by comparison and would
    // let it through.
    if (!std::isfinite (value))
        return TVAAX_ERR_INVALID_DATA;

    // Finite values outside the range are clamped, not refused: 1.2 is applied as 1.0 and -0.1 as
    // 0.0.
    applyFromHost (*hostParameter, juce::jlimit (0.0, 1.0, value));
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getParameterValueString (const char* parameterId, double normalisedValue,
                                                     int32_t maximumLength, char* buffer, int32_t capacity)
{
    if (parameterId == nullptr || buffer == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    const auto* hostParameter = findParameter (parameterId);
    if (hostParameter == nullptr)
        return TVAAX_ERR_UNKNOWN_ID;
    if (!std::isfinite (normalisedValue))
        return TVAAX_ERR_INVALID_DATA;

    // Formats the value asked about without touching the parameter, so a host can label any
    // position.
    const auto value = juce::jlimit (0.0, 1.0, normalisedValue);
    // Zero or a negative maximumLength means no limit from the host; 1024 is then merely what the
    // parameter is told.
    const int length = maximumLength > 0 ? maximumLength : 1024;
    auto text = hostParameter->parameter != nullptr
                    ? hostParameter->parameter->getText (static_cast<float> (value), length)
                    : juce::String (value >= 0.5 ? "On" : "Off");
    // A parameter may ignore the length it was given, so the limit is enforced here too.
    if (maximumLength > 0)
        text = text.substring (0, maximumLength);

    return copyText (text.toStdString(), buffer, capacity);
}

//==================================================================================================
TvAaxResult EffectInstance::getNumberOfChunks (int32_t* count)
{
    if (count == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    *count = static_cast<int32_t> (std::size (chunkIds));
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getChunkIdFromIndex (int32_t index, uint32_t* chunkId)
{
    if (chunkId == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    if (index < 0 || index >= static_cast<int32_t> (std::size (chunkIds)))
        return TVAAX_ERR_NO_MORE_ITEMS;
    *chunkId = chunkIds[index];
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getChunkName (uint32_t chunkId, char* buffer, int32_t capacity)
{
    switch (chunkId)
    {
        case TVAAX_CHUNK_CONTROLS:
            return copyText ("Complete Controls State", buffer, capacity);
        case TVAAX_CHUNK_PLUGIN_STATE:
            return copyText ("Plug-in State", buffer, capacity);
        default:
            return TVAAX_ERR_UNKNOWN_ID;
    }
}

bool EffectInstance::makeChunk (uint32_t chunkId, std::vector<uint8_t>& out)
{
    if (chunkId == TVAAX_CHUNK_PLUGIN_STATE)
    {
        // The processor's own opaque state. The master bypass belongs to this wrapper and is not
        // added, so only the controls chunk carries it.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto* bytes = static_cast<const uint8_t*> (state.getData());
        out.assign (bytes, bytes + state.getSize());
        return true;
    }

    if (chunkId == TVAAX_CHUNK_CONTROLS)
    {
        std::vector<ControlValue> values;
        for (const auto& hostParameter : hostParameters)
            values.push_back ({hostParameter.identifier, valueOf (hostParameter)});
        out = encodeControlsChunk (values);
        return true;
    }

    return false;
}

TvAaxResult EffectInstance::getChunkSize (uint32_t chunkId, uint32_t* size)
{
    if (size == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    // Builds the full chunk just to measure it. The size holds for the state at this moment; a
    // change before getChunk can alter it.
    std::vector<uint8_t> chunk;
    if (!makeChunk (chunkId, chunk))
        return TVAAX_ERR_UNKNOWN_ID;
    *size = static_cast<uint32_t> (chunk.size());
    return TVAAX_OK;
}

TvAaxResult EffectInstance::getChunk (uint32_t chunkId, void* buffer, uint32_t capacity, uint32_t* written)
{
    if (written == nullptr || (buffer == nullptr && capacity > 0))
        return TVAAX_ERR_NULL_ARGUMENT;
    std::vector<uint8_t> chunk;
    if (!makeChunk (chunkId, chunk))
        return TVAAX_ERR_UNKNOWN_ID;

    *written = static_cast<uint32_t> (chunk.size());
    // The needed size is already in written at this point, so a host whose buffer is too small can
    // allocate and call again; a null buffer with zero capacity works as a size query. Nothing is
    // copied partially.
    if (chunk.size() > capacity)
        return TVAAX_ERR_BUFFER_TOO_SMALL;
    if (!chunk.empty())
        std::memcpy (buffer, chunk.data(), chunk.size());
    return TVAAX_OK;
}

TvAaxResult EffectInstance::setChunk (uint32_t chunkId, const void* data, uint32_t size)
{
    if (data == nullptr && size > 0)
        return TVAAX_ERR_NULL_ARGUMENT;

    if (chunkId == TVAAX_CHUNK_PLUGIN_STATE)
    {
        // The framework takes the size as an int, so anything larger would turn negative in the
        // cast below.
        if (size > static_cast<uint32_t> (INT_MAX))
            return TVAAX_ERR_INVALID_DATA;
        {
            const ScopedQuietChange quiet (this, nullptr);
            processor->setStateInformation (data, static_cast<int> (size));
        }
        // The host is told only after the whole state is in, so it receives final values. The
        // bypass is skipped because this chunk does not restore it.
        for (const auto& hostParameter : hostParameters)
            if (hostParameter.parameter != nullptr)
                tellHost (hostParameter);
        return TVAAX_OK;
    }

    if (chunkId == TVAAX_CHUNK_CONTROLS)
    {
        // Decoding finishes before any value is applied, so a chunk the decoder rejects leaves the
        // instance as it was.
        const auto values = decodeControlsChunk (data, size);
        if (!values)
            return TVAAX_ERR_INVALID_DATA;
        {
            const ScopedQuietChange quiet (this, nullptr);
            // Unknown identifiers are skipped and parameters the chunk does not name keep their
            // values. If an identifier appears twice, the later value stands.
            for (const auto& value : *values)
                if (const auto* hostParameter = findParameter (value.identifier.c_str()))
                    applyFromHost (*hostParameter, value.normalisedValue);
        }
        // Every entry is reported, the bypass included, even those the chunk did not change.
        for (const auto& hostParameter : hostParameters)
            tellHost (hostParameter);
        return TVAAX_OK;
    }

    return TVAAX_ERR_UNKNOWN_ID;
}

//==================================================================================================
TvAaxResult EffectInstance::prepare (double sampleRate, int32_t maximumBlockSize, uint32_t inputStem,
                                     uint32_t outputStem)
{
    // A positive block size matters beyond the framework: render advances by it and would not end
    // with zero.
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0 || maximumBlockSize <= 0)
        return TVAAX_ERR_INVALID_DATA;

    const auto input = channelSetForStem (inputStem);
    const auto output = channelSetForStem (outputStem);
    if (!input || !output || std::max (input->size(), output->size()) > maximumChannels)
        return TVAAX_ERR_UNSUPPORTED;

    // Starting from the current layout changes only the first input and output bus, so any further
    // buses keep their channel sets. The support check precedes stopProcessing, so a refusal up to
    // here leaves an earlier preparation usable.
    auto layout = processor->getBusesLayout();
    layout.getChannelSet (true, 0) = *input;
    layout.getChannelSet (false, 0) = *output;
    if (!processor->checkBusesLayoutSupported (layout))
        return TVAAX_ERR_UNSUPPORTED;

    // The processor must be released before its layout changes. If setBusesLayout then fails, the
    // instance stays unprepared and render returns TVAAX_ERR_WRONG_STATE.
    stopProcessing();
    if (!processor->setBusesLayout (layout))
        return TVAAX_ERR_UNSUPPORTED;

    inputChannels = input->size();
    outputChannels = output->size();
    blockSize = maximumBlockSize;
    // Processing is in place, so the buffer needs the larger channel total over all buses. With
    // stereo in and out plus a stereo side input that is 4 channels, not 2. Allocating here spares
    // render from doing it.
    scratch.setSize (std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
                     blockSize);
    midi.ensureSize (0);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    // Set last, so render accepts audio only once everything it reads is in place.
    prepared = true;
    return TVAAX_OK;
}

TvAaxResult EffectInstance::render (const float* const* inputs, float* const* outputs, int32_t numSamples)
{
    if (!prepared)
        return TVAAX_ERR_WRONG_STATE;
    if (numSamples < 0)
        return TVAAX_ERR_INVALID_DATA;
    if (outputs == nullptr || inputs == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;

    // Read once, so a bypass change during the call takes effect from the next call and not
    // between two blocks.
    const bool bypassed = masterBypass.load (std::memory_order_relaxed) >= 0.5;

    // The host may ask for more than the prepared size: 1200 samples with a block size of 512 run
    // as 512, 512 and 176. Zero samples skip the loop and succeed.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int length = std::min (blockSize, numSamples - offset);

        // Inputs and outputs may alias; the block goes through the scratch buffer either way.
        for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
        {
            // Channels the host does not supply, such as extra outputs or side inputs, are cleared
            // so that the previous block's output is not heard as input.
            if (ch < inputChannels)
                scratch.copyFrom (ch, 0, inputs[ch] + offset, length);
            else
                scratch.clear (ch, 0, length);
        }

        // A view onto the scratch memory with this block's length, so the processor sees 176
        // samples in the last block above and not the full 512.
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), 0,
                                        length);
        {
            // Holding the framework's callback lock keeps the suspended check and the processing
            // together, against code that takes the same lock to change the processor.
            const juce::ScopedLock callbackLock (processor->getCallbackLock());
            if (processor->isSuspended())
                block.clear();
            else if (bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        }
        // Events the processor emitted are dropped here, or the next block would receive them as
        // input.
        midi.clear();

        for (int ch = 0; ch < outputChannels; ++ch)
            std::memcpy (outputs[ch] + offset, block.getReadPointer (ch),
                         sizeof (float) * static_cast<size_t> (length));
    }
    return TVAAX_OK;
}

TvAaxResult EffectInstance::stopProcessing()
{
    // Releases only after a successful prepare, so prepare, the host and the destructor can each
    // call it, repeatedly if need be.
    if (prepared)
        processor->releaseResources();
    prepared = false;
    return TVAAX_OK;
}

//==================================================================================================
void EffectInstance::parameterValueChanged (int parameterIndex, float)
{
    // Runs on whichever thread changed the parameter. The value argument is unused because
    // tellHost reads the current one.
    if (parameterIndex < 0 || parameterIndex >= static_cast<int> (hostParameters.size()))
        return;
    const auto& hostParameter = hostParameters[static_cast<size_t> (parameterIndex)];
    if (!isQuiet (this, hostParameter.parameter))
        tellHost (hostParameter);
}

void EffectInstance::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int> (hostParameters.size()))
        return;
    const auto* identifier = hostParameters[static_cast<size_t> (parameterIndex)].identifier.c_str();
    // Unlike values, gestures are not filtered by the quiet mark. Each callback is optional and
    // checked separately.
    const auto callback = gestureIsStarting ? controller.beginGesture : controller.endGesture;
    if (callback != nullptr)
        callback (controller.context, identifier);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> EffectInstance::getPosition() const
{
    // Asked anew on each call. Without a host callback the state is 0, which reads as neither
    // playing nor recording; tempo and time are left unset.
    const uint32_t state =
        controller.getTransportState != nullptr ? controller.getTransportState (controller.context) : 0u;
    PositionInfo position;
    position.setIsPlaying ((state & TVAAX_TRANSPORT_PLAYING) != 0);
    position.setIsRecording ((state & TVAAX_TRANSPORT_RECORDING) != 0);
    return position;
}
} // namespace torvale::aax
