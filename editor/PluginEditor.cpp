/*
 * Draws the plug-in window and turns mouse presses into parameter changes. Three empty-sized
 * sliders, tied to the parameters by attachments, hold the values; paint() draws the handle,
 * pointers and bubbles from them, while the meter and the glow are child components. Everything
 * that moves advances in frame(), driven by display refreshes, or by the timer while none arrive.
 * Each tick and mouse event ends by comparing what would be drawn with what was last requested, so
 * an unchanged window is not repainted. Mouse drags set a slider with a synchronous notification
 * inside a host gesture; the start-up sweep moves the same sliders silently, so it never reaches
 * the parameters.
 */
#include "PluginEditor.h"

#include "ControlDrawing.h"
#include "ControlGeometry.h"
#include "EditorFace.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The cache hands out images that share their pixels with every other holder of the same data, so
// what this returns is only to be read, not drawn into.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

GlowConfig windowGlowConfig()
{
    GlowConfig config;
    config.maskX = 37.0f;
    config.maskY = 37.0f;
    config.outerTint = juce::Colour (0xffffffff);
    config.innerTint = juce::Colour (0xfffff5ee);
    config.breathStep = 0.14f;
    config.flashStep = 0.12f;
    config.riseRate = 0.05f;
    config.fallRate = 0.25f;
    config.ambientLevel = 0.2f;
    config.ambientRadius = 0.25f;
    config.pulsePeak = 0.75f;
    config.pulseFloor = 0.0f;
    config.featherRadius = 8;
    // This rate matters outside the glow too: the constructor takes over the glow's stepping only
    // if the glow's timer interval equals windowTickMs.
    config.frameRateHz = 30;
    return config;
}

// Makes a slider a plain store for a value: no text box, and a rotary one turns through a full
// circle from 0 to two pi. The attachment created later replaces this range with the parameter's
// own.
void setUpValueHolder (juce::Slider& slider, double minimum, double maximum, juce::Slider::SliderStyle style)
{
    slider.setRange (minimum, maximum, 0.1);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (style == juce::Slider::RotaryVerticalDrag)
        slider.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, false);
}
// Compares rectangle by rectangle in order, so two lists that cover the same region but are split
// or ordered differently count as different. layerPieces() needs this strictness because its flags
// go by index.
bool sameRectangles (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
{
    if (a.getNumRectangles() != b.getNumRectangles())
        return false;
    for (int i = 0; i < a.getNumRectangles(); ++i)
        if (a.getRectangle (i) != b.getRectangle (i))
            return false;
    return true;
}
} // namespace

