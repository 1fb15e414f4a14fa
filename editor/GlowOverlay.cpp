#include "GlowOverlay.h"

#include "GlowFeatherMask.h"

GlowOverlay::GlowOverlay (const GlowConfig& c)
    : config (c)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    startTimerHz (config.frameRateHz);
}

GlowOverlay::~GlowOverlay()
{
    stopTimer();
    maskImage = {};
    glowBuffer = {};
    featherMask = {};
}

void GlowOverlay::setMaskImage (const juce::Image& image)
{
    maskImage = image;
    // The same image may have been drawn into since the last build.
    featherMaskValid = false;
}

void GlowOverlay::setGlowPosition (float x, float y)
{
    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    // A dead band keeps pointer jitter from moving the light.
    if (std::abs (x - glowX) > 0.01f || std::abs (y - glowY) > 0.01f)
    {
        glowX = x;
        glowY = y;
    }
}

void GlowOverlay::triggerFlash()
{
    flashActive = true;
    flashPhase = 0.0f;
}

void GlowOverlay::setBreathing (bool shouldBreathe)
{
    breathing = shouldBreathe;
}

void GlowOverlay::resized()
{
    // A zero-sized layout pass keeps the last buffer, and with it the feather mask.
    if (getWidth() >= 1 && getHeight() >= 1)
        glowBuffer =
            juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
}

void GlowOverlay::timerCallback()
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    if (flashActive)
    {
        flashPhase += config.flashStep;

        if (flashPhase >= pi)
        {
            flashActive = false;
            flashPhase = 0.0f;
        }
    }

    // Breathing keeps its phase while off, and runs on underneath a flash.
    if (breathing)
    {
        breathPhase += config.breathStep;

        if (breathPhase >= twoPi)
            breathPhase -= twoPi;
    }

    auto target = 0.0f;

    if (flashActive)
        target = std::sin (flashPhase) * config.pulsePeak;
    else if (breathing)
        target = config.pulseFloor +
                 (std::sin (breathPhase) + 1.0f) * 0.5f * (config.pulsePeak - config.pulseFloor);

    ambientIntensity += (config.ambientLevel - ambientIntensity) * config.riseRate;
    pulseIntensity +=
        (target - pulseIntensity) * (pulseIntensity > target ? config.fallRate : config.riseRate);

    repaint();
}

void GlowOverlay::paint (juce::Graphics& g)
{
    if (pulseIntensity < 0.001f && ambientIntensity < 0.001f)
        return;

    if (!glowBuffer.isValid())
        return;

    renderGlow();
    applyFeatherMask();

    g.setOpacity (1.0f);

    // The silhouette's pixels are transparent: drawing them would change nothing. A few large
    // rectangles of it are left out; a finer clip costs the renderer more than it saves.
    juce::Graphics::ScopedSaveState state (g);
    if (maskImage.isValid())
        for (const auto& r : cutRectangles)
            g.excludeClipRegion (r);

    g.drawImageAt (glowBuffer, 0, 0);
}

bool GlowOverlay::featherMaskIsStale() const
{
    return !featherMaskValid || !featherMask.isValid() || featherMask.getBounds() != glowBuffer.getBounds();
}

void GlowOverlay::renderGlow()
{
    // Built first, so that the render can skip what the mask is about to clear.
    if (glowBuffer.isValid() && maskImage.isValid() && featherMaskIsStale())
        buildFeatherMask();

    renderer.render (glowBuffer, config, pulseIntensity, ambientIntensity, glowX, glowY,
                     maskImage.isValid() ? featherMask : juce::Image());
}

void GlowOverlay::applyFeatherMask()
{
    if (!glowBuffer.isValid() || !maskImage.isValid())
        return;

    if (featherMaskIsStale())
        buildFeatherMask();

    applyGlowFeatherMask (glowBuffer, featherMask);
}

void GlowOverlay::buildFeatherMask()
{
    featherMask = buildGlowFeatherMask (maskImage, glowBuffer.getWidth(), glowBuffer.getHeight(),
                                        (int) config.maskX, (int) config.maskY, config.featherRadius);
    cutRectangles = getGlowFeatherMaskCutRectangles (featherMask, 4);
    featherMaskValid = true;
}
