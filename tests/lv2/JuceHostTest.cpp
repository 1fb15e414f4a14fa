// The built bundle loaded through the framework's own LV2 hosting, the way JUCE-based hosts load it:
// a second copy of the framework, inside the module, next to the one in this test.

#include "JuceHostedBundle.h"
#include "Lv2Bundle.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ReferenceRun.h"
#include "StateBlocks.h"

#include "AudioTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <array>
#include <cstdio>
#include <functional>

namespace
{
struct ExpectedParameter
{
    const char* name;
    float minimum, maximum, defaultValue;
};

constexpr ExpectedParameter expectedParameters[] = {
    {"Threshold", -80.0f, -10.0f, -68.0f},
    {"Attack", 0.1f, 50.0f, 26.0f},
    {"Release", 5.0f, 500.0f, 200.0f},
};

double normalised (const ExpectedParameter& p, float plain)
{
    return (double) ((plain - p.minimum) / (p.maximum - p.minimum));
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

std::vector<char> bytesOf (const std::string& text)
{
    return {text.begin(), text.end()};
}

// The processor's block as the plug-in's LV2 state holds it: one string property in the
// framework's own base-64 form, inside a state the host writes as Turtle.
std::string lv2State (const char* pluginUri, const char* propertyType, const std::string& value)
{
    return std::string ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                        "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                        "<urn:torvale:test-state> a pset:Preset ;\n"
                        "  lv2:appliesTo <") +
           pluginUri + "> ;\n  state:state [ <" + lv2bundle::uri + ":" + propertyType + "> " + value +
           " ] .\n";
}

std::string lv2StateHolding (const std::vector<char>& block)
{
    juce::MemoryBlock memory (block.data(), block.size());
    return lv2State (lv2bundle::uri, "StateString", "\"" + memory.toBase64Encoding().toStdString() + "\"");
}

class JuceHostedLv2 : public JuceHostedBundle
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0,
                                                               int blockSize = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static Channels process (juce::AudioPluginInstance& instance, const Channels& input, int blockSize)
    {
        return runHosted (instance, input, blockSize);
    }

    // LV2 lists a plug-in's parameters as an unordered set, so hosts order them as they like (this
    // one by name, after the bypass it makes of the "enabled" port): found by name here.
    static std::array<juce::AudioProcessorParameter*, 3> gateParameters (juce::AudioPluginInstance& instance)
    {
        std::array<juce::AudioProcessorParameter*, 3> found{};
        for (auto* parameter : instance.getParameters())
            for (size_t i = 0; i < found.size(); ++i)
                if (parameter->getName (100) == expectedParameters[i].name)
                    found[i] = parameter;
        return found;
    }

    static std::array<float, 3> values (juce::AudioPluginInstance& instance)
    {
        const auto parameters = gateParameters (instance);
        return {parameters[0]->getValue(), parameters[1]->getValue(), parameters[2]->getValue()};
    }

    static void setPlain (juce::AudioPluginInstance& instance, const std::array<float, 3>& plain)
    {
        const auto parameters = gateParameters (instance);
        for (size_t i = 0; i < 3; ++i)
            parameters[i]->setValueNotifyingHost ((float) normalised (expectedParameters[i], plain[i]));
    }

    static void prepareStereo (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    {
        instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    }

    // Parameter values travel between host and plug-in as messages on the control port, delivered
    // with the next block in either direction: one short block of silence settles both sides.
    static void settle (juce::AudioPluginInstance& instance)
    {
        process (instance, Channels (2, std::vector<float> (64, 0.0f)), 64);
    }

    static juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST_F (JuceHostedLv2, DescribesThePluginAsAHostListsIt)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "TORVALE");
    EXPECT_EQ (description.manufacturerName, "OSKELD AUDIO");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.category, "Gate Plugin");
    EXPECT_EQ (description.fileOrIdentifier, lv2bundle::uri);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (JuceHostedLv2, InstanceHasOneStereoBusEachWayNoMidiAndNoLatency)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "TORVALE");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_TRUE (instance->hasEditor());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The module describes the default layout only: LV2 has no way to offer a second one.
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::mono())));

    prepareStereo (*instance, 48000.0, 256);
    process (*instance, gateWorkout (2, 48000.0), 256);
    EXPECT_EQ (instance->getLatencySamples(), 0) << "the latency port must stay at 0 while running";
}

