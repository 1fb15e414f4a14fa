/*
 * Draws handles, pointers and value bubbles purely from the arguments, with no state kept between
 * calls. bubbleFont() serves both measuring and drawing, so bubbleWidth() fits the text
 * drawBubble() paints.
 */
#include "ControlDrawing.h"

#include <cmath>

namespace ControlDrawing
{
void drawHandle (juce::Graphics& g, const juce::Image& handle, float centreX, float centreY)
{
    if (!handle.isValid())
        return;

    const auto w = handle.getWidth();
    const auto h = handle.getHeight();
    // A quarter of the full size is half the drawn size. The casts drop fractions: a 41 px wide
    // image centred at 100 starts at 89, 20 px wide.
    g.drawImage (handle, (int) (centreX - (float) w * 0.25f), (int) (centreY - (float) h * 0.25f),
                 (int) ((float) w * 0.5f), (int) ((float) h * 0.5f), 0, 0, w, h);
}

void drawPointer (juce::Graphics& g, const juce::Image& pointer, juce::Point<float> pivot, float angle)
{
    if (!pointer.isValid())
        return;

    // Order matters: the shift puts the halved image's centre on the origin, so the rotation turns
    // it about that centre.
    const auto transform =
        juce::AffineTransform::scale (0.5f)
            .translated (-(float) pointer.getWidth() / 4.0f, -(float) pointer.getHeight() / 4.0f)
            .rotated (angle)
            .translated (pivot.x, pivot.y);
    g.drawImageTransformed (pointer, transform, false);
}

void drawBubble (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text)
{
    g.setColour (bubbleFill);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (juce::Colours::white);
    g.setFont (bubbleFont());
    g.drawText (text, bounds, juce::Justification::centred, true);
}

juce::Font bubbleFont()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (12.0f));
#else
    return juce::Font (12.0f);
#endif
}

int bubbleWidth (const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    const auto width = juce::GlyphArrangement::getStringWidth (bubbleFont(), text);
#else
    const auto width = bubbleFont().getStringWidthFloat (text);
#endif
    // A width of 30.2 gives 31 + 12 = 43.
    return (int) std::ceil (width) + 12;
}
} // namespace ControlDrawing
