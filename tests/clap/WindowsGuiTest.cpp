// The GUI in a Win32 window of the host's own, on Wine's desktop (on an X server of the test's own):
// over the panel it must show what the Linux build draws headless, as the VST3 and AAX GUIs do.

#include "ClapHost.h"

#include "ReferenceFiles.h"
#include "ScreenShots.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace claphost;

namespace
{
// The frame handles no message itself: whatever arrives gets the system's default treatment.
LRESULT CALLBACK frameProcedure (HWND window, UINT message, WPARAM w, LPARAM l)
{
    return ::DefWindowProcW (window, message, w, l);
}

HWND makeHostWindow()
{
    // A function's static is initialised once, so later calls reuse the result; registering the
    // same class name a second time would fail.
    static const bool registered = []
    {
        WNDCLASSW c{};
        c.lpfnWndProc = frameProcedure;
        c.hInstance = ::GetModuleHandleW (nullptr);
        c.lpszClassName = L"TorvaleClapTestHostFrame";
        c.hbrBackground = static_cast<HBRUSH> (::GetStockObject (BLACK_BRUSH));
        return ::RegisterClassW (&c) != 0;
    }();
    if (!registered)
        return nullptr;
    // A popup has no caption or border, so all 400 by 400 pixels are client area, the size the
    // test expects of the GUI.
    return ::CreateWindowExW (0, L"TorvaleClapTestHostFrame", L"TORVALE", WS_POPUP | WS_VISIBLE, 40, 30, 400,
                              400, nullptr, nullptr, ::GetModuleHandleW (nullptr), nullptr);
}
} // namespace

TEST (ClapWindowsGui, ShowsTheLinuxPictureOverThePanel)
{
    const auto wanted =
        reference::readPixels (reference::editorFile (juce::File (TORVALE_LINUX_REFERENCE), false));
    ASSERT_TRUE (wanted.isValid())
        << "no Linux editor picture: tools/test.sh writes it with torvale-windows-reference";

    // Locals are destroyed in reverse order: the plug-in goes first, then the host, and the module
    // last.
    Module module;
    ASSERT_TRUE (module.isLoaded()) << module.error();
    Host host;
    Plugin plugin (module, host);
    ASSERT_TRUE (plugin.isCreated());
    const auto* gui = plugin.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->is_api_supported (plugin.get(), CLAP_WINDOW_API_WIN32, false));
    // The last argument, false, asks for an embedded window rather than a floating one, so it
    // needs a parent before it is shown.
    ASSERT_TRUE (gui->create (plugin.get(), CLAP_WINDOW_API_WIN32, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin.get(), &width, &height));
    EXPECT_EQ (width, 400u);
    EXPECT_EQ (height, 400u);

    const HWND frame = makeHostWindow();
    ASSERT_NE (frame, nullptr);
    clap_window parent{};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = frame;
    ASSERT_TRUE (gui->set_parent (plugin.get(), &parent));
    ASSERT_TRUE (gui->show (plugin.get()));
    const HWND child = ::GetWindow (frame, GW_CHILD);
    ASSERT_NE (child, nullptr) << "the GUI put no window into the host's";

    // Screen coordinates, which give the origin of the rectangle handed to settle below.
    RECT bounds{};
    ::GetWindowRect (child, &bounds);
    const Channels silence (2, std::vector<float> (512, 0.0f));
    juce::Image shot;
    const auto difference = screen::settle (
        [&]
        {
            // Five blocks of 512 frames at 48 kHz, 2560 frames or about 53 ms of silence per call.
            for (int i = 0; i < 5; ++i)
                plugin.run (silence, 48000.0, {512});
        },
        frame, {bounds.left, bounds.top, 400, 400}, wanted, shot);
    // Written before the check, so a failed run leaves the picture its message points to.
    const auto file = juce::File (TORVALE_SHOT_FOLDER).getChildFile ("clap-window.png");
    screen::save (shot, file);
    std::printf ("CLAP window: %d panel pixels and %d margin pixels (glow) differ from the Linux picture\n",
                 difference.panel, difference.margin);
    // Only the panel decides the result; the margin count is just printed.
    EXPECT_EQ (difference.panel, 0) << "the panel is not the Linux picture; screen saved to "
                                    << file.getFullPathName();

    // The GUI goes before the frame, because destroying the frame would take its child windows
    // along and the IsWindow check would prove nothing.
    gui->destroy (plugin.get());
    screen::pumpMessages (50);
    EXPECT_EQ (::IsWindow (child), FALSE) << "the plug-in's window outlived its GUI";
    ::DestroyWindow (frame);
}