TORVALEAudioProcessorEditor::TORVALEAudioProcessorEditor (TORVALEAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
{
    backgroundImage = loadImage (BinaryData::TORVALE_BG_3_png, BinaryData::TORVALE_BG_3_pngSize);
    attackPointerImage =
        loadImage (BinaryData::knob_line_torvale_attack_png, BinaryData::knob_line_torvale_attack_pngSize);
    releasePointerImage =
        loadImage (BinaryData::knob_line_torvale_release_png, BinaryData::knob_line_torvale_release_pngSize);
    handleImage = loadImage (BinaryData::thresh_slider_handle_torvale_png,
                             BinaryData::thresh_slider_handle_torvale_pngSize);

    // This calls resized() at once, before the glow exists, which is why resized() checks for
    // null.
    setSize (400, 400);
    // The face covers every pixel, so whatever lies behind the window need not be drawn first.
    setOpaque (true);

    // The two knob areas overlap in rows 212 to 232, where a press goes to the attack knob because
    // mouseDown() tests it first.
    attackKnobArea = {150.0f, 132.0f, 100.0f, 100.0f};
    releaseKnobArea = {150.0f, 212.0f, 100.0f, 100.0f};
    handleX = 124.0f;
    trackTop = 169.0f;
    trackBottom = 294.0f;

    meter.setSegmentCount (20);
    meter.setBounds (272, 158, 20, 140);
    addAndMakeVisible (meter);

    setUpValueHolder (thresholdSlider, -80.0, -10.0, juce::Slider::LinearVertical);
    setUpValueHolder (attackSlider, 0.1, 50.0, juce::Slider::RotaryVerticalDrag);
    setUpValueHolder (releaseSlider, 5.0, 500.0, juce::Slider::RotaryVerticalDrag);
    // The sliders get no area, so they neither draw nor take the mouse: presses reach the editor's
    // own handlers. resized() may make them visible, but piecesForGlow() still passes over them
    // because their bounds are empty.
    for (auto* slider : {&thresholdSlider, &attackSlider, &releaseSlider})
    {
        addChildComponent (*slider);
        slider->setBounds ({});
    }

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Creating an attachment puts the parameter's current value into its slider. This has to come
    // before startStartupSweep(), which reads the sliders to learn where the sweep must end.
    thresholdAttachment =
        std::make_unique<Attachment> (p.parameters, ParameterIDs::threshold, thresholdSlider);
    attackAttachment = std::make_unique<Attachment> (p.parameters, ParameterIDs::attack, attackSlider);
    releaseAttachment = std::make_unique<Attachment> (p.parameters, ParameterIDs::release, releaseSlider);

    // The labels only hold each bubble's text and bounds; paint() draws the bubbles.
    for (auto* bubble : {&attackBubble, &releaseBubble, &thresholdBubble})
    {
        bubble->setFont (ControlDrawing::bubbleFont());
        bubble->setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
        bubble->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        bubble->setJustificationType (juce::Justification::centred);
        bubble->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*bubble);
        bubble->setVisible (false);
        bubble->toFront (false);
    }

    glowMaskImage = loadImage (BinaryData::TORVALE_glow_mask_png, BinaryData::TORVALE_glow_mask_pngSize);

    glow = std::make_unique<GlowOverlay> (windowGlowConfig());
    glow->setMaskImage (glowMaskImage);
    glow->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glow);
    glow->setBounds (0, 0, 400, 400);
    // In front of the meter and the bubble labels, so the glow is blended over them too.
    glow->toFront (false);
    glow->triggerFlash();

    // One timer for the whole window: the meter and the glow step on its tick rather than on timers of
    // their own, so a frame costs one wake-up and its changes reach the screen in one paint.
    meter.stopTimer();
    // A glow with another interval keeps its own timer, and frame() then leaves it alone; stepped
    // from both places it would run too fast.
    glowOnWindowTick = glow->getTimerInterval() == windowTickMs;
    if (glowOnWindowTick)
        glow->stopTimer();

    startStartupSweep();
    // The timer sets the pace until the first display refresh arrives, and again whenever
    // refreshes stop, so the window also moves where none are delivered.
    startTimer (windowTickMs);
    refreshes = std::make_unique<juce::VBlankAttachment> (
        this, [this] { displayRefreshed (juce::Time::getMillisecondCounterHiRes()); });
}

TORVALEAudioProcessorEditor::~TORVALEAudioProcessorEditor()
{
    // Both sources of frames stop before anything is torn down, since a frame uses the glow, the
    // sliders and the meter.
    refreshes.reset();
    stopTimer();
    glow.reset();
    // A press still held when the host closes the window must not leave the host inside a gesture.
    endGesture();
    // The attachments listen to both the sliders and the parameters, so they go while both still
    // exist.
    thresholdAttachment.reset();
    attackAttachment.reset();
    releaseAttachment.reset();
    juce::ImageCache::releaseUnusedImages();
}

//==============================================================================
void TORVALEAudioProcessorEditor::resized()
{
    meter.setVisible (true);
    thresholdSlider.setVisible (true);
    attackSlider.setVisible (true);
    releaseSlider.setVisible (true);

    if (glow != nullptr)
    {
        glow->setBounds (getLocalBounds());
        glow->setVisible (true);
        glow->toFront (false);
    }
}

