#include "GlowOverlay.h"

#include "GlowChange.h"
#include "GlowComposite.h"
#include "GlowFeatherMask.h"
#include "PixelScale.h"

#include <utility>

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
    physicalBuffer = {};
    physicalFeatherMask = {};
    composite = {};
}

void GlowOverlay::setMaskImage (const juce::Image& image)
{
    maskImage = image;
    // The same image may have been drawn into since the last build.
    featherMaskValid = false;
    bufferHoldsLook = false;
    physicalHoldsLook = false;
    lookShown = false;
    shownGlowValid = false;
    compositeNeedsAll = true;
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
    {
        glowBuffer =
            juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
        bufferHoldsLook = false;
        physicalHoldsLook = false;
        lookShown = false;
        shownGlowValid = false;
        compositeNeedsAll = true;
    }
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

    // Most of the window is the panel, where the glow never shows, and a step too small to change a
    // colour byte changes no pixel: only a new look is shown, and only where the glow can be. Until the
    // first paint has built the feather mask, that is everywhere.
    const auto look = currentLook();
    if (lookShown && look == shownLook)
        return;

    shownLook = look;
    lookShown = true;

    if (rendersAhead())
    {
        repaintChangedPixels();
        return;
    }

    shownGlowValid = false;
    ++unpaintedRepaints;
    if (needsFeatherMask() && !featherMaskIsStale())
        for (const auto& r : glowArea)
            repaint (r);
    else
        repaint();
}

bool GlowOverlay::rendersAhead() const noexcept
{
    return needsFeatherMask() && !featherMaskIsStale() && isWholePixelScale (paintScale) &&
           unpaintedRepaints < 3;
}

void GlowOverlay::repaintChangedPixels()
{
    // Rendered over what the screen shows, the frame finds its own changes as it goes; a buffer the
    // screen may not show (a paint rendered it, or a new feather mask cleared it) is shown whole.
    changedPixels.clear();
    const auto rendered = renderLookIfNeeded (shownLook, &changedPixels);
    const auto& changed = shownGlowValid ? changedPixels : glowArea;
    shownGlowValid = true;
    if (rendered)
        changedSinceComposite.add (changed);

    if (!changed.isEmpty())
        ++unpaintedRepaints;
    // The screen is asked for fewer, larger rectangles than the bands found: past a few thousand pixels
    // a rectangle's own cost (a request to the display, its completion event, a clip of one more part)
    // outweighs the pixels its bands leave out. What they take in shows the same pixels as before.
    const auto pixelsPerLogical = juce::jmax (1.0f, paintScale * paintScale);
    for (const auto& r : joinForRepaint (changed, juce::roundToInt (repaintRectangleCost / pixelsPerLogical)))
        repaint (r);
}

bool GlowOverlay::renderLookIfNeeded (const GlowLook& look, juce::RectangleList<int>* changes)
{
    if (bufferHoldsLook && look == bufferLook && !(needsFeatherMask() && featherMaskIsStale()))
        return false;

    renderGlow (changes);
    bufferLook = look;
    bufferHoldsLook = true;
    ++renderCount;
    return true;
}

GlowLook GlowOverlay::currentLook() const
{
    return makeGlowLook (config, pulseIntensity, ambientIntensity, glowX, glowY);
}

bool GlowOverlay::needsFeatherMask() const
{
    return glowBuffer.isValid() && maskImage.isValid();
}

bool GlowOverlay::showsGlow() const noexcept
{
    return (pulseIntensity >= 0.001f || ambientIntensity >= 0.001f) && glowBuffer.isValid();
}

void GlowOverlay::paint (juce::Graphics& g)
{
    // What the window drew with its picture holds for this pass only.
    const auto skipDrawn = std::exchange (piecesPending, false);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    paintScale = scale;
    unpaintedRepaints = 0;

    if (!showsGlow())
        return;

    const auto* buffer = bufferFor (scale);
    if (buffer == nullptr)
        return;

    g.setOpacity (1.0f);
    drawGlowArea (g, *buffer, scale, skipDrawn ? &piecesDrawnOverBackdrop : nullptr);
}

const juce::Image* GlowOverlay::bufferFor (float scale)
{
    if (std::abs (scale - 1.0f) > 1.0e-4f && scale > 0.0f)
        return physicalBufferFor (scale);

    // The paint may be clipped: what the screen shows elsewhere is no longer known.
    if (renderLookIfNeeded (currentLook()))
    {
        shownGlowValid = false;
        compositeNeedsAll = true;
    }
    return &glowBuffer;
}

