// The built bundle loaded through JUCE's own VST3 hosting, the way JUCE-based hosts load it: a
// second copy of the framework, inside the module, next to the one in this test.

#include "ExpectedIdentity.h"
#include "PluginProcessor.h"
#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include "AudioTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Builds a layout with one input bus and one output bus, the only shape these tests ask for.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Scans the built bundle once for a test and creates instances from the description found. SetUp
// insists on exactly one description, which is why the tests can use types[0] without a check.
class JuceHostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (types, juce::String (rawhost::juceHostingPath()));
        ASSERT_EQ (types.size(), 1);
    }

    // Uses EXPECT because GoogleTest's ASSERT macros can only return from void functions. The
    // instance may therefore be null, and the callers check it themselves.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0,
                                                               int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static Channels process (juce::AudioPluginInstance& instance, const Channels& input, int blockSize)
    {
        return runHosted (instance, input, blockSize);
    }

    // Applies one layout to both sides and then prepares, in that order, because the channel count
    // has to be settled before playback is set up. A refused layout records a failure and leaves
    // this helper before prepareToPlay.
    static void prepare (juce::AudioPluginInstance& instance, int numChannels, double sampleRate,
                         int blockSize)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (instance.setBusesLayout (layoutOf (set, set)));
        instance.prepareToPlay (sampleRate, blockSize);
    }

    // Copies the same stretch out of the channels. The range is not checked, so start plus length
    // must not exceed the length of a channel: a start of 14400 with a length of 24000 takes
    // samples 14400 to 38399.
    static Channels slice (const Channels& source, int start, int length)
    {
        Channels result;
        for (const auto& channel : source)
            result.emplace_back (channel.begin() + start, channel.begin() + start + length);
        return result;
    }

    juce::VST3PluginFormat format;
    // Owns the descriptions, so a reference to types[0] is good for the length of the test.
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace

TEST_F (JuceHostedVst3, DescribesThePluginAsAHostListsIt)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, expected::name);
    EXPECT_EQ (description.descriptiveName, expected::name);
    EXPECT_EQ (description.manufacturerName, expected::vendor);
    EXPECT_EQ (description.version, expected::version);
    EXPECT_EQ (description.category, expected::subCategories);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 lists the plug-in from Contents/Resources/moduleinfo.json without creating it, so
    // the channel counts are not known until an instance exists.
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 0);
#else
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
#endif
    // Compared as files rather than as text, so that two spellings JUCE resolves to one path count
    // as equal.
    EXPECT_EQ (juce::File (description.fileOrIdentifier), juce::File (rawhost::juceHostingPath()));
}

TEST_F (JuceHostedVst3, InstanceAnswersTheFixedQuestions)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), expected::name);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_TRUE (instance->hasEditor());
    // Either one program or none is accepted here.
    EXPECT_LE (instance->getNumPrograms(), 1);

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const struct
    {
        const char* what;
        juce::AudioChannelSet in, out;
        bool accepted;
    } layouts[] = {
        {"mono to mono", mono, mono, true},
        {"stereo to stereo", stereo, stereo, true},
        {"mono to stereo", mono, stereo, false},
        {"stereo to mono", stereo, mono, false},
        {"5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false},
    };

    // These questions only ask whether a layout would be supported; the instance keeps its stereo
    // layout throughout.
    for (const auto& c : layouts)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }
}

TEST_F (JuceHostedVst3, ParametersCarryTheirIdsNamesDefaultsAndTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 4);
    // The bypass must be the same object as the last listed parameter, not an extra one beside the
    // list.
    EXPECT_EQ (instance->getBypassParameter(), parameters[3]);

    for (int i = 0; i < 4; ++i)
    {
        const auto& wanted = expected::parameters[i];
        SCOPED_TRACE (wanted.title);

        // Only the hosted parameter type offers getParameterID, so the cast has to succeed before
        // the ID can be read.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        // The hosting side gives the numeric VST3 ID as decimal text, for the threshold
        // "602006635".
        EXPECT_EQ (parameter->getParameterID(), juce::String (wanted.id));
        EXPECT_EQ (parameter->getName (100), wanted.title);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_NEAR (parameter->getDefaultValue(), expected::normalised (wanted, wanted.defaultValue), 1e-6);
        // A new instance must start on its defaults, not merely report them.
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6);
        EXPECT_EQ (parameter->isDiscrete(), wanted.isBypass);
        EXPECT_TRUE (parameter->isAutomatable());

        if (wanted.defaultText != nullptr)
        {
            EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), wanted.defaultText);
            EXPECT_EQ (parameter->getText (0.0f, 100), wanted.minimumText);
            EXPECT_EQ (parameter->getText (1.0f, 100), wanted.maximumText);
        }
    }

    // A plain -30 dB is (-30 + 80) / 70 of the range, about 0.714.
    EXPECT_NEAR (parameters[0]->getValueForText ("-30 dB"),
                 expected::normalised (expected::parameters[0], -30.0f), 1e-6);
    // Half way is -45 dB, and the extra 0.0001 adds only 0.007 dB, which the rounding to one
    // decimal must hide.
    EXPECT_EQ (parameters[0]->getText (0.5f + 1.0e-4f, 100), "-45.0 dB");
}

