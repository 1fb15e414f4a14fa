// TORVALE.clap driven by the project's own CLAP host (ClapHost.h), against the VST3 module and the
// in-process processor on the same input and settings.

#include "ClapHost.h"

#include "RawHost.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include <Parameters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace claphost;

namespace
{
// Loads the built module through its CLAP entry and checks the descriptor, ports, parameters,
// state and audio a host would get from it. The fixture supplies a loaded module and a host, and
// the test bodies create the instances, so those are gone before the module closes. Audio is
// judged by running the same generated input through two paths and asking firstDifference for the
// first mismatch, where an empty string means equal. The last test stands outside the fixture
// because it checks that the module leaves the process, which a copy held by the fixture would
// prevent.
class Clap : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies use the module's entry
    // and factory without asking again whether it loaded.
    void SetUp() override { ASSERT_TRUE (module.isLoaded()) << module.error(); }

    // Declared before the host, so it is destroyed after it. GoogleTest builds a new fixture for
    // each test, so nothing set in one test's instance or host reaches the next.
    Module module;
    Host host;
};

// Passes a state through a VST3 instance, restore then save, and keeps only the processor's part
// of what comes back. If the saved state cannot be split the result is empty, which fails a
// comparison with a real block instead of crashing.
std::vector<char> vst3ProcessorBlock (const std::vector<char>& state)
{
    rawhost::LoadedModule vst3;
    auto factory = vst3.factory();
    rawhost::RawPlugin plugin (*factory);
    plugin.restoreState (state);
    const auto parts = splitVst3State (plugin.saveState());
    return parts ? parts->processorBlock : std::vector<char>{};
}

// A refusal comes back as a text that matches no expected display, so it shows up as a plain
// mismatch in the caller's comparison.
std::string valueText (const Plugin& plugin, clap_id id, double value)
{
    char buffer[CLAP_NAME_SIZE] = {};
    if (!plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS)
             ->value_to_text (plugin.get(), id, value, buffer, sizeof (buffer)))
        return "(refused)";
    return text (buffer, sizeof (buffer));
}

// Keeps a refused text apart from a text that reads as zero: a refusal gives nullopt, not 0.0.
std::optional<double> textValue (const Plugin& plugin, clap_id id, const char* display)
{
    double value = 0.0;
    if (!plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS)
             ->text_to_value (plugin.get(), id, display, &value))
        return std::nullopt;
    return value;
}
} // namespace

TEST_F (Clap, EntryFactoryAndDescriptorSayWhoThePlugInIs)
{
    EXPECT_TRUE (clap_version_is_compatible (module.pluginEntry()->clap_version));
    // An unknown factory id must give null: hosts probe for factories this way and take any other
    // answer as a usable one.
    EXPECT_EQ (module.pluginEntry()->get_factory ("no.such.factory"), nullptr);
    const auto* factory = module.factory();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.oskeldaudio.torvale");
    EXPECT_STREQ (d->name, "TORVALE");
    EXPECT_STREQ (d->vendor, "OSKELD AUDIO");
    EXPECT_STREQ (d->version, "1.4.0");
    EXPECT_STREQ (d->url, TORVALE_EXPECTED_WEBSITE);
    std::vector<std::string> features;
    // CLAP ends the feature list with a null pointer, not a count. The comparison below is of
    // vectors, so the order of the features matters as well as their presence.
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string>{CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_GATE,
                                                   CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO}));

    // An id the factory does not make gives no instance.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), "com.oskeldaudio.other"), nullptr);

    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    EXPECT_EQ (plugin.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS)->count (plugin.get(), true),
               0u);
    EXPECT_EQ (plugin.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS)->count (plugin.get(), false),
               0u);
    EXPECT_EQ (plugin.extension<clap_plugin_latency> (CLAP_EXT_LATENCY)->get (plugin.get()), 0u);
    // Latency is read on both sides of this activation, so a value that changed once the sample
    // rate is known would be caught.
    ASSERT_TRUE (plugin.activate (48000.0, 512));
    EXPECT_EQ (plugin.extension<clap_plugin_tail> (CLAP_EXT_TAIL)->get (plugin.get()), 0u);
    EXPECT_EQ (plugin.extension<clap_plugin_latency> (CLAP_EXT_LATENCY)->get (plugin.get()), 0u);
}

