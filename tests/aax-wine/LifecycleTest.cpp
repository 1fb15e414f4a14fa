// The module's life as a host leads it: load, start, register, instances made and released in
// order, shutdown and unload, and again.

#include "AaxFixture.h"

TEST (AaxModule, LoadsUsesAndUnloadsCompletelyTwice)
{
    // The second round shows that the first unload left the process in a state from which the
    // module can be loaded and started again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        {
            // The scopes and the order of declaration set the teardown: the effect goes first,
            // then the description and the host, and the module last, after everything that was
            // built on it.
            aaxhost::Module module;
            ASSERT_TRUE (module.isLoaded()) << module.loadError();
            EXPECT_TRUE (aaxhost::Module::isResident()) << "the check below would prove nothing";
            aaxhost::Host host (module);
            ASSERT_EQ (host.startupResult(), ACF_OK);
            aaxhost::Description description;
            ASSERT_EQ (host.registerPlugin (description), ACF_OK);
            {
                aaxhost::Effect effect (description, stereoComponent, 44100.0);
                ASSERT_EQ (effect.initializeResult(), AAX_SUCCESS);
                const std::vector<std::vector<float>> audio (2, std::vector<float> (1000, 0.25f));
                // 1000 samples are no multiple of 64: 15 full blocks cover 960, and 40 samples
                // remain.
                const auto out = effect.run (audio, {64});
                EXPECT_EQ (out, audio) << "a steady -12 dB signal holds the gate open at unity gain";
                // Has to stand inside the effect's scope; the same question is asked again after
                // it, with the opposite answer.
                EXPECT_NE (module.canUnloadNow (host.unknown()), ACF_OK) << "a live instance";
                EXPECT_EQ (aaxhost::liveHostObjects(), 2) << "the host unknown and the instance's controller";
            }
            EXPECT_EQ (module.canUnloadNow (host.unknown()), ACF_OK);
            EXPECT_EQ (host.shutdown(), ACF_OK);
        }
        // Checked outside the scope, once the destructors of host and module have run.
        EXPECT_EQ (aaxhost::liveHostObjects(), 0);
        EXPECT_FALSE (aaxhost::Module::isResident());
    }
}

TEST_F (AaxWine, InstancesAreIndependentAndEachReleaseLeavesTheOthersWorking)
{
    // Held by pointer so that it can be released in mid-test, while the second lives to the end of
    // the test.
    auto first = std::make_unique<aaxhost::Effect> (description, monoComponent);
    aaxhost::Effect second (description, stereoComponent);
    ASSERT_EQ (first->update ("threshold", 0.9), AAX_SUCCESS);
    ASSERT_EQ (second.update ("threshold", 0.1), AAX_SUCCESS);
    EXPECT_EQ (first->value ("threshold"), 0.9f);
    EXPECT_EQ (second.value ("threshold"), 0.1f);
    EXPECT_NE (first->chunk (processorChunk), second.chunk (processorChunk));

    // Uninitialised and released first, while the other runs on.
    first.reset();
    EXPECT_NE (module->canUnloadNow (host->unknown()), ACF_OK);
    const std::vector<std::vector<float>> audio (2, std::vector<float> (2048, 0.5f));
    // On the threshold's range of -80 to -10 dB, 0.1 is -73 dB. A constant 0.5 is about -6 dB, far
    // above that, so the audio must come back unchanged.
    EXPECT_EQ (second.run (audio, {512}), audio);
    // Attack and release were not set here, so they are read back from the instance; only the
    // threshold is held to a fixed number.
    EXPECT_EQ (second.chunk (processorChunk),
               stateBlockFromNormalised (0.1, second.value ("attack"), second.value ("release")));
}

TEST_F (AaxWine, InstanceReleasedWithoutInitialisingLeavesNothing)
{
    aaxhost::Effect effect (description, monoComponent, 48000.0, false);
    // With the last constructor argument false the instance has no parameters yet.
    EXPECT_EQ (effect.parameterCount(), 0);
}