TEST_F (JuceHostedLv2, ParametersCarryNamesRangesAndDefaults)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The three gate parameters and the host's bypass, made from the module's "enabled" port.
    EXPECT_EQ (instance->getParameters().size(), 4);
    ASSERT_NE (instance->getBypassParameter(), nullptr);

    const auto parameters = gateParameters (*instance);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& wanted = expectedParameters[i];
        SCOPED_TRACE (wanted.name);
        ASSERT_NE (parameters[i], nullptr);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), normalised (wanted, wanted.defaultValue), 1e-6);
        EXPECT_NEAR (parameters[i]->getValue(), parameters[i]->getDefaultValue(), 1e-6);
        // The host writes the texts itself, from the range the module describes.
        EXPECT_EQ (parameters[i]->getText (0.0f, 100).getFloatValue(), wanted.minimum);
        EXPECT_EQ (parameters[i]->getText (1.0f, 100).getFloatValue(), wanted.maximum);
    }
}

TEST_F (JuceHostedLv2, AudioMatchesTheProcessorAndAMonoSourceOnBothInputsGetsTheMonoGate)
{
    const struct
    {
        double sampleRate;
        int blockSize;
    } cases[] = {{44100.0, 32}, {48000.0, 512}, {96000.0, 1000}, {88200.0, 77}};

    const auto defaults = processorStateBlock (-68.0f, 26.0f, 200.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));

        auto instance = createInstance (c.sampleRate, c.blockSize);
        ASSERT_NE (instance, nullptr);
        prepareStereo (*instance, c.sampleRate, c.blockSize);

        const auto stereo = gateWorkout (2, c.sampleRate);
        const auto wanted = runInProcess (defaults, stereo, c.sampleRate, {c.blockSize});
        ASSERT_FALSE (firstDifference (wanted, stereo).empty()) << "set-up: the gate should act";
        EXPECT_EQ (firstDifference (process (*instance, stereo, c.blockSize), wanted), "");

        // A mono host feeds its one channel to both inputs (as lilv's lv2apply does): the mean of
        // two equal squares is the mono level, so each output is exactly the mono gate's.
        instance->reset();
        prepareStereo (*instance, c.sampleRate, c.blockSize);
        const auto mono = gateWorkout (1, c.sampleRate);
        const auto monoWanted = runInProcess (defaults, mono, c.sampleRate, {c.blockSize});
        const auto both = process (*instance, {mono[0], mono[0]}, c.blockSize);
        EXPECT_EQ (firstDifference ({both[0]}, monoWanted), "");
        EXPECT_EQ (firstDifference ({both[1]}, monoWanted), "");
    }
}

TEST_F (JuceHostedLv2, StateFromOneInstanceRestoresValuesAndSoundInAnother)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    const std::array<float, 3> plain{-40.0f, 2.0f, 30.0f};

    auto first = createInstance (sampleRate, blockSize);
    ASSERT_NE (first, nullptr);
    prepareStereo (*first, sampleRate, blockSize);
    setPlain (*first, plain);
    settle (*first);

    const auto saved = saveState (*first);
    EXPECT_TRUE (saved.toString().contains (juce::String (lv2bundle::uri) + ":StateString"));
    first.reset();

    auto second = createInstance (sampleRate, blockSize);
    ASSERT_NE (second, nullptr);
    prepareStereo (*second, sampleRate, blockSize);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*second);

    const auto restored = values (*second);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expectedParameters[i].name);
        EXPECT_NEAR (restored[i], normalised (expectedParameters[i], plain[i]), 1e-6);
    }
    EXPECT_EQ (saveState (*second), saved);

    // A fresh start of the gate, as the reference has.
    second->releaseResources();
    prepareStereo (*second, sampleRate, blockSize);
    const auto input = gateWorkout (2, sampleRate);
    const auto wanted =
        runInProcess (processorStateBlock (plain[0], plain[1], plain[2]), input, sampleRate, {blockSize});
    EXPECT_EQ (firstDifference (process (*second, input, blockSize), wanted), "");
}

