#include "GRMeter.h"

GRMeter::GRMeter()
{
    startTimer (33);
}

GRMeter::~GRMeter()
{
    stopTimer();
}

void GRMeter::setGainReduction (float db)
{
    targetDb = db;
}

void GRMeter::setSegmentCount (int n)
{
    segmentCount = n;
    resized();
    repaint();
}

void GRMeter::resized() {}

void GRMeter::timerCallback()
{
    const auto target = std::abs (targetDb);
    const auto factor = target > displayDb ? 0.8f : 0.5f;
    displayDb += (target - displayDb) * factor;

    // A settled reading costs no drawing of its own.
    if (std::abs (displayDb - target) > 0.01f)
        repaint();
}

void GRMeter::paint (juce::Graphics& g)
{
    // The scale stays 0-20 dB whatever the number of dots.
    constexpr float fullScaleDb = 20.0f;
    const juce::Colour haloColour (0x4cffffff);

    const auto level = juce::jlimit (0.0f, 1.0f, displayDb / fullScaleDb);
    const auto cx = (float) getWidth() * 0.5f;
    const auto d = segmentDiameter;

    for (int i = 0; i < segmentCount; ++i)
    {
        const auto fill = juce::jmin (1.0f, (float) segmentCount * level - (float) i);
        const auto lit = fill >= 0.7f;
        const auto colour = lit ? litColour : fill >= 0.4f ? midColour : fill >= 0.1f ? lowColour : offColour;
        const auto y = (float) i * segmentPitch;

        if (lit)
        {
            g.setColour (haloColour);
            g.fillEllipse (cx - d / 2.0f - 1.0f, y - 1.0f, d + 2.0f, d + 2.0f);
        }

        g.setColour (colour);
        g.fillEllipse (cx - d / 2.0f, y, d, d);
    }
}
