// Presses, drags and releases as the host sees them: the parameter values that arrive, each change
// inside one begin/end gesture, the hover bubbles, the logo's cursor and link.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edtest;

namespace
{
// Positions are absolute window pixels, not distances: a drag from y 220 to y 210 means 10 px
// upwards.
struct Step
{
    enum Kind
    {
        press,
        drag,
        release
    } kind;
    float x, y;
};

struct Expected
{
    const char* id;
    float value;
};

// One row of the table. afterEachStep may be shorter than steps, in which case the remaining steps
// run unchecked. A start list left empty means the default values.
struct MouseCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> start; // host values before the gesture
    std::vector<Step> steps;
    std::vector<Expected>
        afterEachStep; // host value checked after the step with the same index; id null skips
    int gestureIndex;  // the parameter the gesture belongs to, -1 for none
};

// Any index other than the threshold's or the attack's yields the release id, so -1 must be
// filtered out before calling.
const char* idFor (int index)
{
    return index == thresholdIndex ? ParameterIDs::threshold
                                   : (index == attackIndex ? ParameterIDs::attack : ParameterIDs::release);
}

// Default threshold -68 dB puts the handle centre at 294 - 125 * 12 / 70.
constexpr float defaultHandleY = 294.0f - 125.0f * (12.0f / 70.0f);

const std::vector<MouseCase>& mouseCases()
{
    // Drags build on the rounded value of the step before, so three single pixels give 26.2, 26.4
    // and 26.6, while one 3 px move would give 26.7. Travel beyond a knob's limit is not stored
    // up: after overshooting to y -90, one pixel back gives 50 - 0.2495, rounded to 49.8. The
    // threshold handle instead follows the pointer's position, so it returns from both track ends
    // to the exact value for its place.
    static const std::vector<MouseCase> cases{
        {"overlap strip goes to attack",
         {},
         {{Step::press, 200.0f, 220.0f}, {Step::drag, 200.0f, 210.0f}, {Step::release, 200.0f, 210.0f}},
         {{ParameterIDs::attack, 26.0f}, {ParameterIDs::attack, 28.5f}, {ParameterIDs::release, 200.0f}},
         attackIndex},
        {"release knob below the overlap",
         {},
         {{Step::press, 160.0f, 300.0f}, {Step::drag, 160.0f, 292.0f}, {Step::release, 160.0f, 292.0f}},
         {{ParameterIDs::release, 200.0f}, {ParameterIDs::release, 219.8f}, {ParameterIDs::attack, 26.0f}},
         releaseIndex},
        {"press far above the handle jumps it",
         {},
         {{Step::press, 124.0f, 200.0f}, {Step::release, 124.0f, 200.0f}},
         {{ParameterIDs::threshold, -27.4f}, {ParameterIDs::threshold, -27.4f}},
         thresholdIndex},
        {"press within 20 px only grabs, then the handle keeps its offset",
         {},
         {{Step::press, 124.0f, defaultHandleY + 19.0f},
          {Step::drag, 124.0f, defaultHandleY + 19.0f - 30.0f},
          {Step::release, 124.0f, 0.0f}},
         {{ParameterIDs::threshold, -68.0f},
          {ParameterIDs::threshold, -51.2f},
          {ParameterIDs::threshold, -51.2f}},
         thresholdIndex},
        {"press at y 300 sets -80 dB",
         {},
         {{Step::press, 100.0f, 300.0f}, {Step::release, 100.0f, 300.0f}},
         {{ParameterIDs::threshold, -80.0f}},
         thresholdIndex},
        {"handle clamps at both track ends",
         {},
         {{Step::press, 124.0f, defaultHandleY},
          {Step::drag, 124.0f, -400.0f},
          {Step::drag, 124.0f, 1000.0f},
          {Step::drag, 124.0f, defaultHandleY - 125.0f * 0.5f},
          {Step::release, 124.0f, 0.0f}},
         {{ParameterIDs::threshold, -68.0f},
          {ParameterIDs::threshold, -10.0f},
          {ParameterIDs::threshold, -80.0f},
          {ParameterIDs::threshold, -33.0f}},
         thresholdIndex},
        {"one 200 px drag takes the attack across its range, and down again at once",
         {{ParameterIDs::attack, 0.1f}},
         {{Step::press, 200.0f, 150.0f},
          {Step::drag, 200.0f, -50.0f},
          {Step::drag, 200.0f, -90.0f},
          {Step::drag, 200.0f, -89.0f},
          {Step::release, 200.0f, -89.0f}},
         {{ParameterIDs::attack, 0.1f},
          {ParameterIDs::attack, 50.0f},
          {ParameterIDs::attack, 50.0f},
          {ParameterIDs::attack, 49.8f}},
         attackIndex},
        {"one 200 px drag takes the release down its range",
         {{ParameterIDs::release, 500.0f}},
         {{Step::press, 200.0f, 240.0f}, {Step::drag, 200.0f, 440.0f}, {Step::release, 200.0f, 440.0f}},
         {{ParameterIDs::release, 500.0f}, {ParameterIDs::release, 5.0f}},
         releaseIndex},
        {"one-pixel attack steps round to 0.2 ms each",
         {},
         {{Step::press, 200.0f, 180.0f},
          {Step::drag, 200.0f, 179.0f},
          {Step::drag, 200.0f, 178.0f},
          {Step::drag, 200.0f, 177.0f},
          {Step::release, 200.0f, 177.0f}},
         {{ParameterIDs::attack, 26.0f},
          {ParameterIDs::attack, 26.2f},
          {ParameterIDs::attack, 26.4f},
          {ParameterIDs::attack, 26.6f}},
         attackIndex},
        {"one-pixel release steps round to 2.5 ms each",
         {},
         {{Step::press, 200.0f, 262.0f},
          {Step::drag, 200.0f, 261.0f},
          {Step::drag, 200.0f, 260.0f},
          {Step::release, 200.0f, 260.0f}},
         {{ParameterIDs::release, 200.0f}, {ParameterIDs::release, 202.5f}, {ParameterIDs::release, 205.0f}},
         releaseIndex},
        {"press outside every control does nothing",
         {},
         {{Step::press, 40.0f, 40.0f}, {Step::drag, 40.0f, 0.0f}, {Step::release, 40.0f, 0.0f}},
         {{ParameterIDs::threshold, -68.0f}, {ParameterIDs::attack, 26.0f}, {ParameterIDs::release, 200.0f}},
         -1},
    };
    return cases;
}
} // namespace