// Sets values in one instance, saves its state, and restores it in a second. The second is checked
// twice: by the parameter values it shows, and by its sound against the processor run in this
// process with the same settings.
TEST_F (JuceHostedVst3, StateFromOneInstanceRestoresValuesAndSoundInAnother)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    // Plain values in host order: threshold, attack, release. They differ from the defaults, so a
    // state that failed to load would show.
    const float plain[] = {-40.0f, 2.0f, 30.0f};

    auto first = createInstance (sampleRate, blockSize);
    ASSERT_NE (first, nullptr);
    prepare (*first, 2, sampleRate, blockSize);
    for (int i = 0; i < 3; ++i)
        first->getParameters()[i]->setValueNotifyingHost (
            (float) expected::normalised (expected::parameters[i], plain[i]));

    // Parameter changes reach the component with the next block, as in any host.
    process (*first, gateWorkout (2, sampleRate), blockSize);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // The first instance is gone before the second is made, which leaves the saved block as the
    // way the values get across.
    first.reset();

    auto second = createInstance (sampleRate, blockSize);
    ASSERT_NE (second, nullptr);
    // The state goes in before the layout and prepareToPlay, so the settings must survive both.
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected::parameters[i].title);
        // The values travel as normalised floats, so they are compared with a tolerance; -40 dB is
        // 40 / 70, about 0.571.
        EXPECT_NEAR (second->getParameters()[i]->getValue(),
                     expected::normalised (expected::parameters[i], plain[i]), 1e-6);
    }
    EXPECT_EQ (second->getParameters()[0]->getCurrentValueAsText(), "-40.0 dB");

    prepare (*second, 2, sampleRate, blockSize);
    const auto input = gateWorkout (2, sampleRate);
    // The reference takes its state from processorStateBlock, not from the saved block, so a fault
    // shared by saving and loading cannot hide in both sides.
    const auto wanted =
        runInProcess (processorStateBlock (plain[0], plain[1], plain[2]), input, sampleRate, {blockSize});
    EXPECT_EQ (firstDifference (process (*second, input, blockSize), wanted), "");
}

TEST_F (JuceHostedVst3, AudioMatchesTheProcessorInMonoAndStereo)
{
    // Blocks of 1000 and 77 samples are not powers of two, and the rates differ as well, so the
    // match cannot rest on one convenient size.
    const struct
    {
        int numChannels;
        double sampleRate;
        int blockSize;
    } cases[] = {{1, 44100.0, 32}, {1, 96000.0, 1000}, {2, 44100.0, 512}, {2, 88200.0, 77}};

    // Only the reference is given this state. The hosted instance is left as created, so its own
    // defaults must produce the same sound.
    const auto defaults = processorStateBlock (-68.0f, 26.0f, 200.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numChannels) + " channels, " + juce::String (c.sampleRate) +
                      " Hz, blocks of " + juce::String (c.blockSize));

        auto instance = createInstance (c.sampleRate, c.blockSize);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, c.numChannels, c.sampleRate, c.blockSize);

        // Default settings: the quiet passages sit below -68 dB.
        const auto input = gateWorkout (c.numChannels, c.sampleRate);
        const auto wanted = runInProcess (defaults, input, c.sampleRate, {c.blockSize});
        // Guards against an empty proof: if the gate left this input alone, a plug-in that did
        // nothing would match as well.
        ASSERT_FALSE (firstDifference (wanted, input).empty());
        EXPECT_EQ (firstDifference (process (*instance, input, c.blockSize), wanted), "");
    }
}

