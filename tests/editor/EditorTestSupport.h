#pragma once

#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace edtest
{
// What the host side of the processor is told, in order.
struct HostEvent
{
    enum class Kind
    {
        gestureBegin,
        value,
        gestureEnd
    };

    Kind kind;
    int parameterIndex;
    float normalisedValue; // value events only
};

class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (juce::AudioProcessor&);
    ~HostRecorder() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    std::vector<HostEvent> events;
    int valueEvents() const;

private:
    juce::AudioProcessor& processor;
};

// Host order of the parameters.
enum ParameterIndex
{
    thresholdIndex = 0,
    attackIndex = 1,
    releaseIndex = 2
};

// A processor with its window open, the start-up sweep run to its end unless asked otherwise.
struct OpenWindow
{
    explicit OpenWindow (bool finishSweep = true);
    ~OpenWindow();

    TORVALEAudioProcessorEditor& window() { return *editor; }

    // The parameter's plain value as the host sees it.
    float hostValue (const char* id) const;
    void setHostValue (const char* id, float plainValue);

    // Mouse input as JUCE delivers it, in window coordinates.
    void move (float x, float y);
    void press (float x, float y);
    void drag (float x, float y);
    void release (float x, float y);

    void tick (int count = 1);

    // The window and its children as they would appear on screen (physical scale 1).
    juce::Image render();

    void closeWindow() { editor.reset(); }
    // Opens a fresh window on the same processor, leaving its start-up sweep to the test.
    void reopen();

    std::unique_ptr<TORVALEAudioProcessor> processor;
    std::unique_ptr<TORVALEAudioProcessorEditor> editor;

private:
    juce::MouseEvent event (juce::Point<float> position, bool buttonDown) const;
    juce::Point<float> pressPosition;
};

// Pixel helpers.
float luminance (juce::Colour);
juce::Colour pixel (const juce::Image&, int x, int y);
// Mean luminance over a small disc.
float meanLuminance (const juce::Image&, juce::Point<float> centre, float radius);

// Images of a single opaque colour, for exact placement checks.
juce::Image solidImage (int width, int height, juce::Colour);
} // namespace edtest

namespace edtest
{
// A stand-in for the desktop's browser launcher, first on PATH for the whole test run, so a click on
// the logo is recorded instead of opening a real browser.
namespace browser
{
// Every address the window asked the desktop to open so far, oldest first.
std::vector<std::string> launches();
void clearLaunches();
// Waits up to timeoutMs for at least count launches to have arrived.
bool waitForLaunches (size_t count, int timeoutMs);
} // namespace browser
} // namespace edtest