TEST (EditorMouse, TableOfPressesDragsAndReleases)
{
    for (const auto& c : mouseCases())
    {
        SCOPED_TRACE (c.name);
        OpenWindow w;
        // Start values go in before the recorder is attached, so the host log below holds nothing
        // but the gesture's own events.
        for (const auto& [id, value] : c.start)
            w.setHostValue (id, value);

        HostRecorder host (*w.processor);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& s = c.steps[i];
            if (s.kind == Step::press)
                w.press (s.x, s.y);
            else if (s.kind == Step::drag)
                w.drag (s.x, s.y);
            else
                w.release (s.x, s.y);

            // The parameter checked need not be the one being moved: some rows use the last step
            // to show that the neighbouring control kept its value.
            if (i < c.afterEachStep.size() && c.afterEachStep[i].id != nullptr)
            {
                EXPECT_NEAR (w.hostValue (c.afterEachStep[i].id), c.afterEachStep[i].value, 1e-4f)
                    << "after step " << i << " (" << c.afterEachStep[i].id << ")";
            }
        }

        EXPECT_FALSE (EditorProbe::isDragging (w.window()));

        // A press outside the controls must leave the log completely empty, with not even a begin
        // and end pair. Moving on here also keeps -1 away from idFor.
        if (c.gestureIndex < 0)
        {
            EXPECT_TRUE (host.events.empty());
            continue;
        }

        // Begin, the values, end: one gesture for the press, all on the pressed control's parameter.
        ASSERT_GE (host.events.size(), 2u);
        // With the first event a begin, the last an end and everything between them a value, a
        // second gesture inside the same press cannot slip through.
        EXPECT_EQ (host.events.front().kind, HostEvent::Kind::gestureBegin);
        EXPECT_EQ (host.events.back().kind, HostEvent::Kind::gestureEnd);
        for (size_t i = 0; i < host.events.size(); ++i)
        {
            const auto& e = host.events[i];
            EXPECT_EQ (e.parameterIndex, c.gestureIndex) << "event " << i;
            if (i > 0 && i + 1 < host.events.size())
            {
                EXPECT_EQ (e.kind, HostEvent::Kind::value) << "event " << i;
            }
        }

        // The last value the host was told is the value it holds.
        if (host.valueEvents() > 0)
        {
            auto* parameter = w.processor->parameters.getParameter (idFor (c.gestureIndex));
            // The last event is the gesture's end, so the one before it is the final value. The
            // check above guarantees that it exists. Both sides are normalised values, not dB or
            // ms.
            EXPECT_FLOAT_EQ (host.events[host.events.size() - 2].normalisedValue, parameter->getValue());
        }
    }
}

