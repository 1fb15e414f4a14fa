// What the open window costs in a host-like process. The built VST3 module is loaded through JUCE's VST3
// hosting, fed real-time-paced audio that opens and closes the gate on a thread of its own, under a play
// head that reports playing; its editor is opened in a real window on the X display and closed again,
// round after round. The window's cost is the process's CPU time minus the audio thread's, with the window
// open minus with it closed, as a share of one core. A thread that runs only while the window is closed (a
// plug-in's own message loop, which stops when the host hands it the window's run loop) lowers that figure
// by what it cost: the figure without such threads is given too, with their share.
//
// Per frame: what reaches the display is read from the X server's damage reports for the screen (a frame
// is a burst of drawing with no gap of more than 2 ms in it), and the wake-ups are the voluntary context
// switches of the process's threads but the audio thread's, so that a change can be judged by the work of
// one frame and not only by the total.
//
//   torvale-window-cost [--scale S] [--rounds N] [--seconds T] [--settle T] [--refresh HZ] [module.vst3]
//
// --refresh gives the display a mode of that refresh rate first (Xvfb's own reports none, and the host's
// windows then refresh at the framework's 100 Hz, the plug-in's at its own rate), as a real display of that
// rate would report it.
//
// Run it under xvfb-run with a screen large enough for the scaled window (bench/window-cost.sh does).
#include "CloseAfterPluginFds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double seconds (const timespec& t)
{
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6 +
           (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return seconds (t);
}

// utime + stime of another process, from /proc; negative when it cannot be read.
double otherProcessCpuSeconds (int pid)
{
    if (pid <= 0)
        return -1.0;

    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/stat", pid);
    const auto stat = juce::File (path).loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false);
    juce::StringArray fields;
    fields.addTokens (afterName, " ", "");
    fields.removeEmptyStrings();
    // Field 3 of the line is the state, the first one after the name; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return -1.0;
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

struct ThreadUse
{
    double cpu = 0.0;     // seconds on a CPU
    double wakeUps = 0.0; // voluntary context switches: each sleep ends in a wake-up
};

// How often a thread or process has gone to sleep, from its /proc status file; negative when unknown.
double voluntarySwitches (const juce::File& status)
{
    const auto text = status.loadFileAsString();
    const auto line = text.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false);
    return line.isEmpty() ? -1.0 : line.upToFirstOccurrenceOf ("\n", false, false).trim().getDoubleValue();
}

// CPU time and wake-ups of each of this process's threads, by thread id.
std::map<int, ThreadUse> threadUse()
{
    std::map<int, ThreadUse> use;
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // The first field of schedstat is the time spent on a CPU, in nanoseconds.
        const auto stat = task.getChildFile ("schedstat").loadFileAsString();
        if (stat.isNotEmpty())
            use[task.getFileName().getIntValue()] = {
                stat.upToFirstOccurrenceOf (" ", false, false).getDoubleValue() * 1.0e-9,
                std::max (0.0, voluntarySwitches (task.getChildFile ("status")))};
    }
    return use;
}

// The X server behind DISPLAY, when it is an Xvfb on this machine.
int findXServer()
{
    const auto* display = std::getenv ("DISPLAY");
    if (display == nullptr)
        return -1;
    const auto wanted = juce::String (display).upToFirstOccurrenceOf (".", false, false);

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        juce::MemoryBlock raw;
        entry.getChildFile ("cmdline").loadFileAsData (raw);
        juce::StringArray args;
        for (const auto *p = static_cast<const char*> (raw.getData()), *end = p + raw.getSize(); p < end;
             p += std::strlen (p) + 1)
            args.add (p);
        if (args.size() > 1 && args[0].endsWith ("Xvfb") && args.contains (wanted))
            return pid;
    }
    return -1;
}

// Counts what is drawn on the screen, from the X server's damage reports on the root window (which take
// in every window under it), on a display connection and a thread of its own.
class DrawnPixels
{
public:
    DrawnPixels()
    {
        display = XOpenDisplay (nullptr);
        int errorBase = 0;
        if (display == nullptr || !XDamageQueryExtension (display, &eventBase, &errorBase))
            return;
        damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportRawRectangles);
        XFlush (display);
        thread = std::thread ([this] { run(); });
    }

    ~DrawnPixels()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
        {
            if (damage != 0)
                XDamageDestroy (display, damage);
            XCloseDisplay (display);
        }
    }

    bool isCounting() const noexcept { return damage != 0; }
    double getFrames() const noexcept { return (double) frames.load(); }
    double getPixels() const noexcept { return (double) pixels.load(); }
    double getRectangles() const noexcept { return (double) rectangles.load(); }