// Paints from the back to the front: the cached controls picture, then the pieces the glow can
// draw together with it, then the bubbles. The glow component, being a child, paints after all of
// this.
void TORVALEAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto* layerPieceList = layerPieces();
    // The scale is asked of the context at each paint, because the glow can draw over the picture
    // only at scales that canDrawOverBackdrop() accepts.
    const auto* forGlow = piecesForGlow (g.getInternalContext().getPhysicalPixelScaleFactor());
    controlsLayer.draw (
        g, bounds, paintedState().controls,
        [this, bounds] (juce::Graphics& layer)
        {
            // The face has its own layer inside the controls layer, with an empty key, so moving a
            // knob redraws the handle and pointers over a kept face instead of painting the face
            // again.
            faceLayer.draw (layer, bounds, {},
                            [this, bounds] (juce::Graphics& face)
                            { paintEditorFace (face, backgroundImage, bounds.toFloat()); });
            drawThresholdHandle (layer);
            drawKnobPointer (layer, attackPointerImage, attackKnobArea, attackSlider);
            drawKnobPointer (layer, releasePointerImage, releaseKnobArea, releaseSlider);
        },
        layerPieceList, forGlow);

    // Most of a frame is the glow over the picture: drawn together, the screen gets one copy of each
    // pixel instead of the picture's and then the glow's blend.
    piecesDrawnWithGlow = 0;
    // Flags exist only if layerPieces() returned a list, so layerPieceList is not null here. The
    // flagged pieces were held back from the draw above: if the glow declines them they must be
    // copied now, or this opaque window would leave them unpainted.
    if (forGlow != nullptr)
    {
        if (glow->drawOverBackdrop (g, controlsLayer.getImage(), controlsLayer.getVersion(), *forGlow))
            piecesDrawnWithGlow = (int) std::count (forGlow->begin(), forGlow->end(), 1);
        else
            controlsLayer.copyFlaggedPieces (g, bounds, *layerPieceList, *forGlow);
    }

    drawValueBubble (g, attackBubble, showAttackBubble);
    drawValueBubble (g, releaseBubble, showReleaseBubble);
    drawValueBubble (g, thresholdBubble, showThresholdBubble);
}

const juce::RectangleList<int>* TORVALEAudioProcessorEditor::layerPieces()
{
    // Most frames repaint only the glow's area: the picture is copied in the same pieces as the glow.
    if (glow == nullptr || glow->getGlowArea().isEmpty())
        return nullptr;

    // The first pieces are the glow's area, rectangle for rectangle, so that flags by index mean the same.
    if (!sameRectangles (glow->getGlowArea(), glowAreaSeen))
    {
        // The glow's rectangles come first and the remainder of the window after them: with three
        // glow rectangles, pieces 0 to 2 are those and the others start at 3. Adding without
        // merging keeps it so, as a merge could join or split rectangles and shift the indices.
        glowAreaSeen = glow->getGlowArea();
        pieces = glowAreaSeen;
        juce::RectangleList<int> rest (getLocalBounds());
        rest.subtract (glowAreaSeen);
        for (const auto& r : rest)
            pieces.addWithoutMerging (r);
    }
    return &pieces;
}