TEST (EditorMouse, EveryPressIsItsOwnGesture)
{
    OpenWindow w;
    HostRecorder host (*w.processor);

    w.press (200.0f, 180.0f);
    w.drag (200.0f, 175.0f);
    w.release (200.0f, 175.0f);
    // y 200 is more than 20 px from the default handle centre near 272.6, so this press makes the
    // handle jump and sends a value before any drag.
    w.press (124.0f, 200.0f);
    w.drag (124.0f, 190.0f);
    w.release (124.0f, 190.0f);

    // Values are filtered out, leaving just the begins and ends in order. The comparison then
    // shows that the first gesture is closed before the second opens.
    std::vector<std::pair<HostEvent::Kind, int>> brackets;
    for (const auto& e : host.events)
        if (e.kind != HostEvent::Kind::value)
            brackets.emplace_back (e.kind, e.parameterIndex);

    const std::vector<std::pair<HostEvent::Kind, int>> expected{
        {HostEvent::Kind::gestureBegin, attackIndex},
        {HostEvent::Kind::gestureEnd, attackIndex},
        {HostEvent::Kind::gestureBegin, thresholdIndex},
        {HostEvent::Kind::gestureEnd, thresholdIndex}};
    EXPECT_EQ (brackets, expected);

    // The jump's value arrives inside its gesture, after the begin.
    const auto thresholdBegin = std::find_if (host.events.begin(), host.events.end(),
                                              [] (const HostEvent& e) {
                                                  return e.kind == HostEvent::Kind::gestureBegin &&
                                                         e.parameterIndex == thresholdIndex;
                                              });
    // Both iterators are checked before the event after the begin is read; without the second
    // check, a begin at the end of the log would be read past.
    ASSERT_NE (thresholdBegin, host.events.end());
    ASSERT_NE (thresholdBegin + 1, host.events.end());
    EXPECT_EQ ((thresholdBegin + 1)->kind, HostEvent::Kind::value);
}

TEST (EditorMouse, HostAutomationDuringADragIsOverriddenOnlyByTheNextStep)
{
    OpenWindow w;
    w.press (200.0f, 180.0f);
    w.setHostValue (ParameterIDs::attack, 40.0f);
    w.drag (200.0f, 179.0f); // steps from the value the host set
    // One pixel adds 0.2495 to the host's 40.0, which rounds to 40.2. A drag that still counted
    // from the value at the press would give 26.2.
    EXPECT_NEAR (w.hostValue (ParameterIDs::attack), 40.2f, 1e-4f);
    w.release (200.0f, 179.0f);
}

//==============================================================================
TEST (EditorMouse, HoverWantsTheBubblesOfTheControlsUnderThePointer)
{
    struct Case
    {
        float x, y;
        bool attack, release, threshold;
    };
    // At the default threshold the handle's hover area is x 102.25 to 145.75, y 252.82 to 292.32; hover
    // positions are whole pixels.
    for (const auto& c :
         {Case{200.0f, 150.0f, true, false, false}, Case{200.0f, 220.0f, true, true, false},
          Case{200.0f, 290.0f, false, true, false}, Case{124.0f, 272.0f, false, false, true},
          Case{103.0f, 253.0f, false, false, true}, Case{145.0f, 292.0f, false, false, true},
          Case{102.0f, 270.0f, false, false, false}, Case{146.0f, 270.0f, false, false, false},
          Case{124.0f, 293.0f, false, false, false}, Case{124.0f, 252.0f, false, false, false},
          Case{150.0f, 132.0f, true, false, false}, Case{250.0f, 182.0f, false, false, false},
          Case{20.0f, 20.0f, false, false, false}})
    {
        // A new window for each position keeps the hover state of one case from reaching the next.
        OpenWindow w;
        w.move (c.x, c.y);
        // The edge cases show which side belongs to an area: x 150 is inside the attack knob's
        // area and x 250 is not. For the handle, y 253 and 292 lie within 252.82 to 292.32, while
        // 252 and 293 fall outside.
        const auto at = juce::String (c.x) + ", " + juce::String (c.y);
        // No tick has run, so these flags come from the mouse move itself. All three are checked
        // so that a bubble wanted by mistake fails too.
        EXPECT_EQ (EditorProbe::attackBubbleWanted (w.window()), c.attack) << at;
        EXPECT_EQ (EditorProbe::releaseBubbleWanted (w.window()), c.release) << at;
        EXPECT_EQ (EditorProbe::thresholdBubbleWanted (w.window()), c.threshold) << at;
    }
}