private:
    void run()
    {
        pollfd fd{ConnectionNumber (display), POLLIN, 0};
        ::Time last = 0;
        auto seen = false;
        while (!stop.load())
        {
            if (XPending (display) == 0)
            {
                ::poll (&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != eventBase + XDamageNotify)
                continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);
            pixels.fetch_add ((long long) notify.area.width * notify.area.height);
            rectangles.fetch_add (1);
            // A frame's requests reach the server together; the next frame is at least a display tick on.
            if (!seen || notify.timestamp - last > 2)
                frames.fetch_add (1);
            last = notify.timestamp;
            seen = true;
        }
    }

    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    std::atomic<bool> stop{false};
    std::atomic<long long> frames{0}, pixels{0}, rectangles{0};
    std::thread thread;
};

// A transport that is always rolling, as a host reports it during playback.
class RollingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto position = samples.load (std::memory_order_relaxed);
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        info.setBpm (120.0);
        return info;
    }

    std::atomic<juce::int64> samples{0};
};

// Plays 512-sample blocks at the pace of a 48 kHz device: 0.6 s of a tone at -12 dBFS, then 0.9 s of
// silence, so the gate opens, holds, ramps and closes, and the meter and the glow keep moving.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, RollingTransport& t)
        : plugin (p)
        , transport (t)
    {
        thread = std::thread ([this] { run(); });
        while (!clockReady.load())
            std::this_thread::yield();
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    // CPU time the audio thread has used so far.
    double cpuSeconds() const
    {
        timespec t{};
        clock_gettime (cpuClock, &t);
        return seconds (t);
    }

    int lateBlocks() const { return late.load(); }
    int threadId() const { return tid.load(); }

private:
    void run()
    {
        pthread_getcpuclockid (pthread_self(), &cpuClock);
        tid.store ((int) syscall (SYS_gettid));
        clockReady.store (true);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto cycle = (juce::int64) (1.5 * sampleRate);
        const auto toneLength = (juce::int64) (0.6 * sampleRate);
        const auto amplitude = std::pow (10.0f, -12.0f / 20.0f);
        juce::int64 position = 0;

        timespec next{};
        clock_gettime (CLOCK_MONOTONIC, &next);
        const auto period = (long) std::lround (1.0e9 * blockSize / sampleRate);

        while (!stop.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = position + i;
                const auto value = (n % cycle) < toneLength
                                       ? amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                       220.0 * (double) n / sampleRate)
                                       : 0.0f;
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }

            transport.samples.store (position, std::memory_order_relaxed);
            plugin.processBlock (buffer, midi);
            position += blockSize;

            next.tv_nsec += period;
            while (next.tv_nsec >= 1000000000L)
            {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            timespec now{};
            clock_gettime (CLOCK_MONOTONIC, &now);
            if (seconds (now) > seconds (next))
                late.fetch_add (1);
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    juce::AudioPluginInstance& plugin;
    RollingTransport& transport;
    clockid_t cpuClock{};
    std::atomic<bool> clockReady{false};
    std::atomic<bool> stop{false};
    std::atomic<int> late{0};
    std::atomic<int> tid{0};
    std::thread thread;
};

struct Settings
{
    juce::String module;
    float scale = 1.0f;
    int rounds = 5;
    double measureSeconds = 4.0;
    double settleSeconds = 1.0;
    double refreshHz = 0.0;
};

struct Sample
{
    double ownCpu = 0.0; // process minus audio thread, seconds
    double serverCpu = 0.0;
    double serverWakeUps = 0.0;
    double wall = 0.0;
    double frames = 0.0, pixels = 0.0, rectangles = 0.0; // drawn on the screen
    std::map<int, ThreadUse> threads; // by thread id: a stretch's holds the threads alive all through it
};

// What the threads in a closed stretch that are not alive all through the open one used.
ThreadUse closedOnlyUse (const Sample& closed, const Sample& open)
{
    ThreadUse sum;
    for (const auto& [tid, use] : closed.threads)
        if (open.threads.count (tid) == 0)
        {
            sum.cpu += use.cpu;
            sum.wakeUps += use.wakeUps;
        }
    return sum;
}

double totalWakeUps (const Sample& s)
{
    auto sum = 0.0;
    for (const auto& [tid, use] : s.threads)
        sum += use.wakeUps;
    return sum;
}

// Open minus closed, as a share of one core, for the threads alive through both stretches: the message
// thread's (the process's first) and the others' together.
std::pair<double, double> persistentThreadsCost (const Sample& closed, const Sample& open)
{
    const auto messageThread = (int) getpid();
    auto message = 0.0, others = 0.0;
    for (const auto& [tid, use] : open.threads)
        if (const auto before = closed.threads.find (tid); before != closed.threads.end())
            (tid == messageThread ? message : others) +=
                100.0 * (use.cpu / open.wall - before->second.cpu / closed.wall);
    return {message, others};
}

// Drives the rounds from the message loop, as a host's own event loop would: per round, a measured stretch
// with the window closed and one with it open, each after a settling time.
class Session : private juce::Timer
{
public:
    Session (juce::AudioPluginInstance& p, const Settings& s, const AudioThread& a, int server,
             const DrawnPixels& d)
        : plugin (p)
        , settings (s)
        , audio (a)
        , xServer (server)
        , drawn (d)
    {
    }

    void run()
    {
        phaseStart = wallSeconds();
        startTimer (20);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    std::vector<Sample> closed, open;
    juce::String windowSize;

private:
    enum class Phase
    {
        closedSettling,
        closedMeasuring,
        openSettling,
        openMeasuring,
        closing
    };

    Sample now() const
    {
        auto threads = threadUse();
        threads.erase (audio.threadId());
        const auto serverStatus = juce::File ("/proc/" + juce::String (xServer) + "/status");
        return {processCpuSeconds() - audio.cpuSeconds(),
                otherProcessCpuSeconds (xServer),
                xServer > 0 ? voluntarySwitches (serverStatus) : -1.0,
                wallSeconds(),
                drawn.getFrames(),
                drawn.getPixels(),
                drawn.getRectangles(),
                std::move (threads)};
    }

    static Sample since (const Sample& start, const Sample& end)
    {
        Sample stretch{end.ownCpu - start.ownCpu,
                       end.serverCpu - start.serverCpu,
                       end.serverWakeUps - start.serverWakeUps,
                       end.wall - start.wall,
                       end.frames - start.frames,
                       end.pixels - start.pixels,
                       end.rectangles - start.rectangles,
                       {}};
        for (const auto& [tid, use] : end.threads)
            if (const auto before = start.threads.find (tid); before != start.threads.end())
                stretch.threads[tid] = {use.cpu - before->second.cpu, use.wakeUps - before->second.wakeUps};
        return stretch;
    }

    void timerCallback() override
    {
        const auto elapsed = wallSeconds() - phaseStart;
        switch (phase)
        {
            case Phase::closedSettling:
                if (elapsed >= settings.settleSeconds)
                    begin (Phase::closedMeasuring);
                break;
            case Phase::closedMeasuring:
                if (elapsed >= settings.measureSeconds)
                {
                    closed.push_back (since (mark, now()));
                    openWindow();
                    begin (Phase::openSettling);
                }
                break;
            case Phase::openSettling:
                if (elapsed >= settings.settleSeconds)
                    begin (Phase::openMeasuring);
                break;
            case Phase::openMeasuring:
                if (elapsed >= settings.measureSeconds)
                {
                    open.push_back (since (mark, now()));
                    phase = Phase::closing;
                    closer.request();
                }
                break;
            case Phase::closing:
                break;
        }
    }

    void begin (Phase next)
    {
        phase = next;
        phaseStart = wallSeconds();
        mark = now();
    }

    void openWindow()
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::fprintf (stderr, "window-cost: the plug-in opened no editor\n");
            std::exit (1);
        }
        editor->addToDesktop (0);
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
        if (std::abs (settings.scale - 1.0f) > 1.0e-6f)
            editor->setScaleFactor (settings.scale);
        windowSize = juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight());
    }

    void closeWindow()
    {
        if (phase != Phase::closing)
            return;

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();

        if ((int) open.size() == settings.rounds)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        begin (Phase::closedSettling);
    }

    juce::AudioPluginInstance& plugin;
    const Settings& settings;
    const AudioThread& audio;
    const int xServer;
    const DrawnPixels& drawn;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Phase phase = Phase::closedSettling;
    double phaseStart = 0.0;
    Sample mark;
    CloseAfterPluginFds closer{[this] { closeWindow(); }};
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Puts the display's first output on a mode of its current size that refreshes at hz, as JUCE reads a
// display's rate (the mode's dot clock over its total pixels); false if the display can't. The
// connection stays open: an X server that loses its last client resets its modes.
bool setDisplayRefresh (double hz)
{
    static auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    auto done = false;
    const auto root = DefaultRootWindow (display);
    if (auto* resources = XRRGetScreenResourcesCurrent (display, root))
    {
        if (resources->noutput > 0 && resources->ncrtc > 0)
        {
            auto output = resources->outputs[0];
            const auto crtc = resources->crtcs[0];
            if (auto* info = XRRGetCrtcInfo (display, resources, crtc))
            {
                char name[] = "torvale-window-cost";
                XRRModeInfo mode{};
                mode.width = info->width;
                mode.height = info->height;
                mode.hTotal = info->width + 160;
                mode.vTotal = info->height + 40;
                mode.dotClock = (unsigned long) std::lround (hz * mode.hTotal * mode.vTotal);
                mode.name = name;
                mode.nameLength = (unsigned int) std::strlen (name);
                const auto id = XRRCreateMode (display, root, &mode);
                XRRAddOutputMode (display, output, id);
                done = XRRSetCrtcConfig (display, resources, crtc, CurrentTime, info->x, info->y, id,
                                         info->rotation, &output, 1) == Success;
                // JUCE reads the modes only on a desktop that names its work area, as window managers do.
                const long workArea[] = {0, 0, (long) info->width, (long) info->height};
                XChangeProperty (display, root, XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL,
                                 32, PropModeReplace, reinterpret_cast<const unsigned char*> (workArea), 4);
                XRRFreeCrtcInfo (info);
            }
        }
        XRRFreeScreenResources (resources);
    }
    XSync (display, False);
    return done;
}

