#include "GlowRender.h"

namespace
{
// withAlpha asserts on values outside [0, 1]; clamping first gives the same byte.
juce::Colour withClampedAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}
}

void renderGlowImage (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                      float centreX, float centreY)
{
    if (!buffer.isValid())
        return;

    buffer.clear (buffer.getBounds(), juce::Colours::transparentBlack);

    const auto w = (float) buffer.getWidth();
    const auto h = (float) buffer.getHeight();
    const auto longSide = juce::jmax (w, h);
    const auto white = juce::Colours::white;
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    juce::Graphics g (buffer);

    if (pulse > 0.001f)
    {
        juce::ColourGradient gradient (withClampedAlpha (white, pulse), w / 2.0f, h / 2.0f,
                                       withClampedAlpha (config.outerTint, 0.0f), w / 2.0f + 0.95f * longSide,
                                       h / 2.0f, true);
        gradient.addColour (0.1, withClampedAlpha (white, 0.85f * pulse));
        gradient.addColour (0.25, withClampedAlpha (config.innerTint, 0.6f * pulse));
        gradient.addColour (0.4, withClampedAlpha (config.innerTint, 0.35f * pulse));
        gradient.addColour (0.55, withClampedAlpha (config.outerTint, 0.2f * pulse));
        gradient.addColour (0.7, withClampedAlpha (config.outerTint, 0.1f * pulse));
        // Lands behind the end colour, which also sits at 1.0.
        gradient.addColour (1.0, withClampedAlpha (config.outerTint, 0.05f * pulse));
        g.setGradientFill (gradient);
        g.fillRect (area);
    }

    if (ambient > 0.001f)
    {
        const auto cx = w * centreX;
        const auto cy = h * centreY;
        juce::ColourGradient gradient (withClampedAlpha (white, ambient), cx, cy,
                                       withClampedAlpha (config.outerTint, 0.0f),
                                       cx + config.ambientRadius * longSide, cy, true);
        gradient.addColour (0.15, withClampedAlpha (white, 0.75f * ambient));
        gradient.addColour (0.3, withClampedAlpha (config.innerTint, 0.45f * ambient));
        gradient.addColour (0.5, withClampedAlpha (config.outerTint, 0.15f * ambient));
        gradient.addColour (0.7, withClampedAlpha (config.outerTint, 0.03f * ambient));
        g.setGradientFill (gradient);
        g.fillRect (area);
    }
}