TEST (EditorMouse, BubblesArePlacedOnTheNextTickAndGoneOnRelease)
{
    OpenWindow w;
    auto& e = w.window();

    w.move (200.0f, 220.0f); // both knobs
    // The move merely records that the bubble is wanted; the label stays hidden until the tick
    // places it.
    EXPECT_FALSE (EditorProbe::attackBubble (e).isVisible());
    w.tick();

    auto& attack = EditorProbe::attackBubble (e);
    auto& release = EditorProbe::releaseBubble (e);
    EXPECT_EQ (attack.getText(), "26.0 ms");
    EXPECT_EQ (release.getText(), "200.0 ms");
    ASSERT_TRUE (attack.isVisible());
    ASSERT_TRUE (release.isVisible());

    // Repeats the width rule independently: the text at 12 points, rounded up to a whole pixel,
    // plus 12 px of padding. The measuring call depends on the JUCE major version, so the
    // expectation uses the same kind of font on both branches.
    const auto expectedWidth = [] (const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        const auto width =
            juce::GlyphArrangement::getStringWidth (juce::Font (juce::FontOptions (12.0f)), text);
#else
        const auto width = juce::Font (12.0f).getStringWidthFloat (text);
#endif
        return (int) std::ceil (width) + 12;
    };
    const auto wa = expectedWidth ("26.0 ms");
    const auto wr = expectedWidth ("200.0 ms");
    // Guards the expectation itself: if the text measured as zero wide, the bounds below would be
    // compared with padding alone.
    EXPECT_GT (wa, 12);
    // The bubbles are centred on x 200 with the left edge cut to a whole pixel. Their tops, 133
    // and 213, are 80 px apart, just like the knobs.
    EXPECT_EQ (attack.getBounds(), juce::Rectangle<int> ((int) (200.0f - (float) wa / 2.0f), 133, wa, 20));
    EXPECT_EQ (release.getBounds(), juce::Rectangle<int> ((int) (200.0f - (float) wr / 2.0f), 213, wr, 20));

    // Leaves both knobs for the handle, so the same tick has to show one bubble and hide the
    // others.
    w.move (124.0f, defaultHandleY);
    w.tick();
    auto& threshold = EditorProbe::thresholdBubble (e);
    EXPECT_EQ (threshold.getText(), "-68.0 dB");
    EXPECT_TRUE (threshold.isVisible());
    EXPECT_FALSE (attack.isVisible());
    // The top is 272.57 - 32.75 = 239.82, cut to 239. The x position is fixed, since the handle
    // moves vertically.
    EXPECT_EQ (threshold.getPosition(), juce::Point<int> (130, (int) (defaultHandleY - 32.75f)));

    // A press keeps the bubble through the drag, which follows the handle.
    w.press (124.0f, defaultHandleY);
    // Fifty pixels up are worth 50 * 0.56 = 28 dB, taking -68 to -40. The bubble's top then
    // becomes 222.57 - 32.75 = 189.82, cut to 189.
    w.drag (124.0f, defaultHandleY - 50.0f);
    w.tick();
    EXPECT_EQ (threshold.getText(), "-40.0 dB");
    EXPECT_EQ (threshold.getY(), (int) (294.0f - 125.0f * (40.0f / 70.0f) - 32.75f));

    w.release (124.0f, defaultHandleY - 50.0f);
    // Release clears the wish at once even though the pointer is still on the handle. The label
    // itself is hidden by the tick that follows.
    EXPECT_FALSE (EditorProbe::thresholdBubbleWanted (e));
    w.tick();
    EXPECT_FALSE (threshold.isVisible());
}

TEST (EditorMouse, BubbleTextChangesOnlyWithMouseEvents)
{
    OpenWindow w;
    w.move (200.0f, 150.0f);
    w.tick();
    w.setHostValue (ParameterIDs::attack, 31.0f);
    w.tick();
    // The tick after the host's change keeps the old text; the next mouse move, even by one pixel,
    // reads the new value without needing a tick.
    EXPECT_EQ (EditorProbe::attackBubble (w.window()).getText(), "26.0 ms");
    w.move (201.0f, 150.0f);
    EXPECT_EQ (EditorProbe::attackBubble (w.window()).getText(), "31.0 ms");
}