// The host owns the X error policy; Xlib's default handler would end the process over requests that name
// atoms a display without a window manager does not have.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

Settings parse (int argc, char** argv)
{
    Settings s;
#ifdef TORVALE_VST3_BUNDLE
    s.module = TORVALE_VST3_BUNDLE;
#endif
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto value = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--scale")
            s.scale = value().getFloatValue();
        else if (arg == "--rounds")
            s.rounds = value().getIntValue();
        else if (arg == "--seconds")
            s.measureSeconds = value().getDoubleValue();
        else if (arg == "--settle")
            s.settleSeconds = value().getDoubleValue();
        else if (arg == "--refresh")
            s.refreshHz = value().getDoubleValue();
        else if (!arg.startsWith ("-"))
            s.module = arg;
        else
        {
            std::fprintf (stderr, "window-cost: unknown option %s\n", argv[i]);
            std::exit (2);
        }
    }
    if (s.scale <= 0.0f || s.rounds < 1 || s.measureSeconds <= 0.0)
    {
        std::fprintf (stderr, "window-cost: scale, rounds and seconds must be positive\n");
        std::exit (2);
    }
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    const auto settings = parse (argc, argv);
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "window-cost: needs an X display (run under xvfb-run)\n");
        return 2;
    }
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    if (settings.refreshHz > 0.0 && !setDisplayRefresh (settings.refreshHz))
    {
        std::fprintf (stderr, "window-cost: the display takes no mode of %g Hz\n", settings.refreshHz);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // JUCE's windows refresh at the display's rate as JUCE reads it; when it reads none, this host's at
    // the framework's 100 Hz and the plug-in's at the rate its build chose.
    auto refreshRead = 0.0;
    if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        refreshRead = main->verticalFrequencyHz.value_or (0.0);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, settings.module);
    if (types.isEmpty())
    {
        std::fprintf (stderr, "window-cost: no plug-in in %s\n", settings.module.toRawUTF8());
        return 1;
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "window-cost: %s\n", error.toRawUTF8());
        return 1;
    }

    RollingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto xServer = findXServer();
    std::vector<double> own, server, withoutClosedOnly, closedOnly, messageThread, otherThreads;
    std::vector<double> framesPerSecond, pixelsPerFrame, rectanglesPerFrame, cpuPerFrame, wakeUps,
        openWakeUps, serverWakeUps;
    int lateBlocks = 0;
    juce::String windowSize;
    bool counted = false;
    {
        DrawnPixels drawn;
        counted = drawn.isCounting();
        AudioThread audio (*plugin, transport);
        Session session (*plugin, settings, audio, xServer, drawn);
        session.run();
        lateBlocks = audio.lateBlocks();
        windowSize = session.windowSize;

        for (size_t i = 0; i < session.open.size(); ++i)
        {
            const auto& c = session.closed[i];
            const auto& o = session.open[i];
            own.push_back (100.0 * (o.ownCpu / o.wall - c.ownCpu / c.wall));
            const auto closedOnlyThreads = closedOnlyUse (c, o);
            closedOnly.push_back (100.0 * closedOnlyThreads.cpu / c.wall);
            withoutClosedOnly.push_back (own.back() + closedOnly.back());
            const auto [message, others] = persistentThreadsCost (c, o);
            messageThread.push_back (message);
            otherThreads.push_back (others);
            server.push_back (100.0 * (o.serverCpu / o.wall - c.serverCpu / c.wall));
            serverWakeUps.push_back (o.serverWakeUps / o.wall - c.serverWakeUps / c.wall);

            // Per frame, from the figure without the closed-only threads: the window's work itself.
            const auto frames = std::max (1.0, o.frames);
            framesPerSecond.push_back (o.frames / o.wall);
            pixelsPerFrame.push_back (o.pixels / frames);
            rectanglesPerFrame.push_back (o.rectangles / frames);
            cpuPerFrame.push_back (1.0e4 * withoutClosedOnly.back() * o.wall / frames); // microseconds
            openWakeUps.push_back (totalWakeUps (o) / o.wall);
            wakeUps.push_back (openWakeUps.back() - (totalWakeUps (c) - closedOnlyThreads.wakeUps) / c.wall);
        }
    }

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();

    const auto range = [] (const std::vector<double>& v)
    {
        const auto [low, high] = std::minmax_element (v.begin(), v.end());
        return std::pair (*low, *high);
    };
    const auto [ownLow, ownHigh] = range (own);
    std::printf ("JUCE %d.%d.%d, scale %g, window %s, %d rounds of %g s%s\n", JUCE_MAJOR_VERSION,
                 JUCE_MINOR_VERSION, JUCE_BUILDNUMBER, (double) settings.scale, windowSize.toRawUTF8(),
                 settings.rounds, settings.measureSeconds,
                 (refreshRead > 0.0
                      ? ", display at " + juce::String (refreshRead, 1) + " Hz"
                      : juce::String (", display reports no refresh rate (the host's windows: 100 Hz)"))
                     .toRawUTF8());
    std::printf ("  window's own cost: median %.2f %% of one core (rounds %.2f to %.2f)\n", median (own),
                 ownLow, ownHigh);
    const auto [withoutLow, withoutHigh] = range (withoutClosedOnly);
    std::printf ("  without threads that run only while it is closed: median %.2f %% (rounds %.2f to %.2f); "
                 "those threads: median %.2f %%\n",
                 median (withoutClosedOnly), withoutLow, withoutHigh, median (closedOnly));
    std::printf (
        "  of which the message thread: median %.2f %%, the other threads (timers): median %.2f %%\n",
        median (messageThread), median (otherThreads));
    if (xServer > 0)
    {
        const auto [low, high] = range (server);
        std::printf ("  X server (pid %d):  median %.2f %% of one core (rounds %.2f to %.2f), %.0f more "
                     "wake-ups/s\n",
                     xServer, median (server), low, high, median (serverWakeUps));
    }
    if (counted)
    {
        const auto [low, high] = range (cpuPerFrame);
        std::printf ("  per frame: %.0f us of CPU (rounds %.0f to %.0f), %.0f pixels drawn in %.1f "
                     "rectangles, %.1f frames/s (%.2f Mpx/s)\n",
                     median (cpuPerFrame), low, high, median (pixelsPerFrame), median (rectanglesPerFrame),
                     median (framesPerSecond), median (pixelsPerFrame) * median (framesPerSecond) * 1.0e-6);
    }
    std::printf ("  wake-ups: %.0f/s more with the window open (%.0f/s open, threads but the audio one)\n",
                 median (wakeUps), median (openWakeUps));
    if (lateBlocks > 0)
        std::printf ("  %d audio blocks started late\n", lateBlocks);
    return 0;
}