TEST_F (JuceHostedLv2, DamagedOrForeignStateChangesNothing)
{
    // Values a state would bring if it were wrongly accepted.
    const auto intruder = processorStateBlock (-20.0f, 40.0f, 400.0f);

    auto patched = [&intruder] (size_t offset, char value) { return withByte (intruder, offset, value); };
    const auto zeroLength = withStoredLengthZero (intruder);
    const auto randomBytes = randomBlock (2048, 42);

    const std::vector<char> halfBlock (intruder.begin(),
                                       intruder.begin() + (std::ptrdiff_t) intruder.size() / 2);
    const std::string foreignXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OtherPluginState>"
                                   "<PARAM id=\"threshold\" value=\"-20.0\"/></OtherPluginState>";
    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (foreignXml), foreignBlock);
    const auto* foreignBytes = static_cast<const char*> (foreignBlock.getData());

    const struct
    {
        const char* what;
        std::string state;
    } cases[] = {
        {"nothing", ""},
        {"text that is not Turtle", "this is not a state {"},
        {"random bytes", std::string (randomBytes.begin(), randomBytes.end())},
        {"Turtle cut short", lv2StateHolding (intruder).substr (0, 300)},
        {"the block as a number", lv2State (lv2bundle::uri, "StateString", "42")},
        {"a program that does not exist", lv2State (lv2bundle::uri, "Program", "\"5\"^^xsd:int")},
        {"a state without the block", lv2State (lv2bundle::uri, "OtherProperty", "\"x\"")},
        {"a block that is not base 64", lv2State (lv2bundle::uri, "StateString", "\"%%% not base 64 %%%\"")},
        {"a wrong magic number", lv2StateHolding (patched (0, 'X'))},
        {"a stored length of zero", lv2StateHolding (zeroLength)},
        {"a negative stored length", lv2StateHolding (patched (7, (char) 0x80))},
        {"XML cut short", lv2StateHolding (halfBlock)},
        {"random bytes as the block", lv2StateHolding (randomBytes)},
        {"the magic number alone", lv2StateHolding (bytesOf ("VC2!"))},
        {"another plug-in's tree", lv2StateHolding ({foreignBytes, foreignBytes + foreignBlock.getSize()})},
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepareStereo (*instance, 44100.0, 512);
    setPlain (*instance, {-42.5f, 3.7f, 123.4f});
    settle (*instance);
    const auto before = values (*instance);
    const auto savedBefore = saveState (*instance);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        instance->setStateInformation (c.state.data(), (int) c.state.size());
        settle (*instance);
        EXPECT_EQ (values (*instance), before);
        EXPECT_EQ (saveState (*instance), savedBefore);
    }

    // The intruder's values do come through when the block is whole, so the cases above are refused
    // for what is wrong with them.
    const auto whole = lv2StateHolding (intruder);
    instance->setStateInformation (whole.data(), (int) whole.size());
    settle (*instance);
    EXPECT_NEAR (values (*instance)[0], normalised (expectedParameters[0], -20.0f), 1e-6);
}

namespace
{
// Hosts install their own X error handler (the framework leaves it to them inside a plug-in); without
// one, Xlib ends the process on the first error the window manager-less test server answers.
int ignoreXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error (ignored, as hosts do): %s, request %d\n", text, event->request_code);
    return 0;
}

// The sizes of all windows below `window`, asked over a connection of this test's own.
std::vector<std::pair<int, int>> descendantSizes (unsigned long window)
{
    std::vector<std::pair<int, int>> sizes;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return sizes;

    std::function<void (Window)> visit = [&] (Window parent)
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &up, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0)
                sizes.emplace_back (attributes.width, attributes.height);
            visit (children[i]);
        }
        if (children != nullptr)
            XFree (children);
    };
    visit ((Window) window);
    XCloseDisplay (display);
    return sizes;
}
} // namespace

TEST_F (JuceHostedLv2, EditorOpensAsTheModulesX11WindowAndClosesTwice)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    const auto previousHandler = XSetErrorHandler (ignoreXError);

    TORVALEAudioProcessor reference;
    const auto referenceEditor = std::unique_ptr<juce::AudioProcessorEditor> (reference.createEditor());
    const std::pair<int, int> panel{referenceEditor->getWidth(), referenceEditor->getHeight()};

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepareStereo (*instance, 48000.0, 512);

    // The module's window lives on the message loop (its idle calls, the X11 events), so each round
    // opens it, lets the loop run, checks and closes it from there.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int round = 0;
    std::function<void()> open, checkAndClose;

    open = [&]
    {
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
        {
            ADD_FAILURE() << "round " << round << ": no editor";
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::Timer::callAfterDelay (400, [&] { checkAndClose(); });
    };

    checkAndClose = [&]
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (std::make_pair (editor->getWidth(), editor->getHeight()), panel);
        // The host reads the fixed size from ui:noUserResize in the UI's description.
        EXPECT_FALSE (editor->isResizable());

        // The module's own window sits inside the host's, at the panel's size.
        ASSERT_NE (editor->getPeer(), nullptr);
        const auto sizes =
            descendantSizes ((unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
        EXPECT_NE (std::find (sizes.begin(), sizes.end(), panel), sizes.end())
            << sizes.size() << " windows inside";

        // Audio keeps running while the window is open.
        process (*instance, gateWorkout (2, 48000.0), 512);

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();

        if (++round < 2)
            juce::Timer::callAfterDelay (50, [&] { open(); });
        else
            juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    // Wrapped: the framework may move from a callback it is handed.
    juce::MessageManager::callAsync ([&] { open(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    EXPECT_EQ (round, 2);
    XSetErrorHandler (previousHandler);
}
