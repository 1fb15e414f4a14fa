#pragma once

#include "PluginEditor.h"

// Reach into the window for the tests, the benchmark and the screenshot tool: drive its timer tick by
// tick, read its interaction state and swap its artwork. Never used by the plug-in itself.
struct EditorProbe
{
    using Editor = TORVALEAudioProcessorEditor;

    // The window's own step of a 33 ms tick; the tests step the meter and the glow as they need.
    static void tick (Editor& e) { e.stepWindow(); }
    // A whole tick, as the timer runs it: the window's step, then the meter's and the glow's.
    static void frame (Editor& e) { e.frame(); }
    // A refresh of the display at the given time (ms, on the high-resolution millisecond counter's
    // scale), as the window's peer reports it; what the timer does on its own; the frames stepped so far.
    static void displayRefreshed (Editor& e, double nowMs) { e.displayRefreshed (nowMs); }
    static void timerTick (Editor& e) { e.timerCallback(); }
    static bool framesOnRefresh (const Editor& e) { return e.framesOnRefresh; }
    static juce::uint32 framesStepped (const Editor& e) { return e.framesStepped; }
    static bool isTimerRunning (const Editor& e) { return e.isTimerRunning(); }
    static int getTimerInterval (const Editor& e) { return e.getTimerInterval(); }

    static GRMeter& meter (Editor& e) { return e.meter; }
    static GlowOverlay* glow (Editor& e) { return e.glow.get(); }

    static juce::Slider& thresholdSlider (Editor& e) { return e.thresholdSlider; }
    static juce::Slider& attackSlider (Editor& e) { return e.attackSlider; }
    static juce::Slider& releaseSlider (Editor& e) { return e.releaseSlider; }

    static juce::Label& attackBubble (Editor& e) { return e.attackBubble; }
    static juce::Label& releaseBubble (Editor& e) { return e.releaseBubble; }
    static juce::Label& thresholdBubble (Editor& e) { return e.thresholdBubble; }
    static bool attackBubbleWanted (const Editor& e) { return e.showAttackBubble; }
    static bool releaseBubbleWanted (const Editor& e) { return e.showReleaseBubble; }
    static bool thresholdBubbleWanted (const Editor& e) { return e.showThresholdBubble; }

    static bool isDragging (const Editor& e)
    {
        return e.draggingAttack || e.draggingRelease || e.draggingThreshold;
    }

    static bool isSweeping (const Editor& e) { return e.sweepActive; }
    static int sweepTick (const Editor& e) { return e.sweepTick; }
    static float sweepTargetThreshold (const Editor& e) { return e.sweepTargetThreshold; }
    static float sweepTargetAttack (const Editor& e) { return e.sweepTargetAttack; }
    static float sweepTargetRelease (const Editor& e) { return e.sweepTargetRelease; }

    // Runs the start-up sweep to its end, as the first 15 ticks would.
    static void finishSweep (Editor& e)
    {
        while (e.sweepActive)
            tick (e);
    }

    // Artwork replacements, e.g. a missing picture (a null image) or one of another size.
    static void setBackgroundImage (Editor& e, const juce::Image& image)
    {
        e.backgroundImage = image;
        e.faceLayer.invalidate();
        e.controlsLayer.invalidate();
    }
    static void setHandleImage (Editor& e, const juce::Image& image)
    {
        e.handleImage = image;
        e.controlsLayer.invalidate();
    }
    static void setPointerImages (Editor& e, const juce::Image& attack, const juce::Image& release)
    {
        e.attackPointerImage = attack;
        e.releasePointerImage = release;
        e.controlsLayer.invalidate();
    }
    static const juce::Image& backgroundImage (const Editor& e) { return e.backgroundImage; }
    static const juce::Image& handleImage (const Editor& e) { return e.handleImage; }
    static const juce::Image& attackPointerImage (const Editor& e) { return e.attackPointerImage; }

    // Whether the glow may draw its pieces together with the window's picture under them, and how many
    // it drew so in the last paint.
    static void setGlowDrawsItsPieces (Editor& e, bool drawsThem) { e.glowDrawsItsPieces = drawsThem; }
    static int piecesDrawnWithGlow (const Editor& e) { return e.piecesDrawnWithGlow; }

    static bool hasCachedLayers (const Editor& e)
    {
        return e.faceLayer.isValid() && e.controlsLayer.isValid();
    }
};
