#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Column of dots showing the gate's gain reduction over a fixed 0-20 dB scale, lit from the top.
// Smooths the value it is handed on its own 33 ms timer (a window that owns it may step it on its own
// tick instead) and repaints only the dots whose colour changes.
class GRMeter : public juce::Component, public juce::Timer
{
public:
    GRMeter();
    ~GRMeter() override;

    // Reduction in dB; the sign is ignored. Takes effect on the next tick.
    void setGainReduction (float db);
    void setSegmentCount (int n);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The smoothed value that is drawn.
    float getDisplayDb() const noexcept { return displayDb; }

private:
    enum class Band
    {
        off,
        low,
        mid,
        lit
    };

    // Which colour dot i shows at the given reading, and the area its drawing can touch.
    Band dotBand (float db, int i) const noexcept;
    juce::Rectangle<int> dotArea (int i) const noexcept;

    juce::Colour offColour{juce::Colour (0xff6c4c28).withAlpha (0.08f)};
    juce::Colour midColour{0xffe6d1b5};
    juce::Colour lowColour{juce::Colour (0xffe6d1b5).withAlpha (0.62f)};
    juce::Colour litColour{juce::Colours::white};
    float targetDb = 0.0f;
    float displayDb = 0.0f;
    int segmentCount = 20;
    float segmentPitch = 7.0f;
    float segmentDiameter = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRMeter)
};