TEST_F (Clap, OffersStereoAndMonoAsPortConfigurationsAndTheChosenOneHolds)
{
    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());

    const auto configs = portConfigs (plugin);
    ASSERT_EQ (configs.size(), 2u);
    for (const auto& [index, channels, type, name] :
         {std::tuple{0u, 2u, CLAP_PORT_STEREO, "Stereo"}, std::tuple{1u, 1u, CLAP_PORT_MONO, "Mono"}})
    {
        const auto& c = configs[index];
        SCOPED_TRACE (name);
        // Here the id must equal the index. The select calls in this file rely on it, passing 0
        // for stereo and 1 for mono.
        EXPECT_EQ (c.id, index);
        EXPECT_EQ (text (c.name, sizeof (c.name)), name);
        EXPECT_EQ (c.input_port_count, 1u);
        EXPECT_EQ (c.output_port_count, 1u);
        EXPECT_TRUE (c.has_main_input && c.has_main_output);
        EXPECT_EQ (c.main_input_channel_count, channels);
        EXPECT_EQ (c.main_output_channel_count, channels);
        EXPECT_STREQ (c.main_input_port_type, type);
        EXPECT_STREQ (c.main_output_port_type, type);
    }

    const auto* select = plugin.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    // Mono, stereo, mono again: the switch is tried in both directions, and it ends on the second
    // configuration, so the refusals below cannot pass by falling back to the first.
    for (const auto& [config, channels] : {std::pair{1u, 1u}, std::pair{0u, 2u}, std::pair{1u, 1u}})
    {
        ASSERT_TRUE (select->select (plugin.get(), config));
        for (const bool isInput : {true, false})
        {
            const auto p = ports (plugin, isInput);
            ASSERT_EQ (p.size(), 1u);
            EXPECT_EQ (p[0].channel_count, channels);
            EXPECT_STREQ (p[0].port_type, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
            EXPECT_TRUE (p[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
            // A valid pair id tells the host that the port may share its buffer with the port on
            // the other side.
            EXPECT_NE (p[0].in_place_pair, CLAP_INVALID_ID);
        }
    }
    // The ids are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE (select->select (plugin.get(), 2u));
    // Still mono after the refused choice; and none can be made while active.
    EXPECT_EQ (ports (plugin, true)[0].channel_count, 1u);
    // From here the choice is locked. Stereo is a valid id, so the refusal that follows can only
    // come from the instance being active.
    ASSERT_TRUE (plugin.activate (48000.0, 256));
    EXPECT_FALSE (select->select (plugin.get(), 0u));
    EXPECT_EQ (ports (plugin, false)[0].channel_count, 1u);
}

TEST_F (Clap, ParametersInTheirOwnUnitsWithTheirTextsBothWays)
{
    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    const auto* params = plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_EQ (params->count (plugin.get()), 3u);

    uint32_t index = 0;
    // Walks the specs and the plug-in's indices in step, so a parameter reported in another order
    // fails on its name, not just on its range.
    for (const auto& spec : ParameterSpecs::all)
    {
        SCOPED_TRACE (spec.name);
        clap_param_info info{};
        ASSERT_TRUE (params->get_info (plugin.get(), index++, &info));
        EXPECT_EQ (text (info.name, sizeof (info.name)), spec.name); // host order
        // The framework's hash of the parameter's id, as its VST3 wrapper uses.
        EXPECT_EQ (info.id, (clap_id) juce::String (spec.id).hashCode());
        EXPECT_FLOAT_EQ ((float) info.min_value, spec.minimum);
        EXPECT_FLOAT_EQ ((float) info.max_value, spec.maximum);
        EXPECT_NEAR (info.default_value, spec.defaultValue, 1.0e-5);
        EXPECT_NEAR (plugin.value (spec.name), spec.defaultValue, 1.0e-5);
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_STEPPED);
    }

    const auto threshold = *plugin.paramInfo ("Threshold");
    const auto attack = *plugin.paramInfo ("Attack");
    const auto release = *plugin.paramInfo ("Release");
    struct TextCase
    {
        clap_id id;
        double value;
        const char* display;
    };
    // Each case goes both ways: the value must give exactly this text, and the text must give the
    // value back within a small tolerance. For example 0.1 becomes "0.1 ms" and is read as 0.1
    // again.
    for (const auto& c :
         {TextCase{threshold.id, -45.0, "-45.0 dB"}, TextCase{threshold.id, -80.0, "-80.0 dB"},
          TextCase{attack.id, 12.0, "12.0 ms"}, TextCase{attack.id, 0.1, "0.1 ms"},
          TextCase{release.id, 260.0, "260.0 ms"}, TextCase{release.id, 500.0, "500.0 ms"}})
    {
        SCOPED_TRACE (c.display);
        EXPECT_EQ (valueText (plugin, c.id, c.value), c.display);
        const auto back = textValue (plugin, c.id, c.display);
        ASSERT_TRUE (back.has_value());
        EXPECT_NEAR (*back, c.value, 1.0e-4);
    }
    // Typed without the unit, or out of range: the nearest value the parameter holds.
    EXPECT_NEAR (*textValue (plugin, threshold.id, "-33"), -33.0, 1.0e-4);
    // 9000 lies above the release range, so the answer is its upper end, 500, and not a refusal.
    EXPECT_NEAR (*textValue (plugin, release.id, "9000"), 500.0, 1.0e-4);

    // Changes from the host (flush, with no audio running) land in the plug-in's own units; values
    // outside the range are held at its ends.
    for (const auto& [name, sent, held] :
         {std::tuple{"Threshold", -45.0, -45.0}, std::tuple{"Attack", 12.0, 12.0},
          std::tuple{"Release", 260.0, 260.0}, std::tuple{"Threshold", 20.0, -10.0},
          std::tuple{"Attack", -5.0, 0.1}})
    {
        SCOPED_TRACE (name);
        // The two out-of-range cases follow in-range ones for the same parameter, so a dropped
        // event would show. Threshold stands at -45 when 20 is sent, and must read -10 afterwards;
        // attack goes from 12 to 0.1 when -5 is sent.
        plugin.setByFlush (name, sent);
        EXPECT_NEAR (plugin.value (name), held, 1.0e-4);
    }
    // The host's own changes come back to it as no output events.
    EXPECT_TRUE (plugin.flushOut().empty());
}

TEST_F (Clap, ParameterEventsInProcessGateAsTheVst3ModuleDoesAtThoseSettings)
{
    constexpr double rate = 48000.0;
    const auto input = gateWorkout (2, rate);
    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    // The changes are due at frame 0, so they arrive with the first block and must hold from its
    // first sample. Applied any later, the output would part from the reference, which has these
    // settings before audio starts.
    const auto changed =
        plugin.run (input, rate, {512}, {{0, "Threshold", -40.0}, {0, "Attack", 2.0}, {0, "Release", 30.0}});
    EXPECT_NEAR (plugin.value ("Threshold"), -40.0, 1.0e-4);
    EXPECT_NEAR (plugin.value ("Attack"), 2.0, 1.0e-4);
    EXPECT_NEAR (plugin.value ("Release"), 30.0, 1.0e-4);
    const auto wanted =
        rawhost::runFreshInstance (processorStateBlock (-40.0f, 2.0f, 30.0f), input, rate, {512});
    // Guards the comparison below: if the gate let the input through untouched, two outputs could
    // agree without the settings having mattered.
    ASSERT_NE (firstDifference (wanted, input), "") << "the workout never moved the gate";
    EXPECT_EQ (firstDifference (changed, wanted), "");
    // The defaults gate differently: the events were what made the difference.
    EXPECT_NE (firstDifference (Plugin (module, host).run (input, rate, {512}), wanted), "");
}

TEST_F (Clap, AudioEqualsTheVst3ModuleSampleForSample)
{
    struct AudioCase
    {
        int channels;
        double rate;
        std::vector<int> blocks;
        float threshold, attack, release;
    };
    // The block lists cover single samples, large blocks and uneven mixes. A list repeats until
    // the input ends, so {64, 1, 333} comes round every 398 frames and shifts the block edges
    // against the signal.
    for (const auto& c :
         {AudioCase{2, 44100.0, {512}, -40.0f, 2.0f, 30.0f}, AudioCase{1, 44100.0, {1}, -40.0f, 2.0f, 30.0f},
          AudioCase{2, 48000.0, {4096}, -55.0f, 0.1f, 5.0f},
          AudioCase{1, 48000.0, {64, 1, 333}, -30.0f, 20.0f, 150.0f},
          AudioCase{2, 96000.0, {1, 4096, 17}, -45.0f, 12.0f, 260.0f},
          AudioCase{1, 96000.0, {2048}, -68.0f, 26.0f, 200.0f}})
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string ((int) c.rate) +
                      " Hz, first block " + std::to_string (c.blocks[0]));
        const auto state = processorStateBlock (c.threshold, c.attack, c.release);
        const auto input = gateWorkout (c.channels, c.rate);
        Plugin plugin (module, host);
        ASSERT_TRUE (plugin.isCreated());
        // Has to come before run, which activates the instance: a configuration cannot be chosen
        // while it is active.
        ASSERT_TRUE (plugin.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG)
                         ->select (plugin.get(), c.channels == 1 ? 1u : 0u));
        ASSERT_TRUE (plugin.loadState (state));
        const auto fromClap = plugin.run (input, c.rate, c.blocks);
        const auto fromVst3 = rawhost::runFreshInstance (state, input, c.rate, c.blocks);
        ASSERT_NE (firstDifference (fromVst3, input), "") << "the workout never moved the gate";
        EXPECT_EQ (firstDifference (fromClap, fromVst3), "");
    }
}