// Returns one flag per entry of pieces, 1 where the glow may draw the picture and itself in one
// go, or null if no piece qualifies. The glow must cover the window exactly, because its area is
// used here as window coordinates. The result points to a member that the next call overwrites.
const std::vector<char>* TORVALEAudioProcessorEditor::piecesForGlow (float scale)
{
    if (!glowDrawsItsPieces || glow == nullptr || !glow->isVisible() ||
        glow->getBounds() != getLocalBounds() || layerPieces() == nullptr ||
        !glow->canDrawOverBackdrop (scale))
        return nullptr;

    // A piece that a child (the meter, a bubble) or a bubble drawn here may touch must keep its layers:
    // the glow goes over them.
    const auto& area = glow->getGlowArea();
    // Sized for all the pieces, though the loop visits only the glow's: those after them lie
    // outside the glow and stay 0.
    glowPieceFlags.assign ((size_t) pieces.getNumRectangles(), 0);
    auto any = false;
    for (int i = 0; i < area.getNumRectangles(); ++i)
    {
        const auto r = area.getRectangle (i);
        auto covered = false;
        // The margin of one pixel catches drawing that spills over a child's edge. The meter
        // starts at column 272, so a piece that ends just before it, with 271 as its last column,
        // still counts as covered. The glow itself is skipped, as it would cover every piece.
        for (auto* child : getChildren())
            if (child != glow.get() && child->isVisible() && !child->getBounds().isEmpty() &&
                child->getBounds().expanded (1).intersects (r))
                covered = true;
        glowPieceFlags[(size_t) i] = covered ? 0 : 1;
        any = any || !covered;
    }
    return any ? &glowPieceFlags : nullptr;
}

// The timer has two roles. While refreshes drive the frames it is a watchdog that does nothing
// unless the last refresh is at least refreshWatchMs old; then it takes the frames back at
// windowTickMs, beginning with one right away.
void TORVALEAudioProcessorEditor::timerCallback()
{
    if (framesOnRefresh)
    {
        if (juce::Time::getMillisecondCounterHiRes() - lastRefreshMs < refreshWatchMs)
            return;
        framesOnRefresh = false;
        startTimer (windowTickMs);
    }
    frame();
}

// Called on each display refresh, with the time on the same millisecond clock that timerCallback()
// reads. The first call after the timer was in charge only takes over the pace and slows the timer
// down to its watchdog interval.
void TORVALEAudioProcessorEditor::displayRefreshed (double now)
{
    lastRefreshMs = now;
    if (!framesOnRefresh)
    {
        // The timer's last frame was just now, as far as the pace goes.
        framesOnRefresh = true;
        nextFrameMs = now + windowTickMs;
        startTimer (refreshWatchMs);
        return;
    }

    // A frame on the first refresh at or after its time, each one 33 ms after the last one's time, so the
    // rate stays the window's own on any display of 30 Hz or more. A display slower than that gets a
    // second frame when one falls due as well; one that stalled starts the count again.
    for (int frames = 0; frames < 2 && now + 0.5 >= nextFrameMs; ++frames)
    {
        // Adding to the due time rather than to now keeps lateness from piling up. At 24 Hz, with
        // frames due at 33, 66, 99, 132 and 165, the refreshes at 41.7, 83.3 and 125 ms run one
        // frame each, and the one at 166.7 runs those due at 132 and 165. More than two ticks
        // late, the schedule restarts from now and the loop ends after one frame. The half
        // millisecond lets a refresh just short of the due time count.
        nextFrameMs =
            now - nextFrameMs > 2.0 * windowTickMs ? now + windowTickMs : nextFrameMs + windowTickMs;
        frame();
    }
}

void TORVALEAudioProcessorEditor::frame()
{
    ++framesStepped;
    // First, because it hands the meter its reduction and the glow its breathing and position; the
    // two callbacks after it then step with this tick's values.
    stepWindow();
    meter.timerCallback();
    if (glowOnWindowTick)
        glow->timerCallback();
}

