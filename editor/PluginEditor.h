#pragma once

#include "EditorLayerCache.h"
#include "GRMeter.h"
#include "GlowOverlay.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The plug-in window: a fixed 400 x 400 picture of the device whose handle and knob pointers are
// drawn from three hidden sliders bound to the parameters. The window handles the mouse itself and
// turns it into slider values; the attachments carry them to the parameters and bring host changes back.
class TORVALEAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TORVALEAudioProcessorEditor (TORVALEAudioProcessor&);
    ~TORVALEAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct EditorProbe;

    // Frames come with the display's refresh, paced to one every 33 ms, so that a frame costs no wake-up
    // of its own; the timer steps them only until the display first refreshes the window, or when it
    // stops doing so, and otherwise just watches for that.
    void timerCallback() override;
    void displayRefreshed (double nowMs);
    // A frame: the window's own step, then the meter's and the glow's.
    void frame();
    void stepWindow();

    void drawThresholdHandle (juce::Graphics&);
    void drawKnobPointer (juce::Graphics&, const juce::Image&, juce::Rectangle<float> area,
                          const juce::Slider&);
    void drawValueBubble (juce::Graphics&, const juce::Label&, bool wanted);
    void placeValueBubble (juce::Label&, bool wanted, int x, int y);
    void placeValueBubbles();
    void startStartupSweep();
    void stepStartupSweep();
    void finishStartupSweep();

    float handleCentreY() const noexcept;
    juce::Rectangle<float> handleHoverArea() const noexcept;
    juce::Rectangle<float> thresholdPressZone() const noexcept;

    // Host automation recording needs every user edit bracketed by a begin and an end of a gesture.
    void beginGesture (const char* parameterID);
    void endGesture();

    TORVALEAudioProcessor& audioProcessor;

    juce::Image backgroundImage;
    juce::Image attackPointerImage;
    juce::Image releasePointerImage;
    juce::Image handleImage;

    juce::Rectangle<float> attackKnobArea;
    juce::Rectangle<float> releaseKnobArea;
    float handleX = 0.0f;
    float trackTop = 0.0f;
    float trackBottom = 0.0f;

    bool draggingAttack = false;
    bool draggingRelease = false;
    bool draggingThreshold = false;
    float dragLastY = 0.0f;
    float handleGrabY = 0.0f;

    juce::Label attackBubble;
    juce::Label releaseBubble;
    juce::Label thresholdBubble;
    bool showAttackBubble = false;
    bool showReleaseBubble = false;
    bool showThresholdBubble = false;

    GRMeter meter;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attackAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> releaseAttachment;
    juce::Slider thresholdSlider;
    juce::Slider attackSlider;
    juce::Slider releaseSlider;

    std::unique_ptr<GlowOverlay> glow;
    juce::Image glowMaskImage;

    static constexpr int windowTickMs = 33;
    // A display that has not refreshed the window for this long has stopped: the timer steps frames again.
    static constexpr int refreshWatchMs = 250;
    std::unique_ptr<juce::VBlankAttachment> refreshes;
    bool framesOnRefresh = false;
    double nextFrameMs = 0.0;
    double lastRefreshMs = 0.0;
    juce::uint32 framesStepped = 0;
    // Whether the glow runs at the window's rate, and so steps on its tick.
    bool glowOnWindowTick = false;

    bool sweepActive = true;
    int sweepTick = 0;
    float sweepTargetThreshold = 0.0f;
    float sweepTargetAttack = 0.0f;
    float sweepTargetRelease = 0.0f;

    // The parameter whose change gesture the current press opened, if any.
    juce::RangedAudioParameter* gestureParameter = nullptr;

    // The face never changes and the controls only when a value moves: both are kept as ready pictures.
    EditorLayerCache faceLayer;
    EditorLayerCache controlsLayer;

    // What the window's own drawing shows (the controls and the bubbles), as of the last repaint it
    // asked for. The meter and the glow repaint their own changes.
    struct PaintedState
    {
        EditorLayerCache::Key controls{};
        std::array<juce::String, 3> bubbleTexts;
        std::array<juce::Rectangle<int>, 3> bubbleAreas;

        bool operator== (const PaintedState&) const;
    };
    PaintedState paintedState() const;
    void repaintIfChanged();
    PaintedState requestedState;
    bool stateRequested = false;

    // The window cut into the glow's area and the rest, for copying the layers piece by piece.
    const juce::RectangleList<int>* layerPieces();
    juce::RectangleList<int> glowAreaSeen;
    juce::RectangleList<int> pieces;

    // Which of those pieces the glow draws together with the controls layer under it (flags by index):
    // those of its area that nothing else in the window draws on. Null when it draws none.
    const std::vector<char>* piecesForGlow (float scale);
    std::vector<char> glowPieceFlags;
    bool glowDrawsItsPieces = true;
    int piecesDrawnWithGlow = 0; // in the last paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TORVALEAudioProcessorEditor)
};
