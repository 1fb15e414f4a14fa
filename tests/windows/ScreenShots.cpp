/*
 * Copies a rectangle of the desktop into an image through GDI, counts the pixels that differ from
 * a reference picture, and repeats both until the panel matches or time runs out. settle drives
 * the loop: audio, then messages, then a forced repaint, then grab and compare. Both pictures are
 * indexed from the top left of the same area, so that area must have the size of the reference
 * picture.
 */
#include "ScreenShots.h"

#include <cstdlib>

namespace screen
{
juce::Image grab (juce::Rectangle<int> area)
{
    // Cleared on creation, so a failed CreateDIBSection gives back a black picture.
    juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    HDC screen = ::GetDC (nullptr);
    HDC memory = ::CreateCompatibleDC (screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    // A negative height makes the rows run from the top down, so row 0 in memory is the top of the
    // picture.
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
    {
        // Kept to be selected back later, because GDI does not delete a bitmap that is still
        // selected into a device context.
        auto* previous = ::SelectObject (memory, bitmap);
        ::BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);
        ::GdiFlush();
        const auto* pixels = static_cast<const juce::uint8*> (bits);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // Rows of 32-bit pixels need no padding, and the bytes lie in the order blue,
                // green, red.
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

namespace
{
bool differs (juce::Colour p, juce::Colour q)
{
    // A channel may be off by 2: 100 against 102 passes, 100 against 103 does not.
    return std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2 ||
           std::abs (p.getBlue() - q.getBlue()) > 2;
}
} // namespace

Difference compare (const juce::Image& shot, const reference::Pixels& wanted)
{
    Difference d;
    for (int y = 0; y < wanted.height; ++y)
        for (int x = 0; x < wanted.width; ++x)
        {
            // The panel covers 60 to 339 in both directions; 340 already belongs to the margin.
            const bool inPanel = x >= 60 && x < 340 && y >= 60 && y < 340;
            const auto q = wanted.at (x, y);
            if (differs (shot.getPixelAt (x, y), juce::Colour (q.getRed(), q.getGreen(), q.getBlue())))
                ++(inPanel ? d.panel : d.margin);
        }
    return d;
}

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

Difference settle (const std::function<void()>& runAudio, HWND window, juce::Rectangle<int> area,
                   const reference::Pixels& wanted, juce::Image& shot)
{
    Difference difference;
    const auto opened = ::GetTickCount64();
    for (;;)
    {
        runAudio();
        pumpMessages (100);
        const auto running = ::GetTickCount64() - opened;
        // No look in the first second, even if the picture would already match.
        if (running < 1000)
            continue;
        ::RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages (50);
        shot = grab (area);
        difference = compare (shot, wanted);
        // After the time limit the last difference is returned as it is, with the picture it was
        // counted on left in shot.
        if (difference.panel == 0 || running > 20000)
            return difference;
    }
}

void save (const juce::Image& shot, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
}
} // namespace screen