TEST_F (Clap, StateIsTheProcessorBlockByteForByteAndMovesToASecondInstanceAsNoEditOfItsOwn)
{
    const auto block = processorStateBlock (-45.0f, 12.0f, 260.0f);
    Plugin first (module, host);
    ASSERT_TRUE (first.isCreated());
    first.setByFlush ("Threshold", -45.0);
    first.setByFlush ("Attack", 12.0);
    first.setByFlush ("Release", 260.0);
    const auto saved = first.saveState();
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (*saved, block);
    // The same block sent through the VST3 module must come back unchanged too, so a session's
    // processor state means the same in both formats.
    EXPECT_EQ (*saved, vst3ProcessorBlock (block));

    Plugin second (module, host);
    // Taken after the flushes above, because both instances share this host and its count may
    // already have moved. Only what the second instance adds is judged.
    const int dirtyBefore = host.stateMarkedDirty;
    ASSERT_TRUE (second.loadState (*saved));
    EXPECT_NEAR (second.value ("Threshold"), -45.0, 1.0e-4);
    EXPECT_NEAR (second.value ("Attack"), 12.0, 1.0e-4);
    EXPECT_NEAR (second.value ("Release"), 260.0, 1.0e-4);
    // Compares two optionals, so a failed save gives nullopt and counts as a difference.
    EXPECT_EQ (second.saveState(), saved);

    // The host asked for the state and reads its values itself. Reported back as output events or
    // as a dirty state, the load would look like an edit in the plug-in: a session would be marked
    // modified as soon as it opens. The same while audio runs, and in the blocks after the load.
    const auto input = gateWorkout (2, 48000.0);
    EXPECT_TRUE (second.flushOut().empty());
    second.run (input, 48000.0, {256});
    // The run above activated the instance and left it so, which makes this a load in the middle
    // of a session. The run after it gives the plug-in blocks in which to report the change, and
    // flushOut would collect such events.
    ASSERT_TRUE (second.loadState (processorStateBlock (-30.0f, 1.0f, 10.0f)));
    second.run (input, 48000.0, {256});
    EXPECT_NEAR (second.value ("Threshold"), -30.0, 1.0e-4);
    EXPECT_TRUE (second.flushOut().empty());
    EXPECT_EQ (host.stateMarkedDirty, dirtyBefore);
}

