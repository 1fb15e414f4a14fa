/*
 * Runs the gate inside the host's plug-in lifecycle and carries its settings and results across
 * threads. Each block reads the three parameter atomics once, passes the input channels through
 * the engine in place, and publishes the reduction, the signal flag and the transport flag as
 * relaxed atomics. The engine's state is cleared on construction, prepare and reset. Saved state
 * is the parameter tree as XML, and both restoring and testing a block go through readStateBlock.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "StateText.h"

#include <cmath>

namespace
{
// Becomes the root tag of the saved XML, which readStateBlock compares on restore: renaming it
// would make every session saved so far be refused.
const juce::Identifier stateType{"TorvaleParameters"};

// A block that names our tree but carries values that are not numbers would put NaN into the
// gate; such a block counts as damaged and is ignored like any other.
bool holdsOnlyFiniteValues (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
    {
        if (!child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value").trim();
        const double value = text.getDoubleValue();
        // The finite test follows the cast because 1e39 is finite as a double but infinite as a
        // float. The text tests turn down these spellings whatever number the parser makes of
        // them.
        if (!std::isfinite ((float) value) || text.containsIgnoreCase ("nan") ||
            text.containsIgnoreCase ("inf"))
            return false;
    }
    return true;
}
} // namespace

TORVALEAudioProcessor::TORVALEAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createParameterLayout())
{
    // Looked up by ID once here, so processBlock reads the atomics without a string search.
    thresholdValue = parameters.getRawParameterValue (ParameterIDs::threshold);
    attackValue = parameters.getRawParameterValue (ParameterIDs::attack);
    releaseValue = parameters.getRawParameterValue (ParameterIDs::release);
    resetGateState();
}

const juce::String TORVALEAudioProcessor::getName() const
{
    return "TORVALE";
}

void TORVALEAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    resetGateState();
}

void TORVALEAudioProcessor::releaseResources() {}

// Hosts reset a plug-in when the stream stops or jumps (VST3 on leaving processing, CLAP's reset):
// the gate starts from silence again, as after prepareToPlay.
void TORVALEAudioProcessor::reset()
{
    resetGateState();
}

void TORVALEAudioProcessor::resetGateState() noexcept
{
    gate.reset();
    // The engine's reset does not reach these published copies; left alone, they would show the
    // last block's reduction until the next one.
    for (auto& value : channelReductionDb)
        value.store (0.0f, std::memory_order_relaxed);
}

bool TORVALEAudioProcessor::readTransportRunning() const noexcept
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying() || position->getIsRecording();
    return false;
}

void TORVALEAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // While the gate is open the smoothed gain decays geometrically toward 0 dB. Flushing
    // denormals spares the slow arithmetic of that tail and lets it land on exactly 0, where the
    // engine skips the multiply.
    juce::ScopedNoDenormals noDenormals;

    // Stored ahead of the early return, so the flag stays current even without input channels.
    transportRunning.store (readTransportRunning(), std::memory_order_relaxed);

    const int numIn = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (numIn == 0)
        return;

    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    const GateEngine::Settings settings{thresholdValue->load (std::memory_order_relaxed),
                                        attackValue->load (std::memory_order_relaxed),
                                        releaseValue->load (std::memory_order_relaxed)};

    const bool audible = gate.process (buffer.getArrayOfWritePointers(), numIn, numSamples, currentSampleRate,
                                       settings, channelReductionDb.data());
    // Judged on channel 0 after gating: an input RMS of 0.1 under a gate settled at -48 dB leaves
    // about 0.0004, below 0.001, and counts as no signal. An empty block does too.
    signalPresent.store (audible, std::memory_order_relaxed);
}

double TORVALEAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TORVALEAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TORVALEAudioProcessor::producesMidi() const
{
    return false;
}

bool TORVALEAudioProcessor::isMidiEffect() const
{
    return false;
}

bool TORVALEAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* TORVALEAudioProcessor::createEditor()
{
    return new TORVALEAudioProcessorEditor (*this);
}

int TORVALEAudioProcessor::getNumPrograms()
{
    return 1;
}

int TORVALEAudioProcessor::getCurrentProgram()
{
    return 0;
}

// The one program is the default settings: hosts list it as the "Default" preset, and picking that
// after a change has to bring the defaults back.
void TORVALEAudioProcessor::setCurrentProgram (int index)
{
    if (index != 0)
        return;

    // Both calls use the normalised 0 to 1 scale: the threshold's -68 dB on -80 to -10 is 12 / 70,
    // about 0.17.
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// Hosts list the one program in their preset menus, and a nameless entry shows up blank there.
const juce::String TORVALEAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

void TORVALEAudioProcessor::changeProgramName (int, const juce::String&) {}

void TORVALEAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState first flushes current parameter values into the tree, which may lag behind them.
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> TORVALEAudioProcessor::readStateBlock (const void* data,
                                                                         int sizeInBytes) const
{
    if (!StateText::isSafeToParse (data, sizeInBytes))
        return {};

    auto xml = getXmlFromBinary (data, sizeInBytes);
    // The null test has to come first, since the other two dereference the parsed XML.
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()) || !holdsOnlyFiniteValues (*xml))
        return {};
    return xml;
}

bool TORVALEAudioProcessor::acceptsState (const void* data, int sizeInBytes) const
{
    return readStateBlock (data, sizeInBytes) != nullptr;
}

void TORVALEAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused block leaves the current settings untouched.
    if (const auto xml = readStateBlock (data, sizeInBytes))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool TORVALEAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    // Two disabled buses are equal and pass the test above; this one turns them down.
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TORVALEAudioProcessor();
}
