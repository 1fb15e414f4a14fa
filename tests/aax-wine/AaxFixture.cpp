/*
 * Brings the module up and down around each test and builds the state blocks that tests compare
 * with. SetUp loads, starts and registers; TearDown undoes this in reverse and checks at each
 * stage that neither side still holds an object of the other.
 */
#include "AaxFixture.h"

#include "StateBlocks.h"

#include "PluginProcessor.h"

void AaxWine::SetUp()
{
    module = std::make_unique<aaxhost::Module>();
    ASSERT_TRUE (module->isLoaded()) << module->loadError();
    host = std::make_unique<aaxhost::Host> (*module);
    ASSERT_EQ (host->startupResult(), ACF_OK);
    ASSERT_EQ (host->registerPlugin (description), ACF_OK);
}

void AaxWine::TearDown()
{
    // SetUp stops at its first failed assertion, and TearDown still runs, possibly without a host.
    if (host == nullptr)
        return;
    EXPECT_EQ (module->canUnloadNow (host->unknown()), ACF_OK) << "an object of the module is still alive";
    EXPECT_EQ (host->shutdown(), ACF_OK);
    // The host goes before the module, because its destructor may still call into the loaded
    // library.
    host.reset();
    EXPECT_EQ (aaxhost::liveHostObjects(), 0) << "the module kept a reference to a host object";
    module.reset();
    EXPECT_FALSE (aaxhost::Module::isResident()) << "the module stayed loaded after FreeLibrary";
}

std::vector<uint8_t> stateBlock (float thresholdDb, float attackMs, float releaseMs)
{
    const auto block = processorStateBlock (thresholdDb, attackMs, releaseMs);
    return {block.begin(), block.end()};
}

std::vector<uint8_t> stateBlockFromNormalised (double threshold, double attack, double release)
{
    TORVALEAudioProcessor processor;
    const std::pair<const char*, double> values[] = {
        {"threshold", threshold}, {"attack", attack}, {"release", release}};
    for (const auto& [id, value] : values)
        processor.parameters.getParameter (id)->setValueNotifyingHost (static_cast<float> (value));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return {bytes, bytes + block.getSize()};
}