TEST_F (Clap, DamagedOrForeignStateFailsTheLoadAndChangesNothing)
{
    const auto good = processorStateBlock (-45.0f, 12.0f, 260.0f);
    // A well-formed block of another plug-in: the framework's binary XML with another tag.
    std::vector<char> foreign = processorStateBlock (-30.0f, 1.0f, 10.0f);
    const char* tag = "TorvaleParameters";
    // Both tags are 17 characters long, so the replacement shifts nothing and the block's stored
    // length still fits. The bound adds the tag length to i rather than subtracting it from the
    // size, which would wrap around for a block shorter than the tag.
    for (size_t i = 0; i + std::strlen (tag) <= foreign.size(); ++i)
        if (std::memcmp (foreign.data() + i, tag, std::strlen (tag)) == 0)
            std::memcpy (foreign.data() + i, "OtherPlugInsState", std::strlen (tag));
    std::string nanText (good.begin(), good.end());
    const auto at = nanText.find ("-45");
    // Stops the test if the value is not stored as this text, since replacing at npos would throw.
    ASSERT_NE (at, std::string::npos);
    // Three characters for three, so the block keeps its length and the value is the only thing
    // wrong with it.
    nanText.replace (at, 3, "nan");

    Plugin plugin (module, host);
    // Starts from settings that are neither the defaults nor those in the foreign block, so a load
    // that reset the parameters or applied part of the bad data would change the saved state.
    ASSERT_TRUE (plugin.loadState (good));
    for (const auto& [name, bytes] :
         {std::pair{"one byte changed", withByte (good, 9, 'x')},
          std::pair{"length zeroed", withStoredLengthZero (good)}, std::pair{"noise", randomBlock (300, 7)},
          std::pair{"cut short", std::vector<char> (good.begin(), good.begin() + 20)},
          std::pair{"another plug-in's tree", foreign},
          std::pair{"not a number", std::vector<char> (nanText.begin(), nanText.end())},
          std::pair{"empty", std::vector<char>{}}})
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (plugin.loadState (bytes));
        EXPECT_EQ (plugin.saveState(), good);
    }
}

