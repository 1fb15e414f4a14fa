// How often the plug-in's windows refresh on an X display that reports no refresh rate (Xvfb, as this
// test runs on): at the window's own frame rate, not the framework's 100 Hz. The framework's window code
// here is the copy the plug-in module is built from.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// Without a window manager some of the framework's requests name atoms that do not exist; Xlib's default
// handler would end the process over them, as no real application does.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// A window on the desktop that counts its refreshes over a stretch of the message loop, after settling.
class CountedWindow : public juce::Component, private juce::Timer
{
public:
    CountedWindow (int settleMs, int countMs)
        : settle (settleMs)
        , count (countMs)
    {
        setSize (200, 200);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
    }

    ~CountedWindow() override { removeFromDesktop(); }

    // Runs the message loop until the count is done; it can run only once in a process.
    int run()
    {
        startTimer (settle);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return refreshes;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void timerCallback() override
    {
        if (!counting)
        {
            counting = true;
            refreshes = 0;
            startTimer (count);
            return;
        }
        stopTimer();
        counting = false;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const int settle, count;
    bool counting = false;
    int refreshes = 0;
    juce::VBlankAttachment attachment{this, [this]
                                      {
                                          if (counting)
                                              ++refreshes;
                                      }};
};
} // namespace

TEST (WindowRefresh, AtTheWindowsFrameRateWhereTheDisplayReportsNone)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr) << "run on an X display (xvfb-run)";
    ASSERT_EQ (display->verticalFrequencyHz.value_or (0.0), 0.0)
        << "run on a display without a refresh rate (Xvfb)";
    XSetErrorHandler (ignoreXError);

    CountedWindow window (300, 2000);
    const auto refreshes = window.run();

    // A loaded machine can only delay refreshes, never add any: the upper bound holds anywhere. At the
    // framework's 100 Hz there would be about 200.
    EXPECT_LE (refreshes, 2 * 34) << "refreshes in 2 s";
    EXPECT_GE (refreshes, 10) << "refreshes in 2 s";
}
