/*
 * Paints the face directly on every call; the white fill shows through transparent parts of the
 * picture, and fillAll ignores area.
 */
#include "EditorFace.h"

void paintEditorFace (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    g.fillAll (juce::Colours::white);

    if (picture.isValid())
    {
        g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.fillAll (juce::Colour (0xfff0ebe5));
    g.setColour (juce::Colour (0xffff0000));
    g.drawText ("BACKGROUND PNG NOT FOUND", area, juce::Justification::centred, true);
}
