// The window's make-up and lifetime: children, timer, what opening and closing do to the parameters,
// and where the meter's value comes from.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

using namespace edtest;

namespace
{
// Steps the meter directly, so no message loop or waiting is involved. The call goes through the
// juce::Timer base, where timerCallback is public whatever access GRMeter gives its override.
void tickMeter (GRMeter& meter, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        static_cast<juce::Timer&> (meter).timerCallback();
}

// Plays one stereo block of 512 silent samples with no MIDI through the processor, on the calling
// thread.
void runBlock (TORVALEAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 512);
    // A new AudioBuffer holds undefined samples, so without this the block would not be silence.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (EditorWindow, ChildrenFromBottomToTopWithTheirBounds)
{
    OpenWindow w;
    auto& e = w.window();

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_FALSE (e.isResizable());

    // JUCE numbers children from the back, so index 0 is drawn first and the glow, last in the
    // list, lies over everything else.
    const std::vector<juce::Component*> expected{
        &EditorProbe::meter (e),           &EditorProbe::thresholdSlider (e),
        &EditorProbe::attackSlider (e),    &EditorProbe::releaseSlider (e),
        &EditorProbe::attackBubble (e),    &EditorProbe::releaseBubble (e),
        &EditorProbe::thresholdBubble (e), EditorProbe::glow (e)};
    ASSERT_EQ (e.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[(size_t) i]) << "child " << i;

    // The horizontal centre, 272 + 20 / 2 = 282, is the column where the host window and
    // screenshot tests sample the meter's dots. Moving the meter means changing those tests too.
    EXPECT_EQ (EditorProbe::meter (e).getBounds(), juce::Rectangle<int> (272, 158, 20, 140));
    EXPECT_TRUE (EditorProbe::meter (e).isVisible());

    // The sliders are visible but have no area, so they draw nothing and no mouse position hits
    // them; a press on the panel is not caught by a slider.
    for (auto* slider :
         {&EditorProbe::thresholdSlider (e), &EditorProbe::attackSlider (e), &EditorProbe::releaseSlider (e)})
    {
        EXPECT_TRUE (slider->getBounds().isEmpty());
        EXPECT_TRUE (slider->isVisible());
    }

    for (auto* bubble :
         {&EditorProbe::attackBubble (e), &EditorProbe::releaseBubble (e), &EditorProbe::thresholdBubble (e)})
    {
        EXPECT_FALSE (bubble->isVisible());
        // Both flags start as true, so the checks pass only if the call really writes false into
        // them.
        bool self = true, children = true;
        bubble->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    auto* glow = EditorProbe::glow (e);
    ASSERT_NE (glow, nullptr);
    EXPECT_EQ (glow->getBounds(), e.getLocalBounds());
    EXPECT_TRUE (glow->isVisible());
    // The glow covers the whole window from the top of the stack. If it took clicks itself,
    // nothing below it would receive the mouse.
    bool self = true, children = true;
    glow->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    EXPECT_TRUE (EditorProbe::isTimerRunning (e));
    EXPECT_EQ (EditorProbe::getTimerInterval (e), 33);
}

TEST (EditorWindow, OneTimerStepsTheWindowTheMeterAndTheGlow)
{
    OpenWindow w;
    auto& e = w.window();
    auto& meter = EditorProbe::meter (e);
    auto* glow = EditorProbe::glow (e);
    ASSERT_NE (glow, nullptr);

    // Inside the window only the window's timer runs; a meter or glow of their own keep theirs.
    EXPECT_FALSE (meter.isTimerRunning());
    EXPECT_FALSE (glow->isTimerRunning());
    EXPECT_TRUE (GRMeter().isTimerRunning());

    w.processor->transportRunning.store (true);
    w.processor->channelReductionDb[0].store (30.0f);
    // The flash must be under way and the meter at zero here, as the expected values below are
    // worked out from that starting point.
    const auto flashBefore = glow->getFlashPhase();
    ASSERT_TRUE (glow->isFlashActive());
    ASSERT_EQ (meter.getDisplayDb(), 0.0f);

    // One tick hands the reduction over and steps the meter and the glow once each.
    EditorProbe::frame (e);
    // A single meter step from 0 covers 0.8 of the way to the target: 30 dB gives 24 dB. The exact
    // comparison would show a meter that was not stepped, or that got a different share of the
    // reduction.
    EXPECT_FLOAT_EQ (meter.getDisplayDb(), 30.0f * 0.8f);
    EXPECT_FLOAT_EQ (glow->getFlashPhase(), flashBefore + glow->getConfig().flashStep);

    // The window's own step alone leaves both where they were.
    EditorProbe::tick (e);
    EXPECT_FLOAT_EQ (meter.getDisplayDb(), 30.0f * 0.8f);
    EXPECT_FLOAT_EQ (glow->getFlashPhase(), flashBefore + glow->getConfig().flashStep);
}

// Checks the range and step each slider ends up with, and then that a host change reaches a slider
// in a window that is already open.
TEST (EditorWindow, SlidersTakeTheParametersRanges)
{
    OpenWindow w;
    struct Case
    {
        juce::Slider& slider;
        double minimum, maximum;
    };
    for (const auto& c : {Case{EditorProbe::thresholdSlider (w.window()), -80.0, -10.0},
                          Case{EditorProbe::attackSlider (w.window()), 0.1, 50.0},
                          Case{EditorProbe::releaseSlider (w.window()), 5.0, 500.0}})
    {
        EXPECT_NEAR (c.slider.getMinimum(), c.minimum, 1e-6);
        EXPECT_NEAR (c.slider.getMaximum(), c.maximum, 1e-6);
        EXPECT_NEAR (c.slider.getInterval(), 0.1, 1e-6);
    }

    // Values set by the host come through to the sliders.
    w.setHostValue (ParameterIDs::release, 321.4f);
    // The tolerance is wider than above because the value passes through float, which near 321
    // resolves steps of only about 0.00003.
    EXPECT_NEAR (EditorProbe::releaseSlider (w.window()).getValue(), 321.4, 1e-4);
}

TEST (EditorWindow, OpeningSweepingAndClosingChangeNoParameter)
{
    struct Case
    {
        float threshold, attack, release;
        int ticksBeforeClosing;
    };
    // The values include both ends of the attack and release ranges and the bottom of the
    // threshold range, where clamping or rounding would show. The last case closes after 6 ticks
    // instead of 40, to cover a window that is shut soon after opening.
    for (const auto& c : {Case{-68.0f, 26.0f, 200.0f, 40}, Case{-30.5f, 0.1f, 500.0f, 40},
                          Case{-80.0f, 50.0f, 5.0f, 40}, Case{-45.0f, 12.3f, 250.0f, 6}})
    {
        OpenWindow w (false);
        // The first window goes away before the values are set, so the window under test is
        // created with them already in place.
        w.closeWindow();
        w.setHostValue (ParameterIDs::threshold, c.threshold);
        w.setHostValue (ParameterIDs::attack, c.attack);
        w.setHostValue (ParameterIDs::release, c.release);

        // Attached after the test's own writes, which must not count as events, and before the
        // editor is created, so that anything its constructor sends is caught.
        HostRecorder host (*w.processor);
        w.editor.reset (dynamic_cast<TORVALEAudioProcessorEditor*> (w.processor->createEditor()));
        w.tick (c.ticksBeforeClosing);
        w.render();
        w.closeWindow();

        // Stricter than comparing values: an empty gesture, or a write of the value already held,
        // also counts as an event and fails here.
        EXPECT_TRUE (host.events.empty()) << "ticks " << c.ticksBeforeClosing;
        EXPECT_NEAR (w.hostValue (ParameterIDs::threshold), c.threshold, 1e-4f);
        EXPECT_NEAR (w.hostValue (ParameterIDs::attack), c.attack, 1e-4f);
        EXPECT_NEAR (w.hostValue (ParameterIDs::release), c.release, 1e-4f);
    }
}

TEST (EditorWindow, ClosingMidDragKeepsTheLastValueAndEndsTheGesture)
{
    OpenWindow w;
    // The recorder keeps a reference to the processor. Declared after the window, it is destroyed
    // first, while the processor still exists.
    HostRecorder host (*w.processor);

    w.press (200.0f, 180.0f);
    w.drag (200.0f, 170.0f);
    const auto dragged = w.hostValue (ParameterIDs::attack);
    // No release comes before this, so the gesture opened by the press is still pending and
    // closing the window has to end it.
    w.closeWindow();

    EXPECT_NEAR (dragged, 28.5f, 1e-4f);
    EXPECT_NEAR (w.hostValue (ParameterIDs::attack), dragged, 1e-6f);
    // Stops the test here if events are missing, since front() and back() on an empty vector are
    // undefined. Two events are the least that can hold a separate begin and end.
    ASSERT_GE (host.events.size(), 2u);
    EXPECT_EQ (host.events.front().kind, HostEvent::Kind::gestureBegin);
    EXPECT_EQ (host.events.back().kind, HostEvent::Kind::gestureEnd);
    EXPECT_EQ (host.events.back().parameterIndex, attackIndex);
}

TEST (EditorWindow, ReopeningShowsTheValuesLeftByTheLastWindow)
{
    OpenWindow w;
    w.press (124.0f, 200.0f); // jump
    w.release (124.0f, 200.0f);
    const auto value = w.hostValue (ParameterIDs::threshold);
    w.closeWindow();

    w.editor.reset (dynamic_cast<TORVALEAudioProcessorEditor*> (w.processor->createEditor()));
    // An editor made straight from createEditor has not had its start-up sweep run by OpenWindow,
    // so it is finished here before the slider is read.
    EditorProbe::finishSweep (w.window());
    EXPECT_NEAR (EditorProbe::thresholdSlider (w.window()).getValue(), value, 1e-4);
}

//==============================================================================
// The meter shows the gate only while the host's transport runs.
TEST (EditorWindow, MeterIsFedTheReductionOnlyWhileTheTransportRuns)
{
    struct Case
    {
        bool running;
        float reduction;
        float expectedDisplay;
    };
    for (const auto& c : {Case{false, 18.0f, 0.0f}, Case{true, 18.0f, 18.0f}, Case{true, 0.0f, 0.0f},
                          Case{false, 48.0f, 0.0f}})
    {
        OpenWindow w;
        w.processor->transportRunning.store (c.running);
        w.processor->channelReductionDb[0].store (c.reduction);
        // 33 dB matches none of the expected values, so using the second channel, or the larger of
        // the two, would show: the case with 0 dB would read 33.
        w.processor->channelReductionDb[1].store (33.0f); // only the first channel is shown

        // Thirty steps give the display time to settle on its target, which is then compared
        // within 0.01 dB.
        for (int i = 0; i < 30; ++i)
        {
            w.tick();
            tickMeter (EditorProbe::meter (w.window()), 1);
        }
        EXPECT_NEAR (EditorProbe::meter (w.window()).getDisplayDb(), c.expectedDisplay, 0.01f)
            << "running " << c.running << ", reduction " << c.reduction;
    }
}

namespace
{
// A host play head whose answers the test scripts.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    explicit ScriptedPlayHead (std::optional<PositionInfo> p)
        : position (std::move (p))
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        // An empty script stands for a host that has a play head but cannot tell its position.
        if (!position.has_value())
            return {};
        return *position;
    }

    std::optional<PositionInfo> position;
    // Mutable because getPosition is const. A plain int is enough, as the tests call processBlock
    // and the window from the same thread.
    mutable int calls = 0;
};

juce::AudioPlayHead::PositionInfo transport (bool playing, bool recording)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording (recording);
    return info;
}