TEST (EditorMouse, BubblesWithoutArtworkSitAsForImagesOfSizeZero)
{
    OpenWindow w;
    EditorProbe::setPointerImages (w.window(), {}, {});
    EditorProbe::setHandleImage (w.window(), {});

    w.move (200.0f, 220.0f);
    w.tick();
    // Without pointer artwork each knob bubble sits 40 px lower than with it: 173 instead of 133,
    // and 253 instead of 213.
    EXPECT_EQ (EditorProbe::attackBubble (w.window()).getY(), 173);
    EXPECT_EQ (EditorProbe::releaseBubble (w.window()).getY(), 253);

    // No handle image: nothing to hover, but the press zone still works.
    w.move (124.0f, defaultHandleY);
    // The hover area follows the handle picture's size and vanishes with it. The press zone does
    // not depend on the picture, so the jump to -27.4 dB below matches the one in the table.
    EXPECT_FALSE (EditorProbe::thresholdBubbleWanted (w.window()));
    w.press (124.0f, 200.0f);
    w.release (124.0f, 200.0f);
    EXPECT_NEAR (w.hostValue (ParameterIDs::threshold), -27.4f, 1e-4f);
}

//==============================================================================
TEST (EditorMouse, PointingHandOverTheLogoOnly)
{
    struct Case
    {
        float x, y;
        bool hand;
    };
    // One window serves all positions, so the cursor also has to change back after leaving the
    // logo. The points mark an area from 180 to 219 across and 31 to 95 down; 220 and 96 are
    // already outside.
    OpenWindow w;
    for (const auto& c : {Case{200.0f, 60.0f, true}, Case{180.0f, 31.0f, true}, Case{219.0f, 95.0f, true},
                          Case{179.0f, 60.0f, false}, Case{220.0f, 60.0f, false}, Case{200.0f, 30.0f, false},
                          Case{200.0f, 96.0f, false}, Case{200.0f, 182.0f, false}})
    {
        w.move (c.x, c.y);
        const auto expected =
            c.hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
        EXPECT_TRUE (w.window().getMouseCursor() == expected) << c.x << ", " << c.y;
    }
}

TEST (EditorMouse, ReleaseOnTheLogoOpensTheCatalogueOnce)
{
    const juce::String url (TORVALE_CATALOGUE_URL);
    EXPECT_TRUE (url.startsWith ("https://"));
    EXPECT_TRUE (url.endsWith ("/all-plugins"));

    struct Case
    {
        const char* name;
        bool dragFromKnob;
        float x, y;
        // The number of launches expected. Where the button is released decides it, not where it
        // was pressed, so a drag begun on a knob counts when it ends on the logo.
        size_t launches;
    };
    for (const auto& c : {Case{"click on the logo", false, 200.0f, 60.0f, 1},
                          Case{"drag from the attack knob, released on the logo", true, 219.0f, 95.0f, 1},
                          Case{"click beside the logo", false, 179.0f, 60.0f, 0},
                          Case{"drag released below the logo", true, 200.0f, 96.0f, 0}})
    {
        SCOPED_TRACE (c.name);
        // The launch record is kept outside the window, so it has to be emptied or a launch from
        // the previous case would be counted here.
        browser::clearLaunches();
        OpenWindow w;
        if (c.dragFromKnob)
        {
            w.press (200.0f, 180.0f);
            w.drag (c.x, c.y);
        }
        else
        {
            w.press (c.x, c.y);
        }
        w.release (c.x, c.y);

        if (c.launches > 0)
        {
            // Waiting first allows for a launch that arrives late. Cases that expect none skip
            // this and rely on the pause below to let an unwanted launch show up.
            ASSERT_TRUE (browser::waitForLaunches (c.launches, 10000));
        }
        juce::Thread::sleep (300); // a second launch would have arrived by now
        const auto seen = browser::launches();
        // The exact count catches both a missing and a repeated launch, and stopping here avoids
        // comparing addresses in a list of the wrong length.
        ASSERT_EQ (seen.size(), c.launches);
        for (const auto& line : seen)
            EXPECT_EQ (line, url.toStdString());
    }
}
