#pragma once

#include "GlowConfig.h"
#include "GlowRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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
    // Where the glow can show: the whole overlay but the larger parts of the silhouette. Ticks repaint
    // this and nothing else.
    const juce::RectangleList<int>& getGlowArea() const noexcept { return glowArea; }

    // The window's picture and the glow over it in one copy, instead of the window copying its picture
    // and the glow blending itself over it. Only at a whole display scale, where the pieces of the area
    // cover whole pixels, and once the glow shows and knows its area.
    bool canDrawOverBackdrop (float scale) const;
    // Draws the pieces of the glow's area whose flag is set (by index; flags may run on past the area),
    // as the backdrop (an opaque RGB picture of the window at the paint's pixel size, repainted whenever
    // its version changes) with the glow over it. The overlay's paint that follows in the same pass leaves
    // those pieces out. Draws nothing and returns false when it can't.
    bool drawOverBackdrop (juce::Graphics&, const juce::Image& backdrop, juce::uint32 backdropVersion,
                           const std::vector<char>& pieceFlags);

    // What one more rectangle in a tick's repaint costs, in display pixels' worth of painting and upload.
    static constexpr float repaintRectangleCost = 2048.0f;

private:
    // With changes, where the render changed the buffer is added to them, when the buffer is what the
    // screen shows (shownGlowValid); otherwise they are left as they are.
    void renderGlow (juce::RectangleList<int>* changes = nullptr);
    // Renders the window-sized buffer if it doesn't hold the look (the current one); true if it rendered.
    bool renderLookIfNeeded (const GlowLook& look, juce::RectangleList<int>* changes = nullptr);
    bool rendersAhead() const noexcept;
    // A tick's repaint of only the pixels its new look (shownLook) changes, rendered now instead of in the
    // paint.
    void repaintChangedPixels();
    void buildFeatherMask();
    bool featherMaskIsStale() const;
    bool needsFeatherMask() const;
    GlowLook currentLook() const;
    bool showsGlow() const noexcept;
    // The buffer holding the current look for a paint at this scale, rendered first if need be.
    const juce::Image* bufferFor (float scale);
    const juce::Image* physicalBufferFor (float scale);
    void drawGlowArea (juce::Graphics&, const juce::Image& buffer, float scale,
                       const std::vector<char>* skip);
    static void drawGlowPiece (juce::Graphics&, const juce::Image& buffer, juce::Rectangle<int> area,
                               float scale);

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

    // Kept between frames: the gradient geometry, and where the cut glow can show at all.
    GlowRenderer renderer;
    juce::RectangleList<int> glowArea;

    // What glowBuffer holds, so that a paint of another part of the window (the meter's dots) or a frame
    // that looks like the last one renders nothing; and what the last tick asked to be shown.
    GlowLook bufferLook;
    bool bufferHoldsLook = false;
    GlowLook shownLook;
    bool lookShown = false;

    // On a display with more pixels than logical ones the glow is never resampled from glowBuffer: at a
    // whole scale it is glowBuffer magnified, at any other it is rendered at the display's own size with
    // its own feather factors and renderer.
    juce::Image physicalBuffer;
    juce::Image physicalFeatherMask;
    juce::RectangleList<int> physicalArea;
    GlowRenderer physicalRenderer;
    GlowLook physicalLook;
    bool physicalHoldsLook = false;
    // The whole factor the physical buffer is magnified from the window-sized one by (0: rendered at its
    // own size), and the render count each piece of the area was last magnified at.
    int magnification = 0;
    std::vector<juce::uint32> magnifiedAt;

    // Ticks render the window-sized buffer themselves and repaint only the pixels that changed, once the
    // glow has been painted at a whole scale, where the screen shows glowBuffer's own pixels: the render
    // compares each pixel with the one it replaces. shownGlowValid says the glow's area of glowBuffer is
    // on screen, or about to be: a render in a paint, which may be clipped, undoes it. A window that stops
    // painting (hidden) stops the ticks rendering after a few unanswered repaints.
    bool shownGlowValid = false;
    // Bands of 16 rows keep the rectangles few; finer ones save little more of the area.
    static constexpr int changeBandHeight = 16;
    juce::RectangleList<int> changedPixels;
    float paintScale = 0.0f;
    int unpaintedRepaints = 0;
    // What the ticks changed in glowBuffer since the composite was last made, in glowBuffer's pixels;
    // compositeNeedsAll when that is not known.
    juce::RectangleList<int> changedSinceComposite;
    bool compositeNeedsAll = true;

    // Counts renders of either buffer, so that a composite knows whether its glow is still current.
    juce::uint32 renderCount = 0;
    juce::Image composite;
    const juce::Image* compositeGlow = nullptr;
    juce::uint32 compositeRender = 0;
    juce::uint32 compositeBackdrop = 0;
    bool compositeValid = false;
    // The pieces the window's paint of this pass had drawn with the backdrop; the paint clears them.
    std::vector<char> piecesDrawnOverBackdrop;
    bool piecesPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