// Runs the window before the meter in each round, so the meter steps towards the value just handed
// over, and returns the reduction then displayed.
float displayAfterTicks (OpenWindow& w, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        w.tick();
        tickMeter (EditorProbe::meter (w.window()), 1);
    }
    return EditorProbe::meter (w.window()).getDisplayDb();
}
} // namespace

TEST (EditorWindow, TransportStateComesFromTheAudioThreadNotThePlayHead)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead;
        std::optional<juce::AudioPlayHead::PositionInfo> position;
        bool lit;
    };
    // Recording counts as running even with the playing flag off.
    const Case cases[] = {
        {"no play head", false, std::nullopt, false},       {"no position", true, std::nullopt, false},
        {"stopped", true, transport (false, false), false}, {"playing", true, transport (true, false), true},
        {"recording", true, transport (false, true), true},
    };

    for (const auto& c : cases)
    {
        OpenWindow w;
        ScriptedPlayHead playHead (c.position);
        w.processor->setPlayHead (c.hasPlayHead ? &playHead : nullptr);
        w.processor->prepareToPlay (48000.0, 512);
        runBlock (*w.processor); // silence: the gate closes and reduces by up to 48 dB
        // With the block above this makes 21 blocks, 10752 samples or 224 ms at 48 kHz, for the
        // gate to close.
        for (int i = 0; i < 20; ++i)
            runBlock (*w.processor);
        // Required in the dark cases as well: with real reduction present, a meter at zero can
        // only be due to the transport state.
        ASSERT_GT (w.processor->channelReductionDb[0].load(), 10.0f);

        // The audio blocks may ask the play head as often as they like; the count is taken after
        // them, so any increase comes from the window's ticks.
        const auto callsFromAudio = playHead.calls;
        const auto display = displayAfterTicks (w, 30);

        EXPECT_EQ (playHead.calls, callsFromAudio) << c.name << ": the window asked the play head itself";
        if (c.lit)
        {
            EXPECT_GT (display, 10.0f) << c.name;
        }
        else
        {
            // Exactly zero, since a meter that is never fed does not leave its starting value.
            EXPECT_EQ (display, 0.0f) << c.name;
        }
        // The play head is declared after the window and so dies before the processor, which must
        // not be left holding its address.
        w.processor->setPlayHead (nullptr);
    }
}

