// The built VST3 module in a real host: JUCE's VST3 hosting loads it, opens its window on the X display,
// lets it run, and the test grabs what the screen shows. Ten rounds of open, run, close and release.
#include "CloseAfterPluginFds.h"
#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SettledEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// What the X server shows in the given screen area, read back from the root window.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    XSync (display, False);
    if (XImage* grabbed =
            XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                       (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (grabbed, x, y);
                shot.setPixelAt (x, y,
                                 juce::Colour ((juce::uint8) ((p & grabbed->red_mask) >> 16),
                                               (juce::uint8) ((p & grabbed->green_mask) >> 8),
                                               (juce::uint8) (p & grabbed->blue_mask)));
            }
        XDestroyImage (grabbed);
    }
    XCloseDisplay (display);
    return shot;
}

// The host owns the X error policy. JUCE installs a forgiving handler only in its own applications, and
// without a window manager some of its requests name atoms that do not exist; Xlib's default handler would
// end the process over them, as no real host does.
std::atomic<int> xErrors{0};

int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

float luminance (juce::Colour c)
{
    return 0.2126f * (float) c.getRed() + 0.7152f * (float) c.getGreen() + 0.0722f * (float) c.getBlue();
}

// Pixels that differ by more than rounding over the panel, away from the margin where the glow follows the
// mouse (the glow is cut away over the panel itself).
int differingPanelPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 60; y < 340; ++y)
        for (int x = 60; x < 340; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            count += (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2 ||
                      std::abs (p.getBlue() - q.getBlue()) > 2)
                         ? 1
                         : 0;
        }
    return count;
}

// Drives the rounds from the message loop, as a host's own event loop would: open the window, feed it
// audio for a second while its timers run, grab the screen, close the window, release the plug-in.
class HostSession : private juce::Timer
{
public:
    HostSession (juce::AudioPluginFormat& f, const juce::PluginDescription& d)
        : format (f)
        , description (d)
    {
    }

    void run (int roundsToRun)
    {
        rounds = roundsToRun;
        references[0] = settled::editorPicture (false);
        references[1] = settled::editorPicture (true);
        startTimer (50);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    int roundsDone = 0;

private:
    void timerCallback() override
    {
        if (roundsDone == rounds || failed)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        if (plugin == nullptr)
        {
            open();
        }
        else
        {
            settled::runSilence (*plugin,
                                 5); // silence closes the gate: with the transport running the meter fills

            // A second of running is enough; a loaded machine gets longer before the picture must be right.
            const auto running = juce::Time::getMillisecondCounter() - openedAt;
            if (running >= 1000 && !closeRequested)
                checkAndClose (running > 20000);
        }

        if (roundsDone == rounds || failed)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    void open()
    {
        playing = roundsDone % 2 == 1;
        transport.isPlaying = playing;

        juce::String error;
        plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "round " << roundsDone << ": " << error;
            failed = true;
            return;
        }
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (48000.0, 512);

        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            ADD_FAILURE() << "round " << roundsDone << ": no editor";
            failed = true;
            return;
        }
        EXPECT_EQ (editor->getWidth(), 400);
        EXPECT_EQ (editor->getHeight(), 400);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (40, 30);
        editor->setVisible (true);
        openedAt = juce::Time::getMillisecondCounter();
    }

    void checkAndClose (bool lastChance)
    {
        SCOPED_TRACE ("round " + std::to_string (roundsDone));
        const auto shot = grabScreen (editor->getScreenBounds());
        ASSERT_TRUE (shot.isValid());

        // The hosted window shows the same device as the one drawn here, pixel for pixel, with the meter as
        // the transport says.
        const auto difference = differingPanelPixels (shot, references[playing ? 1 : 0]);
        const auto topDot = luminance (shot.getPixelAt (282, 160));
        const bool meterRight = playing ? topDot > 235.0f : topDot < 120.0f;
        if (!lastChance && (difference > 0 || !meterRight))
            return;

        if (roundsDone < 2)
        {
            auto file = juce::File (TORVALE_HOST_SHOT_FOLDER)
                            .getChildFile (juce::String ("hosted-window-") +
                                           (playing ? "playing" : "stopped") + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        EXPECT_EQ (difference, 0);
        EXPECT_TRUE (meterRight) << "top meter dot at luminance " << topDot
                                 << (playing ? " while playing" : " while stopped");

        closeRequested = true;
        closer.request();
    }

    void closeNow()
    {
        if (!closeRequested)
            return;
        closeRequested = false;

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        plugin.reset();
        ++roundsDone;
    }

    juce::AudioPluginFormat& format;
    const juce::PluginDescription& description;
    juce::Image references[2];
    int rounds = 0;
    bool failed = false;
    bool playing = false;
    settled::Transport transport{false};
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::uint32 openedAt = 0;
    bool closeRequested = false;
    CloseAfterPluginFds closer{[this] { closeNow(); }};
};
} // namespace

TEST (HostedWindow, OpensRunsAndClosesTenTimesInARealHost)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    XInitThreads();
    XSetErrorHandler (countXError);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TORVALE_VST3_BUNDLE);
    ASSERT_EQ (types.size(), 1) << "no plug-in in " << TORVALE_VST3_BUNDLE;
    EXPECT_EQ (types[0]->name, "TORVALE");

    // JUCE 8's VST3 hosting shares one run loop among its plug-in instances and deletes it with the last
    // one, while the event loop may still hold that run loop's callback for a descriptor that was ready in
    // the same round: deleting the last instance from the message loop then calls into freed memory. An
    // instance kept for the whole session keeps the host's run loop alive; it is released outside the loop.
    juce::String error;
    auto keepAlive = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (keepAlive, nullptr) << error;

    HostSession session (format, *types[0]);
    session.run (10);
    EXPECT_EQ (session.roundsDone, 10);
    keepAlive.reset();
    std::printf ("X errors ignored: %d\n", xErrors.load());
}