void GlowOverlay::drawGlowArea (juce::Graphics& g, const juce::Image& buffer, float scale,
                                const std::vector<char>* skip)
{
    // The silhouette's pixels are transparent: drawing them would change nothing. Drawn piece by piece
    // over the glow's area, each piece's clip stays a few rectangles, which the renderer handles faster
    // than the whole buffer under a clip with holes.
    if (!needsFeatherMask() || featherMaskIsStale())
    {
        drawGlowPiece (g, buffer, getLocalBounds(), scale);
        return;
    }

    const auto magnifying = &buffer == &physicalBuffer && magnification >= 2;
    if (magnifying)
        magnifiedAt.resize ((size_t) glowArea.getNumRectangles(), 0);

    for (int i = 0; i < glowArea.getNumRectangles(); ++i)
    {
        const auto r = glowArea.getRectangle (i);
        if (skip != nullptr && (size_t) i < skip->size() && (*skip)[(size_t) i] != 0)
            continue;
        if (!g.clipRegionIntersects (r))
            continue;
        if (magnifying && magnifiedAt[(size_t) i] != renderCount)
        {
            magnifyGlow (
                glowBuffer, physicalBuffer, magnification,
                juce::RectangleList<int> ((r * magnification).getIntersection (physicalBuffer.getBounds())));
            magnifiedAt[(size_t) i] = renderCount;
        }
        drawGlowPiece (g, buffer, r, scale);
    }
}

bool GlowOverlay::canDrawOverBackdrop (float scale) const
{
    return showsGlow() && needsFeatherMask() && !featherMaskIsStale() && !glowArea.isEmpty() &&
           isWholePixelScale (scale);
}

bool GlowOverlay::drawOverBackdrop (juce::Graphics& g, const juce::Image& backdrop,
                                    juce::uint32 backdropVersion, const std::vector<char>& pieceFlags)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    paintScale = scale;
    unpaintedRepaints = 0;
    if (!canDrawOverBackdrop (scale) || pieceFlags.size() < (size_t) glowArea.getNumRectangles())
        return false;

    const auto* physical = bufferFor (scale);
    if (physical == nullptr || !backdrop.isValid() || backdrop.getFormat() != juce::Image::RGB ||
        backdrop.getBounds() != physical->getBounds())
        return false;
    // Magnified, the window-sized light goes into the composite directly.
    const auto* buffer = physical == &physicalBuffer && magnification >= 2 ? &glowBuffer : physical;

    if (!composite.isValid() || composite.getBounds() != physical->getBounds())
    {
        composite = juce::Image (juce::Image::RGB, physical->getWidth(), physical->getHeight(), false,
                                 juce::SoftwareImageType());
        compositeValid = false;
    }

    // Composed again only where the glow or the picture under it has changed since.
    const auto& area = physical == &glowBuffer ? glowArea : physicalArea;
    if (!compositeValid || compositeNeedsAll || compositeGlow != buffer ||
        compositeBackdrop != backdropVersion || (compositeRender != renderCount && buffer != &glowBuffer))
    {
        composeGlowOverBackdrop (composite, backdrop, *buffer, area);
    }
    else if (compositeRender != renderCount)
    {
        const auto factor = physical == &physicalBuffer ? magnification : 1;
        juce::RectangleList<int> pixels;
        for (const auto& r : changedSinceComposite)
            pixels.addWithoutMerging ((r * factor).getIntersection (composite.getBounds()));
        composeGlowOverBackdrop (composite, backdrop, *buffer, pixels);
    }
    compositeGlow = buffer;
    compositeRender = renderCount;
    compositeBackdrop = backdropVersion;
    compositeValid = true;
    compositeNeedsAll = false;
    changedSinceComposite.clear();

    for (int i = 0; i < glowArea.getNumRectangles(); ++i)
    {
        const auto r = glowArea.getRectangle (i);
        if (pieceFlags[(size_t) i] != 0 && g.clipRegionIntersects (r))
            drawGlowPiece (g, composite, r, scale);
    }

    piecesDrawnOverBackdrop.assign (pieceFlags.begin(), pieceFlags.begin() + glowArea.getNumRectangles());
    piecesPending = true;
    return true;
}

