// The GUI in an X11 window of the host's own, in the three kinds of Linux host a plug-in meets: one
// that offers timers and file descriptors, one that offers timers only, one that offers neither.
// The window must show what the processor's editor draws over the panel, repaint when the host
// changes a parameter, and send a drag on a knob to the host as output events.

#include "ClapHost.h"

#include "SettledEditor.h"

#include <Parameters.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <functional>

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace claphost;

namespace
{
constexpr int size = 400;

struct Difference
{
    int panel = 0, margin = 0;
};

// The host's window and its own connection to the X server.
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // As hosts' toolkits do: an X error is reported, not the end of the process. A plug-in
        // asks for window-manager atoms that a bare X server without one does not have.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        // The pointer away from where the window will be: over it, the window shows a value bubble.
        XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, 1000, 1000);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, size, size, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // What the window shows, the plug-in's child window included.
    juce::Image grab() const
    {
        // From the screen: the plug-in's window may have a depth of its own, which a grab of the
        // host's window leaves undefined.
        juce::Image shot (juce::Image::RGB, size, size, true);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        XImage* image =
            XGetImage (display, DefaultRootWindow (display), x, y, size, size, AllPlanes, ZPixmap);
        if (image == nullptr)
            return shot;
        for (int py = 0; py < size; ++py)
            for (int px = 0; px < size; ++px)
            {
                const auto pixel = XGetPixel (image, px, py);
                shot.setPixelAt (px, py,
                                 juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8),
                                               (juce::uint8) pixel));
            }
        XDestroyImage (image);
        return shot;
    }

    int children() const
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parent, &list, &count);
        if (list != nullptr)
            XFree (list);
        return (int) count;
    }

    // A press at one point of the window, a move, and the release, as the pointer makes them.
    void drag (int x, int y, int toY) const
    {
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &wx, &wy, &child);
        XTestFakeMotionEvent (display, -1, wx, wy, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        for (int step = 1; step <= 4; ++step)
            XTestFakeMotionEvent (display, -1, wx, wy + (toY - y) * step / 4, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XSync (display, False);
    }

    Display* display = nullptr;
    Window window = 0;
};

Difference compare (const juce::Image& shot, const juce::Image& wanted)
{
    Difference d;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto p = shot.getPixelAt (x, y), q = wanted.getPixelAt (x, y);
            const bool differs = std::abs (p.getRed() - q.getRed()) > 2 ||
                                 std::abs (p.getGreen() - q.getGreen()) > 2 ||
                                 std::abs (p.getBlue() - q.getBlue()) > 2;
            if (differs)
                ++(x >= 60 && x < 340 && y >= 60 && y < 340 ? d.panel : d.margin);
        }
    return d;
}

int panelPixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    return compare (a, b).panel;
}