void TORVALEAudioProcessorEditor::stepWindow()
{
    // The play head may only be asked from processBlock; the processor publishes its answer.
    const bool transportRunning = audioProcessor.transportRunning.load (std::memory_order_relaxed);
    // With the transport stopped the meter is fed 0 dB, whatever reduction the processor last
    // published.
    meter.setGainReduction (
        transportRunning ? audioProcessor.channelReductionDb[0].load (std::memory_order_relaxed) : 0.0f);

    placeValueBubbles();

    if (sweepActive)
        stepStartupSweep();

    if (glow != nullptr)
    {
        glow->setBreathing (audioProcessor.signalPresent.load (std::memory_order_relaxed));
        const auto mouse = getMouseXYRelative();
        // The pointer may be outside the window, so each fraction is limited: in a window 400
        // wide, x = 500 gives 1.25 and becomes 1, and x = -20 becomes 0.
        glow->setGlowPosition (juce::jlimit (0.0f, 1.0f, (float) mouse.x / (float) getWidth()),
                               juce::jlimit (0.0f, 1.0f, (float) mouse.y / (float) getHeight()));
    }

    // Last, so that bubbles placed and sliders swept in this tick are part of the comparison.
    repaintIfChanged();
}

bool TORVALEAudioProcessorEditor::PaintedState::operator== (const PaintedState& other) const
{
    return controls == other.controls && bubbleTexts == other.bubbleTexts && bubbleAreas == other.bubbleAreas;
}

// Collects everything paint() draws that can change, apart from the glow. Its controls part is
// also the key of the controls layer, so anything new that is drawn into that layer from a
// changing value must be added there, or an old picture stays on screen.
TORVALEAudioProcessorEditor::PaintedState TORVALEAudioProcessorEditor::paintedState() const
{
    using namespace ControlGeometry;
    PaintedState state;
    state.controls = {handleCentreY(), pointerAngle (normalisedValue (attackSlider)),
                      pointerAngle (normalisedValue (releaseSlider))};

    const std::array<std::pair<const juce::Label*, bool>, 3> bubbles{
        {{&attackBubble, showAttackBubble},
         {&releaseBubble, showReleaseBubble},
         {&thresholdBubble, showThresholdBubble}}};
    // A bubble that does not show leaves its text and area empty, so a change to a hidden label
    // causes no repaint.
    for (size_t i = 0; i < bubbles.size(); ++i)
        if (bubbles[i].second && bubbles[i].first->isVisible())
        {
            state.bubbleTexts[i] = bubbles[i].first->getText();
            state.bubbleAreas[i] = bubbles[i].first->getBounds();
        }
    return state;
}

void TORVALEAudioProcessorEditor::repaintIfChanged()
{
    // A frame that would show the same controls and bubbles costs nothing; one that moves them is rare
    // (a drag, automation, the start-up sweep) and redraws the window.
    const auto state = paintedState();
    if (stateRequested && state == requestedState)
        return;

    // Remembers what was asked for, not what was painted: several calls before the next paint
    // request it once. stateRequested makes the first call repaint whatever the state is.
    requestedState = state;
    stateRequested = true;
    repaint();
}

//==============================================================================
float TORVALEAudioProcessorEditor::handleCentreY() const noexcept
{
    return ControlGeometry::handleCentreY (ControlGeometry::normalisedValue (thresholdSlider), trackTop,
                                           trackBottom);
}

// Half the image's width and height, centred on the handle: an image 40 pixels wide gives columns
// 114 to 134 around handleX 124.
juce::Rectangle<float> TORVALEAudioProcessorEditor::handleHoverArea() const noexcept
{
    const auto w = (float) handleImage.getWidth();
    const auto h = (float) handleImage.getHeight();
    return {handleX - w / 4.0f, handleCentreY() - h / 4.0f, w / 2.0f, h / 2.0f};
}

// Wider than the hover area and independent of the handle's position, so a press anywhere along
// the track counts: columns 89 to 159 and rows 129 to 304. It overlaps the attack knob from column
// 150, where mouseDown() prefers the knob.
juce::Rectangle<float> TORVALEAudioProcessorEditor::thresholdPressZone() const noexcept
{
    return {handleX - 35.0f, trackTop - 40.0f, 70.0f, trackBottom - trackTop + 50.0f};
}

void TORVALEAudioProcessorEditor::drawThresholdHandle (juce::Graphics& g)
{
    ControlDrawing::drawHandle (g, handleImage, handleX, handleCentreY());
}

