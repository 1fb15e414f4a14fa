/*
 * Runs the real processor and its editor in a test without a host, a screen or a message loop.
 * OpenWindow owns both, turns coordinates into mouse events passed straight to the editor, and
 * advances time only when tick is called. HostRecorder listens to the processor and keeps what a
 * host would be told, so it has to be destroyed before that processor. The image helpers measure
 * what render paints. The browser part puts a script named xdg-open first on PATH before the tests
 * start, and reads launches back from the log that the script writes.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace edtest
{
HostRecorder::HostRecorder (juce::AudioProcessor& p)
    : processor (p)
{
    processor.addListener (this);
}

HostRecorder::~HostRecorder()
{
    processor.removeListener (this);
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The value is normalised to 0..1, not in the parameter's unit. The vector has no lock, so
    // parameters must change on the thread that reads it.
    events.push_back ({HostEvent::Kind::value, index, value});
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.push_back ({HostEvent::Kind::gestureBegin, index, 0.0f});
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.push_back ({HostEvent::Kind::gestureEnd, index, 0.0f});
}

// Leaves gestures out: a drag recorded as begin, value, value, end counts as 2.
int HostRecorder::valueEvents() const
{
    int count = 0;
    for (const auto& e : events)
        count += e.kind == HostEvent::Kind::value ? 1 : 0;
    return count;
}

//==============================================================================
OpenWindow::OpenWindow (bool finishSweep)
    : processor (std::make_unique<TORVALEAudioProcessor>())
{
    editor.reset (dynamic_cast<TORVALEAudioProcessorEditor*> (processor->createEditor()));
    if (finishSweep)
        EditorProbe::finishSweep (*editor);
}

void OpenWindow::reopen()
{
    // Closes the old window before the new one is created. Passing createEditor straight to a
    // single reset would build the second editor while the first was still attached to the
    // processor.
    editor.reset();
    editor.reset (dynamic_cast<TORVALEAudioProcessorEditor*> (processor->createEditor()));
}

OpenWindow::~OpenWindow()
{
    // The editor works on the processor, so it goes first. The member order would do the same; the
    // explicit resets keep it so if the members are rearranged.
    editor.reset();
    processor.reset();
}

float OpenWindow::hostValue (const char* id) const
{
    // The id must name an existing parameter, as the pointer is used unchecked.
    auto* parameter = processor->parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void OpenWindow::setHostValue (const char* id, float plainValue)
{
    auto* parameter = processor->parameters.getParameter (id);
    // Takes the host's route, so listeners hear of it: a HostRecorder that is already attached
    // records this change.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::MouseEvent OpenWindow::event (juce::Point<float> position, bool buttonDown) const
{
    const auto now = juce::Time::getCurrentTime();
    const auto modifiers =
        buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    // The editor is both the target and the origin of the event, with a click count of 1. The last
    // argument marks a drag only once the held pointer has left the press position: pressed at
    // (200, 180), a drag to (200, 179) counts and one to (200, 180) does not.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(),
                             editor.get(), now, pressPosition, now, 1,
                             buttonDown && position != pressPosition);
}

void OpenWindow::move (float x, float y)
{
    pressPosition = {x, y};
    editor->mouseMove (event ({x, y}, false));
}

void OpenWindow::press (float x, float y)
{
    pressPosition = {x, y};
    editor->mouseDown (event ({x, y}, true));
}

void OpenWindow::drag (float x, float y)
{
    // Leaves pressPosition alone, so a whole drag is measured from the press; call press first.
    editor->mouseDrag (event ({x, y}, true));
}

void OpenWindow::release (float x, float y)
{
    editor->mouseUp (event ({x, y}, false));
}

void OpenWindow::tick (int count)
{
    for (int i = 0; i < count; ++i)
        EditorProbe::tick (*editor);
}

juce::Image OpenWindow::render()
{
    // Cleared to transparent, so areas that nothing paints do not hold leftover memory.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    return image;
}

//==============================================================================
float luminance (juce::Colour c)
{
    // The weights add up to 1, so the result runs from 0 to 255. Alpha is ignored.
    return 0.2126f * (float) c.getRed() + 0.7152f * (float) c.getGreen() + 0.0722f * (float) c.getBlue();
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Rounds the centre to a whole pixel and averages the pixels whose offset lies within the radius:
// radius 1 takes 5 pixels, radius 1.5 takes 9. Pixels outside the image read as transparent black
// and still count, which lowers the mean.
float meanLuminance (const juce::Image& image, juce::Point<float> centre, float radius)
{
    float sum = 0.0f;
    int count = 0;
    const auto r = (int) std::ceil (radius);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if ((float) (dx * dx + dy * dy) <= radius * radius)
            {
                sum += luminance (
                    image.getPixelAt (juce::roundToInt (centre.x) + dx, juce::roundToInt (centre.y) + dy));
                ++count;
            }
    return count > 0 ? sum / (float) count : 0.0f;
}

juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace edtest

//==============================================================================
namespace edtest::browser
{
namespace
{
// Plain std::string members: this object outlives JUCE's shutdown.
class StandInEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/torvale-browser-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            FAIL() << "cannot make a folder for the browser stand-in";
        folder = pattern;
        logFile = folder + "/launches.log";

        const auto script = folder + "/xdg-open";
        // Appends the arguments as one line per launch. The temporary stream closes at the end of
        // the statement, so the script is complete before anything can run it.
        std::ofstream (script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << logFile << "'\n";
        chmod (script.c_str(), 0755);

        const char* oldPath = std::getenv ("PATH");
        setenv ("PATH", (folder + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin")).c_str(), 1);
    }

    void TearDown() override
    {
        // The files go first because rmdir only removes an empty folder. If nothing was launched
        // there is no log, and that remove simply fails.
        std::remove (logFile.c_str());
        std::remove ((folder + "/xdg-open").c_str());
        rmdir (folder.c_str());
    }

    std::string folder, logFile;
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// and deletes the object; this pointer is only for reading the log path.
StandInEnvironment* const environment =
    static_cast<StandInEnvironment*> (::testing::AddGlobalTestEnvironment (new StandInEnvironment));
} // namespace

std::vector<std::string> launches()
{
    std::vector<std::string> lines;
    // Before the first launch the log does not exist; the stream then fails to open and the list
    // is empty.
    std::ifstream in (environment->logFile);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

void clearLaunches()
{
    std::remove (environment->logFile.c_str());
}

// Polls the log because the launcher is a process of its own and may write after the click has
// returned. The count covers everything since the last clearLaunches, so clear first. The log is
// read before the deadline is checked, so launches already there succeed even with a timeout of 0.
bool waitForLaunches (size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (launches().size() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace edtest::browser
