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
    const auto before = displayDb;
    displayDb += (target - displayDb) * factor;

    // Most steps leave most dots as they were, and a settled reading none: only the dots whose colour
    // changes are drawn again.
    juce::Rectangle<int> changed;
    for (int i = 0; i < segmentCount; ++i)
        if (dotBand (before, i) != dotBand (displayDb, i))
            changed = changed.getUnion (dotArea (i));

    if (!changed.isEmpty())
        repaint (changed);
}

GRMeter::Band GRMeter::dotBand (float db, int i) const noexcept
{
    // The scale stays 0-20 dB whatever the number of dots.
    constexpr float fullScaleDb = 20.0f;
    const auto level = juce::jlimit (0.0f, 1.0f, db / fullScaleDb);
    const auto fill = juce::jmin (1.0f, (float) segmentCount * level - (float) i);
    return fill >= 0.7f ? Band::lit : fill >= 0.4f ? Band::mid : fill >= 0.1f ? Band::low : Band::off;
}

juce::Rectangle<int> GRMeter::dotArea (int i) const noexcept
{
    // The halo's square, with a pixel to spare for the edge's antialiasing.
    const auto d = segmentDiameter;
    return juce::Rectangle<float> ((float) getWidth() * 0.5f - d / 2.0f - 1.0f,
                                   (float) i * segmentPitch - 1.0f, d + 2.0f, d + 2.0f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

void GRMeter::paint (juce::Graphics& g)
{
    const juce::Colour haloColour (0x4cffffff);
    const auto cx = (float) getWidth() * 0.5f;
    const auto d = segmentDiameter;

    for (int i = 0; i < segmentCount; ++i)
    {
        // A tick repaints only the dots it changes; the others lie outside the clip.
        if (!g.clipRegionIntersects (dotArea (i)))
            continue;

        const auto band = dotBand (displayDb, i);
        const auto lit = band == Band::lit;
        const auto colour = lit                 ? litColour
                            : band == Band::mid ? midColour
                            : band == Band::low ? lowColour
                                                : offColour;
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