TEST (EditorWindow, PlayHeadDeletedAfterTheBlockIsNeverTouchedByTheWindow)
{
    OpenWindow w;
    w.processor->prepareToPlay (48000.0, 512);

    // The host's play head lives only for the duration of the block. Afterwards its memory is scribbled
    // over, so a window that still called it would jump through a garbage vtable and crash.
    alignas (ScriptedPlayHead) unsigned char storage[sizeof (ScriptedPlayHead)];
    // Built in local storage so that the object can be destroyed while its memory stays valid to
    // overwrite. The processor keeps the old address throughout.
    auto* playHead = new (storage) ScriptedPlayHead (transport (true, false));
    w.processor->setPlayHead (playHead);
    for (int i = 0; i < 20; ++i)
        runBlock (*w.processor);
    playHead->~ScriptedPlayHead();
    std::memset (storage, 0xa5, sizeof (storage));

    EXPECT_GT (displayAfterTicks (w, 30), 10.0f);

    // The next block comes without a play head: the transport counts as stopped from then on.
    w.processor->setPlayHead (nullptr);
    // Clearing the pointer alone tells the window nothing; the stopped state reaches it through a
    // processed block.
    runBlock (*w.processor);
    // The meter falls back from a lit value here, so it is held to a small limit rather than to
    // exact zero.
    EXPECT_LT (displayAfterTicks (w, 40), 0.01f);
}