void TORVALEAudioProcessorEditor::drawKnobPointer (juce::Graphics& g, const juce::Image& image,
                                                   juce::Rectangle<float> area, const juce::Slider& slider)
{
    ControlDrawing::drawPointer (g, image, area.getCentre(),
                                 ControlGeometry::pointerAngle (ControlGeometry::normalisedValue (slider)));
}

// The mouse handlers set the wanted flag and the text, but the label becomes visible only when the
// next tick places it. Testing both keeps a bubble from being drawn at its old position in
// between.
void TORVALEAudioProcessorEditor::drawValueBubble (juce::Graphics& g, const juce::Label& label, bool wanted)
{
    if (wanted && label.isVisible())
        ControlDrawing::drawBubble (g, label.getBounds().toFloat(), label.getText());
}

void TORVALEAudioProcessorEditor::placeValueBubble (juce::Label& label, bool wanted, int x, int y)
{
    if (!wanted)
    {
        label.setVisible (false);
        return;
    }

    // The width follows the text, so the text has to be set before the bubble is placed.
    label.setBounds (x, y, ControlDrawing::bubbleWidth (label.getText()), ControlDrawing::bubbleHeight);
    label.setVisible (true);
}

void TORVALEAudioProcessorEditor::placeValueBubbles()
{
    const auto knobBubbleX = [] (const juce::Label& label, juce::Rectangle<float> area)
    { return (int) (area.getCentreX() - (float) ControlDrawing::bubbleWidth (label.getText()) / 2.0f); };
    // The bubble's top edge lies a quarter of the pointer image's height plus 9 pixels above the
    // knob's centre: with an image 80 high, the attack knob's centre at 182 gives 182 - 20 - 9 =
    // 153.
    const auto knobBubbleY = [] (const juce::Image& pointer, juce::Rectangle<float> area)
    { return (int) (area.getCentreY() - (float) pointer.getHeight() / 4.0f - 9.0f); };

    // Measuring a bubble's text is the dearest part of a tick's step: only for a bubble that shows.
    placeValueBubble (attackBubble, showAttackBubble,
                      showAttackBubble ? knobBubbleX (attackBubble, attackKnobArea) : 0,
                      knobBubbleY (attackPointerImage, attackKnobArea));
    placeValueBubble (releaseBubble, showReleaseBubble,
                      showReleaseBubble ? knobBubbleX (releaseBubble, releaseKnobArea) : 0,
                      knobBubbleY (releasePointerImage, releaseKnobArea));
    placeValueBubble (thresholdBubble, showThresholdBubble,
                      (int) (handleX + (float) handleImage.getWidth() / 4.0f - 15.0f),
                      (int) (handleCentreY() - (float) handleImage.getHeight() / 4.0f - 13.0f));
}

//==============================================================================
void TORVALEAudioProcessorEditor::startStartupSweep()
{
    using namespace ControlGeometry;
    sweepTargetThreshold = (float) thresholdSlider.getValue();
    sweepTargetAttack = (float) attackSlider.getValue();
    sweepTargetRelease = (float) releaseSlider.getValue();

    thresholdSlider.setValue (sweepTargetThreshold - sweepRiseThreshold, juce::dontSendNotification);
    attackSlider.setValue (sweepTargetAttack - sweepRiseAttack, juce::dontSendNotification);
    releaseSlider.setValue (sweepTargetRelease - sweepRiseRelease, juce::dontSendNotification);

    sweepActive = true;
    sweepTick = 0;
}

