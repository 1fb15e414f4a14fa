// The GUI in a window of the host's own, on Wine's desktop (on an X server of the test's own): over
// the panel it must show what the Linux build draws headless, as the VST3 editor does.

#include "AaxFixture.h"

#include "ReferenceFiles.h"
#include "ScreenShots.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
void showAndCompare (const aaxhost::Description& description, bool playing)
{
    SCOPED_TRACE (playing ? "transport playing" : "transport stopped");
    const auto wanted =
        reference::readPixels (reference::editorFile (juce::File (TORVALE_LINUX_REFERENCE), playing));
    ASSERT_TRUE (wanted.isValid())
        << "no Linux editor picture: tools/test.sh writes it with torvale-windows-reference";

    aaxhost::Effect effect (description, stereoComponent);
    effect.setTransportPlaying (playing);
    const std::vector<std::vector<float>> silence (2, std::vector<float> (512, 0.0f));

    {
        aaxhost::Gui gui (effect);
        const auto size = gui.viewSize();
        EXPECT_EQ (size.horz, 400.0f);
        EXPECT_EQ (size.vert, 400.0f);
        const HWND plugin = gui.pluginWindow();
        ASSERT_NE (plugin, nullptr) << "the GUI put no window into the host's";
        RECT client{};
        ::GetClientRect (plugin, &client);
        EXPECT_EQ (client.right - client.left, 400);
        EXPECT_EQ (client.bottom - client.top, 400);

        RECT bounds{};
        ::GetWindowRect (plugin, &bounds);
        juce::Image shot;
        const auto difference = screen::settle (
            [&]
            {
                for (int i = 0; i < 5; ++i)
                    effect.run (silence, {512});
            },
            gui.window(), {bounds.left, bounds.top, 400, 400}, wanted, shot);

        auto file = juce::File (TORVALE_SHOT_FOLDER)
                        .getChildFile (playing ? "aax-window-playing.png" : "aax-window-stopped.png");
        screen::save (shot, file);
        std::printf (
            "AAX window %s: %d panel pixels and %d margin pixels (glow) differ from the Linux picture\n",
            playing ? "playing" : "stopped", difference.panel, difference.margin);
        EXPECT_EQ (difference.panel, 0)
            << "the panel is not the Linux picture; screen saved to " << file.getFullPathName();

        gui.close(); // the view goes before its effect, as a host closes a plug-in window
        EXPECT_EQ (::IsWindow (plugin), FALSE) << "the plug-in's window outlived its view";
        screen::pumpMessages (50);
    }
}
} // namespace

// One process for both windows: Wine's desktop is shared by every program of a prefix.
TEST_F (AaxWine, GuiShowsTheLinuxPictureOverThePanelStoppedAndPlaying)
{
    showAndCompare (description, false);
    showAndCompare (description, true);
}
