// The Windows module's editor in a real window: JUCE's VST3 hosting opens it on Wine's desktop (on an
// X server of the test's own), feeds it audio for a second while its timers run, and the test reads
// back what the screen shows through GDI. Over the panel it must be the Linux build's headless
// picture, pixel for pixel; the margin around it shows the glow, which follows the mouse, and is only
// reported. The window at rest draws no text: the value bubbles, the one text the editor draws from
// a font (GDI on Windows, FreeType on Linux), appear only under the pointer.
#include "RawHost.h"
#include "ReferenceFiles.h"
#include "SettledEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace
{
// What the screen shows in the area, through the desktop's device context.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    HDC screen = ::GetDC (nullptr);
    HDC memory = ::CreateCompatibleDC (screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
    {
        auto* previous = ::SelectObject (memory, bitmap);
        ::BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);
        ::GdiFlush();
        const auto* pixels = static_cast<const juce::uint8*> (bits);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto* p = pixels + ((size_t) y * (size_t) area.getWidth() + (size_t) x) * 4;
                shot.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
            }
        ::SelectObject (memory, previous);
        ::DeleteObject (bitmap);
    }
    ::DeleteDC (memory);
    ::ReleaseDC (nullptr, screen);
    return shot;
}

bool differs (juce::Colour p, juce::Colour q)
{
    return std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2 ||
           std::abs (p.getBlue() - q.getBlue()) > 2;
}

// Pixels that differ by more than rounding, inside or outside the panel.
struct Difference
{
    int panel = 0, margin = 0;
};

Difference compare (const juce::Image& shot, const reference::Pixels& wanted)
{
    Difference d;
    for (int y = 0; y < wanted.height; ++y)
        for (int x = 0; x < wanted.width; ++x)
        {
            const bool inPanel = x >= 60 && x < 340 && y >= 60 && y < 340;
            const auto q = wanted.at (x, y);
            if (differs (shot.getPixelAt (x, y), juce::Colour (q.getRed(), q.getGreen(), q.getBlue())))
                ++(inPanel ? d.panel : d.margin);
        }
    return d;
}

// Runs the thread's Windows queue, which carries the framework's messages and timers and the
// windows' events, for the given time.
void pumpMessages (int milliseconds)
{
    const auto end = ::GetTickCount64() + (ULONGLONG) milliseconds;
    while (::GetTickCount64() < end)
    {
        MSG message;
        while (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage (&message);
            ::DispatchMessageW (&message);
        }
        ::Sleep (5);
    }
}

void showAndCompare (bool playing)
{
    SCOPED_TRACE (playing ? "transport playing" : "transport stopped");
    const auto wanted =
        reference::readPixels (reference::editorFile (juce::File (TORVALE_LINUX_REFERENCE), playing));
    ASSERT_TRUE (wanted.isValid())
        << "no Linux editor picture: tools/test.sh writes it with torvale-windows-reference";

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, rawhost::juceHostingPath());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    settled::Transport transport (playing);
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 400);
    editor->addToDesktop (0);
    editor->setTopLeftPosition (40, 30);
    editor->setVisible (true);

    // A second of running; a loaded machine gets longer before the picture must be right.
    juce::Image shot;
    Difference difference;
    const auto opened = ::GetTickCount64();
    for (;;)
    {
        settled::runSilence (*plugin, 5);
        pumpMessages (100);
        const auto running = ::GetTickCount64() - opened;
        if (running < 1000)
            continue;
        // JUCE 7 on Windows paints what changed on the display's vertical blank, which Wine on a
        // virtual X server never signals; a host window's system repaint paints the current state.
        if (auto* peer = editor->getPeer())
            ::RedrawWindow (static_cast<HWND> (peer->getNativeHandle()), nullptr, nullptr,
                            RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages (50);
        shot = grabScreen (editor->getScreenBounds());
        difference = compare (shot, wanted);
        if (difference.panel == 0 || running > 20000)
            break;
    }

    auto file = juce::File (TORVALE_SHOT_FOLDER)
                    .getChildFile (playing ? "wine-window-playing.png" : "wine-window-stopped.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
    std::printf ("window %s: %d panel pixels and %d margin pixels (glow) differ from the Linux picture\n",
                 playing ? "playing" : "stopped", difference.panel, difference.margin);

    EXPECT_EQ (difference.panel, 0) << "the panel is not the Linux picture; screen saved to "
                                    << file.getFullPathName();

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    pumpMessages (50);
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
}

} // namespace

// One process for both windows: Wine's desktop is shared by every program of a prefix, so windows
// of test runs side by side would cover each other.
TEST (HostedEditor, ShowsTheLinuxPictureOverThePanelStoppedAndPlaying)
{
    showAndCompare (false);
    showAndCompare (true);
}