void TORVALEAudioProcessorEditor::stepStartupSweep()
{
    using namespace ControlGeometry;
    // Counted before use, so the steps run from 1 to sweepTicks and the last of them also finishes
    // the sweep. Each value is worked out from the target, not from the previous step, so the
    // sliders' rounding does not add up.
    ++sweepTick;
    thresholdSlider.setValue (sweepValue (sweepTargetThreshold, sweepRiseThreshold, sweepTick),
                              juce::dontSendNotification);
    attackSlider.setValue (sweepValue (sweepTargetAttack, sweepRiseAttack, sweepTick),
                           juce::dontSendNotification);
    releaseSlider.setValue (sweepValue (sweepTargetRelease, sweepRiseRelease, sweepTick),
                            juce::dontSendNotification);

    if (sweepTick >= sweepTicks)
        finishStartupSweep();
}

void TORVALEAudioProcessorEditor::finishStartupSweep()
{
    sweepActive = false;

    // The sweep moves the sliders behind the attachments' backs. A parameter that changed meanwhile
    // (host automation, or a press that cut the sweep short) shows its own value, not the stale target.
    const auto settle = [this] (juce::Slider& slider, const char* id, float target)
    {
        // The target goes in first and stays if it matches the parameter: a target of 12.3 read
        // back as 12.30001 is kept, while 12.4 is a full step away and replaces it.
        slider.setValue (target, juce::dontSendNotification);
        if (auto* parameter = audioProcessor.parameters.getParameter (id))
        {
            // Parameter values lie on the 0.1 grid: anything more than half a step away is a change.
            const auto current = parameter->convertFrom0to1 (parameter->getValue());
            if (std::abs (current - target) > 0.5f * ParameterSpecs::step)
                slider.setValue (current, juce::dontSendNotification);
        }
    };

    settle (thresholdSlider, ParameterIDs::threshold, sweepTargetThreshold);
    settle (attackSlider, ParameterIDs::attack, sweepTargetAttack);
    settle (releaseSlider, ParameterIDs::release, sweepTargetRelease);
}

//==============================================================================
void TORVALEAudioProcessorEditor::beginGesture (const char* parameterID)
{
    endGesture();
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        gestureParameter = parameter;
    }
}

void TORVALEAudioProcessorEditor::endGesture()
{
    // The pointer is cleared before the call, so ending twice, as with mouseUp() and then the
    // destructor, closes the gesture once.
    if (auto* parameter = std::exchange (gestureParameter, nullptr))
        parameter->endChangeGesture();
}

// Decides which bubbles are wanted and refreshes their texts. A bubble no longer wanted disappears
// with the repaint requested here; a new one waits for the tick that places it.
void TORVALEAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition().toFloat();

    showAttackBubble = attackKnobArea.contains (p);
    if (showAttackBubble)
        attackBubble.setText (ControlGeometry::valueText (attackSlider, ParameterSpecs::attack.unit),
                              juce::dontSendNotification);

    showReleaseBubble = releaseKnobArea.contains (p);
    if (showReleaseBubble)
        releaseBubble.setText (ControlGeometry::valueText (releaseSlider, ParameterSpecs::release.unit),
                               juce::dontSendNotification);

    showThresholdBubble = handleHoverArea().contains (p);
    if (showThresholdBubble)
        thresholdBubble.setText (ControlGeometry::valueText (thresholdSlider, ParameterSpecs::threshold.unit),
                                 juce::dontSendNotification);

    setMouseCursor (ControlGeometry::isInLogoArea (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                                    : juce::MouseCursor::NormalCursor);
    repaintIfChanged();
}

void TORVALEAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool onAttack = attackKnobArea.contains (p);
    const bool onRelease = !onAttack && releaseKnobArea.contains (p);
    const bool onThreshold = !onAttack && !onRelease && thresholdPressZone().contains (p);

    if (!(onAttack || onRelease || onThreshold))
        return;

    // A drag that began from a swept value would hand the parameter a value it never had.
    if (sweepActive)
        finishStartupSweep();

    if (onAttack)
    {
        beginGesture (ParameterIDs::attack);
        draggingAttack = true;
        dragLastY = p.y;
        showAttackBubble = true;
        attackBubble.setText (ControlGeometry::valueText (attackSlider, ParameterSpecs::attack.unit),
                              juce::dontSendNotification);
        return;
    }

    if (onRelease)
    {
        beginGesture (ParameterIDs::release);
        draggingRelease = true;
        dragLastY = p.y;
        showReleaseBubble = true;
        releaseBubble.setText (ControlGeometry::valueText (releaseSlider, ParameterSpecs::release.unit),
                               juce::dontSendNotification);
        return;
    }

    beginGesture (ParameterIDs::threshold);
    draggingThreshold = true;
    showThresholdBubble = true;
    // For the threshold this stays the press position during the whole drag, unlike for the knobs,
    // where each drag event moves it on.
    dragLastY = p.y;

    const auto centreY = handleCentreY();
    // A press far from the handle moves it there at once, within the track: a press at 300 puts it
    // at 294. A nearer press leaves the value alone, so grabbing the handle slightly off its
    // centre does not make it jump.
    if (std::abs (p.y - centreY) > ControlGeometry::handleJumpDistance)
    {
        const auto jumpY = juce::jlimit (trackTop, trackBottom, p.y);
        thresholdSlider.setValue (
            ControlGeometry::thresholdForHandleY (thresholdSlider, jumpY, trackTop, trackBottom),
            juce::sendNotificationSync);
        handleGrabY = jumpY;
    }
    else
    {
        handleGrabY = centreY;
    }

    thresholdBubble.setText (ControlGeometry::valueText (thresholdSlider, ParameterSpecs::threshold.unit),
                             juce::dontSendNotification);
    repaintIfChanged();
}

void TORVALEAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto y = e.position.y;

    if (draggingAttack)
    {
        // Relative: each event applies only the movement since the last one, so dragLastY must be
        // updated afterwards. The synchronous notification writes the parameter before the
        // bubble's text is read from the slider.
        attackSlider.setValue (ControlGeometry::knobValueAfterDrag (attackSlider, dragLastY, y),
                               juce::sendNotificationSync);
        dragLastY = y;
        attackBubble.setText (ControlGeometry::valueText (attackSlider, ParameterSpecs::attack.unit),
                              juce::dontSendNotification);
    }
    else if (draggingRelease)
    {
        releaseSlider.setValue (ControlGeometry::knobValueAfterDrag (releaseSlider, dragLastY, y),
                                juce::sendNotificationSync);
        dragLastY = y;
        releaseBubble.setText (ControlGeometry::valueText (releaseSlider, ParameterSpecs::release.unit),
                               juce::dontSendNotification);
    }
    else if (draggingThreshold)
    {
        // Absolute: the handle keeps the offset to the pointer it had at the press.
        const auto handleY = y - dragLastY + handleGrabY;
        // Pressed at 203 with the handle at 200, a pointer now at 213 asks for 213 - 203 + 200 =
        // 210. Because no movement is accumulated, a pointer that ran past the end of the track
        // must come back to it before the handle moves again.
        thresholdSlider.setValue (
            ControlGeometry::thresholdForHandleY (thresholdSlider, handleY, trackTop, trackBottom),
            juce::sendNotificationSync);
        thresholdBubble.setText (ControlGeometry::valueText (thresholdSlider, ParameterSpecs::threshold.unit),
                                 juce::dontSendNotification);
    }
    else
    {
        return;
    }

    repaintIfChanged();
}

void TORVALEAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    if (ControlGeometry::isInLogoArea (e.getPosition()))
        juce::URL (TORVALE_CATALOGUE_URL).launchInDefaultBrowser();

    endGesture();
    draggingAttack = false;
    draggingRelease = false;
    draggingThreshold = false;
    // The bubbles go even if the pointer still rests on a control; the next mouseMove() brings
    // them back.
    showAttackBubble = false;
    showReleaseBubble = false;
    showThresholdBubble = false;
    repaintIfChanged();
}