TEST_F (Clap, ResetAndReactivationStartTheGateAfreshWhileSettingsStay)
{
    constexpr double rate = 44100.0;
    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    const auto input = gateWorkout (2, rate);
    // One reference serves the three runs at this rate: each must match a processor that has heard
    // nothing before.
    const auto wanted = runInProcess (state, input, rate, {256});

    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.loadState (state));
    EXPECT_EQ (firstDifference (plugin.run (input, rate, {256}), wanted), "");
    // After the workout the gate is where the workout left it; a reset starts it from silence.
    plugin.get()->reset (plugin.get());
    // The instance is still active here, so the reset alone must clear the gate. The state is not
    // loaded again either, so a reset that also dropped the settings would fail.
    EXPECT_EQ (firstDifference (plugin.run (input, rate, {256}), wanted), "");
    plugin.deactivate();
    EXPECT_EQ (firstDifference (plugin.run (input, rate, {256}), wanted), "");
    // At another rate after deactivating, the gate's times follow the rate.
    plugin.deactivate();
    // The earlier deactivate matters: run activates at the rate it is given only when the instance
    // is not already active.
    const auto at96 = gateWorkout (2, 96000.0);
    EXPECT_EQ (
        firstDifference (plugin.run (at96, 96000.0, {256}), runInProcess (state, at96, 96000.0, {256})), "");
}

TEST (ClapLifecycle, LoadsInstantiatesProcessesAndUnloadsLeavingNothing)
{
    // A copy already mapped would make the residency checks below fail for reasons unrelated to
    // this test.
    ASSERT_FALSE (rawhost::isModuleResident (modulePath()))
        << "something in this process already holds the module";
    constexpr double rate = 48000.0;
    const auto state = processorStateBlock (-40.0f, 2.0f, 30.0f);
    const auto full = gateWorkout (2, rate);
    // The first 9600 frames are 0.2 seconds at 48 kHz, which keeps the fifteen load cycles below
    // short.
    const Channels input{std::vector<float> (full[0].begin(), full[0].begin() + 9600),
                         std::vector<float> (full[1].begin(), full[1].begin() + 9600)};
    const auto wanted = runInProcess (state, input, rate, {256});
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Hosts with both services, with timers only and with neither: the plug-in must work and
        // clean up in each.
        for (const auto offers : {HostOffers{true, true}, HostOffers{true, false}, HostOffers{false, false}})
        {
            // Lives outside the two inner scopes, so its records can still be read after the
            // instance and the module are gone. The nesting also destroys the instance before the
            // module that holds its code is closed.
            Host host (offers);
            {
                Module module;
                ASSERT_TRUE (module.isLoaded()) << module.error();
                {
                    Plugin plugin (module, host);
                    ASSERT_TRUE (plugin.isCreated());
                    ASSERT_TRUE (plugin.loadState (state));
                    // Fires the registered timer and descriptor callbacks once before audio
                    // starts, so that work the plug-in defers to the host's loop gets a turn.
                    host.runLoopOnce (plugin.get());
                    EXPECT_EQ (firstDifference (plugin.run (input, rate, {256}), wanted), "");
#if !defined(_WIN32) // Windows' own message loop serves the framework there.
                    if (offers.timers)
                        EXPECT_FALSE (host.timers.empty()) << "the plug-in asked for no timer";
#endif
                }
                // What an instance registered with the host it gives back when it goes.
                EXPECT_TRUE (host.timers.empty());
                EXPECT_TRUE (host.fds.empty());
            }
            // Checked once the module's scope has ended, in every round, so a leftover that kept
            // the library mapped is caught at the cycle that caused it.
            EXPECT_FALSE (rawhost::isModuleResident (modulePath()))
                << "the module stayed mapped after it was closed";
        }
    }
}