// Plays loud, quiet and loud stretches through one instance with the bypass on during the middle
// one. The result is compared with a reference that heard only the two loud stretches joined
// together.
TEST_F (JuceHostedVst3, HostBypassPassesAudioAndFreezesTheGateUntilReleased)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 240;
    // All three are whole numbers of blocks, so the block boundaries of the hosted runs fall where
    // those of the reference do. At 48 kHz they last 0.3, 0.5 and 0.3 seconds.
    const int before = 60 * blockSize, during = 100 * blockSize, after = 60 * blockSize;

    // Loud before and after; below the threshold while bypassed, where a running gate would close.
    const auto loud = testaudio::noise (before + after, -20.0f, 11);
    // The loud noise is made in one piece and cut in two around the quiet stretch, so both halves
    // joined are exactly the signal the reference hears. At -75 dB the middle lies 7 dB below the
    // default threshold of -68 dB.
    const Channels input{testaudio::join ({std::vector<float> (loud.begin(), loud.begin() + before),
                                           testaudio::steady (during, -75.0f),
                                           std::vector<float> (loud.begin() + before, loud.end())})};

    auto instance = createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 1, sampleRate, blockSize);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // The three runs share one instance, and the test depends on the gate's state carrying over
    // from one to the next.
    const auto first = process (*instance, slice (input, 0, before), blockSize);
    // Set between two runs, so the change should take effect from the first block of the next one.
    bypass->setValueNotifyingHost (1.0f);
    const auto bypassed = process (*instance, slice (input, before, during), blockSize);
    bypass->setValueNotifyingHost (0.0f);
    const auto last = process (*instance, slice (input, before + during, after), blockSize);

    EXPECT_EQ (firstDifference (bypassed, slice (input, before, during)), "")
        << "bypass must pass audio unchanged";

    // The gate must pick up exactly where it stopped: as if the bypassed stretch never happened.
    const Channels withoutBypass{loud};
    const auto wanted =
        runInProcess (processorStateBlock (-68.0f, 26.0f, 200.0f), withoutBypass, sampleRate, {blockSize});
    EXPECT_EQ (firstDifference (first, slice (wanted, 0, before)), "");
    // The hosted input resumes at before + during, but the reference has no quiet stretch, so the
    // matching samples start at before.
    EXPECT_EQ (firstDifference (last, slice (wanted, before, after)), "");

    // And a gate that had run through the quiet stretch would have come out closed.
    const auto ranThrough =
        runInProcess (processorStateBlock (-68.0f, 26.0f, 200.0f), input, sampleRate, {blockSize});
    // The control for the test: had the gate kept running during the bypass, the last stretch
    // would differ, so the match above really does show a frozen gate.
    EXPECT_FALSE (
        firstDifference (slice (ranThrough, before + during, after), slice (wanted, before, after)).empty());
}

// Works on the processor directly, without the module, so the gate's inner fields can be read. A
// quiet signal first moves them away from their starting values; loud blocks are then sent through
// the bypass, and nothing may change.
TEST (BypassedProcessing, LeavesTheGateAndItsPublishedValuesAsTheyWere)
{
    // The binding's bypass calls the processor's bypassed routine, the framework's default.
    TORVALEAudioProcessor processor;
    processor.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    processor.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;

    // 4800 samples last 100 ms at 48 kHz, and -75 dB lies below the default threshold of -68 dB.
    auto quiet = testaudio::toBuffer (testaudio::steady (4800, -75.0f), 2);
    processor.processBlock (quiet, midi);

    const auto& gate = processor.getGate();
    // make_tuple copies the fields, while gate is a reference to the live object, so the later
    // comparison sets old values against current ones.
    const auto gateBefore = std::make_tuple (gate.levelDb, gate.gainReductionDb, gate.gateOpen,
                                             gate.holdSamplesLeft, gate.windowIndex, gate.windowSum);
    const float reductionBefore[] = {processor.channelReductionDb[0].load(),
                                     processor.channelReductionDb[1].load()};
    const bool presentBefore = processor.signalPresent.load();
    // With no reduction to begin with, an unchanged value afterwards would say little.
    ASSERT_GT (reductionBefore[0], 0.0f) << "set-up: the gate should be pulling the quiet signal down";

    // Far above the threshold, so a gate that listened during the bypass would be pushed to open
    // and its level and window would move.
    const auto loud = testaudio::toBuffer (testaudio::noise (480, -10.0f, 2), 2);
    for (int block = 0; block < 20; ++block)
    {
        // A fresh copy for each block, because the processor works in place and loud must stay
        // intact for the comparison. The check is made on bytes, so even the smallest change in a
        // sample fails.
        auto buffer = loud;
        processor.processBlockBypassed (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (
                std::memcmp (buffer.getReadPointer (ch), loud.getReadPointer (ch), 480 * sizeof (float)), 0);
    }

    // Exact equality is right even for the floats, since values nobody writes cannot drift.
    EXPECT_EQ (std::make_tuple (gate.levelDb, gate.gainReductionDb, gate.gateOpen, gate.holdSamplesLeft,
                                gate.windowIndex, gate.windowSum),
               gateBefore);
    // The published values are checked apart from the gate's own fields, as the processor holds
    // them separately.
    EXPECT_EQ (processor.channelReductionDb[0].load(), reductionBefore[0]);
    EXPECT_EQ (processor.channelReductionDb[1].load(), reductionBefore[1]);
    EXPECT_EQ (processor.signalPresent.load(), presentBefore);
}