TEST (EditorWindow, GlowBreathesWithTheSignalFlag)
{
    OpenWindow w;
    auto* glow = EditorProbe::glow (w.window());
    ASSERT_NE (glow, nullptr);

    w.processor->signalPresent.store (true);
    w.tick();
    EXPECT_TRUE (glow->isBreathing());

    // The second half catches a glow that starts breathing but never lets go of the flag.
    w.processor->signalPresent.store (false);
    w.tick();
    EXPECT_FALSE (glow->isBreathing());
}

// Frames follow the display's refresh once it comes, at the window's own rate of one every 33 ms on any
// display: the timer only steps them before the first refresh, and again when the refreshes stop.
TEST (EditorWindow, FramesFollowTheDisplaysRefreshAtTheWindowsRate)
{
    struct Case
    {
        double hz;
        double stallMs; // one gap this long in the middle
    };
    for (const auto& c :
         {Case{100.0, 0.0}, Case{60.0, 0.0}, Case{144.0, 0.0}, Case{24.0, 0.0}, Case{60.0, 1000.0}})
    {
        SCOPED_TRACE (std::to_string (c.hz) + " Hz, stall " + std::to_string (c.stallMs));
        OpenWindow w;
        auto& e = w.window();
        ASSERT_FALSE (EditorProbe::framesOnRefresh (e));

        // The first refresh takes the frames over from the timer, which then only watches.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EditorProbe::displayRefreshed (e, start);
        EXPECT_TRUE (EditorProbe::framesOnRefresh (e));
        EXPECT_GT (EditorProbe::getTimerInterval (e), 33);
        EditorProbe::timerTick (e);
        EXPECT_TRUE (EditorProbe::framesOnRefresh (e)) << "a display refreshing just now keeps the frames";

        const auto before = EditorProbe::framesStepped (e);
        const auto period = 1000.0 / c.hz;
        const auto seconds = 10.0;
        auto t = start;
        auto mostInOneRefresh = 0u;
        for (int i = 1; t < start + seconds * 1000.0 + c.stallMs; ++i)
        {
            // Past the halfway point of 5000 ms the stall is added to all later times, which makes
            // one gap. At 60 Hz the time leaps from about 5000 to about 6017 ms after the start,
            // then goes on in steps of 16.7 ms.
            t = start + i * period + (i * period > seconds * 500.0 ? c.stallMs : 0.0);
            const auto was = EditorProbe::framesStepped (e);
            EditorProbe::displayRefreshed (e, t);
            mostInOneRefresh = std::max (mostInOneRefresh, EditorProbe::framesStepped (e) - was);
        }
        const auto frames = (double) (EditorProbe::framesStepped (e) - before);
        // A stall loses its frames rather than catching them up in a burst.
        const auto expected = seconds * 1000.0 / 33.0;
        EXPECT_NEAR (frames, expected, 2.0 + (c.stallMs > 0.0 ? 1.0 : 0.0));
        // A refresh rate of at least 30.3 Hz never needs two frames at once. At 24 Hz a refresh
        // spans 41.7 ms, about 1.26 frames, so now and then two are due.
        EXPECT_LE (mostInOneRefresh, c.hz >= 1000.0 / 33.0 ? 1u : 2u);

        // Refreshes that stop (the last one a second ago) leave the frames to the timer again, at 33 ms.
        EditorProbe::displayRefreshed (e, juce::Time::getMillisecondCounterHiRes() - 1000.0);
        EditorProbe::timerTick (e);
        EXPECT_FALSE (EditorProbe::framesOnRefresh (e));
        EXPECT_EQ (EditorProbe::getTimerInterval (e), 33);
        // Counted after the tick that hands the frames back, so the check covers just the next
        // tick, which must step exactly one frame.
        const auto stepped = EditorProbe::framesStepped (e);
        EditorProbe::timerTick (e);
        EXPECT_EQ (EditorProbe::framesStepped (e), stepped + 1);
    }
}