void GlowOverlay::drawGlowPiece (juce::Graphics& g, const juce::Image& buffer, juce::Rectangle<int> area,
                                 float scale)
{
    // Only the part inside the clip: the renderer's work on a clipped image grows with the image.
    area = area.getIntersection (g.getClipBounds());
    if (area.isEmpty())
        return;

    // Undoes the context's scale exactly, so the renderer copies the pixels without resampling.
    const auto pixels =
        (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (buffer.getBounds());
    // As the window's layer pieces: the renderer clips the image against every rectangle of the clip.
    const juce::Graphics::ScopedSaveState state (g);
    if (isWholePixelScale (scale))
        g.reduceClipRegion (area);
    g.drawImageTransformed (buffer.getClippedImage (pixels),
                            juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                .scaled (1.0f / scale));
}

bool GlowOverlay::featherMaskIsStale() const
{
    return !featherMaskValid || !featherMask.isValid() || featherMask.getBounds() != glowBuffer.getBounds();
}

void GlowOverlay::renderGlow (juce::RectangleList<int>* changes)
{
    // The feather mask first: the render skips what it clears and applies the rest in the same pass.
    if (needsFeatherMask() && featherMaskIsStale())
        buildFeatherMask();

    const auto masked = maskImage.isValid();
    if (changes != nullptr && masked && shownGlowValid)
    {
        renderer.renderChanges (glowBuffer, config, pulseIntensity, ambientIntensity, glowX, glowY,
                                featherMask, glowArea, changeBandHeight, *changes);
        return;
    }
    renderer.render (glowBuffer, config, pulseIntensity, ambientIntensity, glowX, glowY,
                     masked ? featherMask : juce::Image(), true, masked ? &glowArea : nullptr);
}

const juce::Image* GlowOverlay::physicalBufferFor (float scale)
{
    const auto width = juce::roundToInt ((float) getWidth() * scale);
    const auto height = juce::roundToInt ((float) getHeight() * scale);
    if (width < 1 || height < 1)
        return nullptr;

    if (!physicalBuffer.isValid() || physicalBuffer.getWidth() != width ||
        physicalBuffer.getHeight() != height)
    {
        physicalBuffer = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        physicalHoldsLook = false;
        magnifiedAt.clear();
    }

    const auto masked = needsFeatherMask();
    if (masked && featherMaskIsStale())
        buildFeatherMask();

    if (masked && physicalFeatherMask.getBounds() != physicalBuffer.getBounds())
    {
        physicalFeatherMask = scaleGlowFeatherMask (featherMask, width, height);
        physicalArea.clear();
        for (const auto& r : glowArea)
            physicalArea.addWithoutMerging ((r.toFloat() * scale)
                                                .getSmallestIntegerContainer()
                                                .getIntersection (physicalBuffer.getBounds()));
        physicalArea.consolidate();
        // Rendered only over its area from now on: what an unmasked or differently masked frame left
        // elsewhere goes.
        physicalBuffer.clear (physicalBuffer.getBounds());
        physicalHoldsLook = false;
        magnifiedAt.clear();
    }

    // At a whole multiple of the window's size the light, smooth as it is, is the window-sized picture
    // magnified: each of its pixels covers a square of the display's.
    const auto wholeFactor = juce::roundToInt (scale);
    const auto magnified = masked && wholeFactor >= 2 && std::abs (scale - (float) wholeFactor) < 1.0e-4f &&
                           width == glowBuffer.getWidth() * wholeFactor &&
                           height == glowBuffer.getHeight() * wholeFactor;

    magnification = magnified ? wholeFactor : 0;
    if (magnified)
    {
        // Magnified piece by piece as pieces are drawn from it; the window's picture takes the
        // window-sized light itself.
        bufferFor (1.0f);
        physicalHoldsLook = false;
        return &physicalBuffer;
    }

    const auto look = currentLook();
    if (!physicalHoldsLook || look != physicalLook)
    {
        const auto& factors = masked ? physicalFeatherMask : juce::Image();
        physicalRenderer.render (physicalBuffer, config, pulseIntensity, ambientIntensity, glowX, glowY,
                                 factors, true, masked ? &physicalArea : nullptr);
        physicalLook = look;
        physicalHoldsLook = true;
        ++renderCount;
        compositeNeedsAll = true;
    }
    return &physicalBuffer;
}

void GlowOverlay::buildFeatherMask()
{
    featherMask = buildGlowFeatherMask (maskImage, glowBuffer.getWidth(), glowBuffer.getHeight(),
                                        (int) config.maskX, (int) config.maskY, config.featherRadius);
    featherMaskValid = true;
    bufferHoldsLook = false;
    physicalHoldsLook = false;
    physicalFeatherMask = {};
    shownGlowValid = false;
    compositeNeedsAll = true;
    // Rendered only over the glow's area from now on: whatever an earlier frame left elsewhere goes.
    glowBuffer.clear (glowBuffer.getBounds());

    // A pixel to spare: resampled factors reach half a logical pixel past the last non-zero one.
    glowArea = getGlowFeatherMaskShownArea (featherMask, 8, 1);
}