// The host's run loop for a while: its timer and descriptor callbacks, and a block of silence every
// 10 ms as its audio would, until done() holds or the time is over.
void runHost (Host& host, Plugin& plugin, int milliseconds, const std::function<bool()>& done = {})
{
    const Channels silence (2, std::vector<float> (480, 0.0f));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        host.runLoopOnce (plugin.get());
        plugin.run (silence, 48000.0, {480});
        if (done && done())
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

struct HostKind
{
    const char* name;
    HostOffers offers;
};

void showChangeAndDrag (const HostKind& kind)
{
    SCOPED_TRACE (kind.name);
    HostWindow window;
    ASSERT_NE (window.display, nullptr) << "no X display: run under xvfb-run";

    Module module;
    ASSERT_TRUE (module.isLoaded()) << module.error();
    Host host (kind.offers);
    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    const auto* gui = plugin.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    if (!kind.offers.timers && !kind.offers.fileDescriptors)
    {
        // Nothing would run the framework's messages, so a window would stay blank and deaf: the
        // plug-in offers none, and the host shows its own controls, which work.
        // The API stays supported: hosts ask that once, of an instance with a host of their own.
        EXPECT_TRUE (gui->is_api_supported (plugin.get(), CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->create (plugin.get(), CLAP_WINDOW_API_X11, false));
        plugin.setByFlush ("Threshold", -20.0);
        EXPECT_NEAR (plugin.value ("Threshold"), -20.0, 1.0e-4);
        const Channels input (2, std::vector<float> (4800, 0.1f));
        EXPECT_EQ (plugin.run (input, 48000.0, {480}).size(), 2u);
        return;
    }
    ASSERT_TRUE (gui->is_api_supported (plugin.get(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (plugin.get(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin.get(), &width, &height));
    EXPECT_EQ (width, (uint32_t) size);
    EXPECT_EQ (height, (uint32_t) size);
    EXPECT_FALSE (gui->can_resize (plugin.get()));
    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window.window;
    ASSERT_TRUE (gui->set_parent (plugin.get(), &parent));
    ASSERT_TRUE (gui->show (plugin.get()));
    EXPECT_EQ (window.children(), 1) << "the plug-in put no window into the host's";

    // Over the panel, after the start-up sweep: the processor's own picture, transport stopped.
    const auto wanted = settled::editorPicture (false);
    juce::Image shot;
    Difference shown;
    auto last = std::chrono::steady_clock::now();
    runHost (host, plugin, 20000,
             [&]
             {
                 if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds (250))
                     return false;
                 last = std::chrono::steady_clock::now();
                 shot = window.grab();
                 shown = compare (shot, wanted);
                 return shown.panel == 0;
             });
    const auto file =
        juce::File (TORVALE_SHOT_FOLDER).getChildFile (juce::String ("clap-window-") + kind.name + ".png");
    file.deleteFile();
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, out);
    std::printf ("CLAP window, host with %s: %d timers and up to %d descriptors registered; %d panel and %d "
                 "margin pixels differ from the processor's picture\n",
                 kind.name, (int) host.timers.size(), (int) host.mostFds, shown.panel, shown.margin);
    // JUCE 8's wrapper hands the host its event loop's descriptors; JUCE 7's runs them from the timer.
    if (kind.offers.fileDescriptors)
        EXPECT_EQ (host.mostFds > 0, JUCE_MAJOR_VERSION >= 8);

    {
        EXPECT_EQ (shown.panel, 0) << "the panel is not the processor's picture: " << file.getFullPathName();

        // A change from the host shows in the window.
        plugin.setByFlush ("Threshold", -20.0);
        juce::Image changed;
        runHost (host, plugin, 5000,
                 [&]
                 {
                     changed = window.grab();
                     return panelPixelsThatDiffer (changed, shot) > 100;
                 });
        EXPECT_GT (panelPixelsThatDiffer (changed, shot), 100)
            << "the window did not repaint for the host's change";

        // A drag up on the attack knob reaches the host as a gesture with the values between.
        const auto attackBefore = plugin.value ("Attack");
        const auto attackId = plugin.paramInfo ("Attack")->id;
        const int flushesBefore = host.paramFlushRequests;
        window.drag (200, 182, 142);
        std::vector<OutputEvent> events;
        runHost (host, plugin, 5000,
                 [&]
                 {
                     for (const auto& e : plugin.flushOut())
                         events.push_back (e);
                     return !events.empty() && events.back().type == CLAP_EVENT_PARAM_GESTURE_END;
                 });
        EXPECT_GT (host.paramFlushRequests, flushesBefore) << "the plug-in never asked the host to flush";
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
        for (const auto& e : events)
            EXPECT_EQ (e.paramId, attackId);
        const auto& lastValue = events[events.size() - 2];
        EXPECT_EQ (lastValue.type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_GT (lastValue.value, attackBefore + 1.0)
            << "the value sent is not in milliseconds above the old one";
        EXPECT_NEAR (lastValue.value, plugin.value ("Attack"), 1.0e-4);
    }

    gui->destroy (plugin.get());
    runHost (host, plugin, 200);
    EXPECT_EQ (window.children(), 0) << "the plug-in's window outlived its GUI";
}
} // namespace

TEST (ClapGui, HostWithTimersAndFileDescriptors)
{
    showChangeAndDrag ({"timers-and-fds", {true, true}});
}

TEST (ClapGui, HostWithTimersOnly)
{
    showChangeAndDrag ({"timers-only", {true, false}});
}

TEST (ClapGui, HostWithNeither)
{
    showChangeAndDrag ({"neither", {false, false}});
}
