/*
 * Brings the module to the state the tests start from, takes it down again, and drives a second,
 * in-process copy of the processor as a reference. SetUp opens the module, starts it and registers
 * into the recording collection, from which the two procedure getters then read their create
 * functions. TearDown undoes this in reverse and fails if a test left an object alive.
 * InProcessPlugin needs prepare before process.
 */
#include "AaxFixture.h"

void AaxHostTest::SetUp()
{
    module = std::make_unique<aaxhost::LoadedModule>();
    ASSERT_TRUE (module->isOpen()) << module->loadError();
    host = trace.host();
    // Puts trace events in the same list as the description calls, so tests can check their
    // relative order; it has to be set before registration creates its processor.
    trace.timeline = &description.calls;
    ASSERT_EQ (api().startup (&host), TVAAX_OK);
    collection = description.collection();
    ASSERT_EQ (api().registerPlugin (&host, &collection), TVAAX_OK);
}

void AaxHostTest::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the module may not have
    // opened.
    if (module == nullptr || !module->isOpen())
        return;
    EXPECT_EQ (api().canUnloadNow (&host), TVAAX_OK) << "a test left an object of the module alive";
    EXPECT_EQ (api().shutdown (&host), TVAAX_OK);
    module.reset();
}

TvAaxProcedure AaxHostTest::effectParametersProcedure() const
{
    return description.onlyEffect().procedure (TVAAX_PROC_CREATE_EFFECT_PARAMETERS);
}

TvAaxProcedure AaxHostTest::guiProcedure() const
{
    return description.onlyEffect().procedure (TVAAX_PROC_CREATE_GUI);
}

//==================================================================================================
InProcessPlugin::InProcessPlugin()
    : plugin (createPluginFilter())
{
}

// An id that matches no parameter changes nothing and reports nothing.
void InProcessPlugin::setNormalised (const char* id, float value)
{
    for (auto* parameter : plugin->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID == id)
                parameter->setValueNotifyingHost (value);
}

void InProcessPlugin::prepare (double sampleRate, int blockSize, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
}

void InProcessPlugin::process (std::vector<std::vector<float>>& channels, int blockSize)
{
    const int length = static_cast<int> (channels.front().size());
    std::vector<float*> pointers (channels.size());
    juce::MidiBuffer midi;
    // Works in place on the caller's samples; the last block may be short. 100 samples with a
    // block size of 64 run as 64 and then 36. The first channel's length is used for the others
    // too.
    for (int offset = 0; offset < length; offset += blockSize)
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            pointers[ch] = channels[ch].data() + offset;
        juce::AudioBuffer<float> block (pointers.data(), static_cast<int> (pointers.size()),
                                        std::min (blockSize, length - offset));
        plugin->processBlock (block, midi);
    }
}

std::vector<uint8_t> InProcessPlugin::state()
{
    juce::MemoryBlock block;
    plugin->getStateInformation (block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return {bytes, bytes + block.getSize()};
}
