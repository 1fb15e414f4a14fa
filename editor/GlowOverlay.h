#pragma once

#include "GlowConfig.h"
#include "GlowRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Transparent top layer of the window: a centred pulse glow (opening flash, breathing while signal
// is present) and a pointer-following ambient glow, both cut away over the panel silhouette given
// by the mask image, with a feathered edge around it.
class GlowOverlay : public juce::Component, public juce::Timer
{
public:
    explicit GlowOverlay (const GlowConfig&);
    ~GlowOverlay() override;

    // Only the image's alpha is used; a null image leaves the glow uncut.
    void setMaskImage (const juce::Image&);
    // Fractions of the overlay's width and height, clamped to [0, 1].
    void setGlowPosition (float x, float y);
    void triggerFlash();
    void setBreathing (bool shouldBreathe);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Read-only views of the settings, the animation and the mask state.
    const GlowConfig& getConfig() const noexcept { return config; }
    float getPulseIntensity() const noexcept { return pulseIntensity; }
    float getAmbientIntensity() const noexcept { return ambientIntensity; }
    juce::Point<float> getGlowPosition() const noexcept { return {glowX, glowY}; }
    bool isFlashActive() const noexcept { return flashActive; }
    float getFlashPhase() const noexcept { return flashPhase; }
    float getBreathPhase() const noexcept { return breathPhase; }
    bool isBreathing() const noexcept { return breathing; }
    const juce::Image& getGlowBuffer() const noexcept { return glowBuffer; }
    const juce::Image& getFeatherMask() const noexcept { return featherMask; }
    bool isFeatherMaskValid() const noexcept { return featherMaskValid; }

private:
    void renderGlow();
    void applyFeatherMask();
    void buildFeatherMask();
    bool featherMaskIsStale() const;

    GlowConfig config;
    juce::Image maskImage;
    juce::Image glowBuffer;
    float breathPhase = 0.0f;
    float pulseIntensity = 0.0f;
    float ambientIntensity = 0.0f;
    float glowX = 0.5f;
    float glowY = 0.5f;
    bool flashActive = false;
    float flashPhase = 0.0f;
    bool breathing = false;
    juce::Image featherMask;
    bool featherMaskValid = false;

    // Kept between frames: the gradient geometry, and large parts of where the cut glow is always empty.
    GlowRenderer renderer;
    juce::RectangleList<int> cutRectangles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
