// Text is where the Windows build may draw differently from the Linux one: JUCE 7 with MinGW draws
// glyphs through GDI (no DirectWrite), Linux through FreeType, so their outlines and anti-aliasing
// differ. The editor draws text only in its value bubbles. With the pointer resting on a knob, the
// Windows build's window must equal the Linux picture everywhere outside the bubbles' text boxes;
// inside them only pixels where either build draws the bubble (its ink, against the window without
// it) may differ, and the test reports how many do.
#include "ReferenceFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST (WindowsEditorText, OnlyTheBubbleTextDiffersFromTheLinuxPicture)
{
    const auto linuxPicture =
        reference::readPixels (reference::hoveredEditorFile (juce::File (TORVALE_LINUX_REFERENCE)));
    ASSERT_TRUE (linuxPicture.isValid())
        << "no Linux picture: tools/test.sh writes it with torvale-windows-reference";

    const auto linuxWithout =
        reference::readPixels (reference::editorFile (juce::File (TORVALE_LINUX_REFERENCE), false));
    ASSERT_TRUE (linuxWithout.isValid());

    juce::Rectangle<int> textArea;
    const auto picture = reference::hoveredEditorPicture (textArea);
    const auto without = reference::settledEditorPicture (false);
    ASSERT_FALSE (textArea.isEmpty()) << "no bubble under the pointer";
    ASSERT_EQ (picture.getWidth(), linuxPicture.width);
    ASSERT_EQ (picture.getHeight(), linuxPicture.height);

    int outside = 0, inside = 0, largest = 0, windowsInk = 0, linuxInk = 0, outsideInk = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt (x, y), q = linuxPicture.at (x, y);
            const bool ink = p != without.getPixelAt (x, y) || q != linuxWithout.at (x, y);
            if (textArea.contains (x, y))
            {
                windowsInk += p != without.getPixelAt (x, y) ? 1 : 0;
                linuxInk += q != linuxWithout.at (x, y) ? 1 : 0;
            }
            if (p == q)
                continue;
            if (textArea.contains (x, y))
            {
                ++inside;
                outsideInk += ink ? 0 : 1;
                largest =
                    std::max ({largest, std::abs (p.getRed() - q.getRed()),
                               std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue())});
            }
            else
            {
                ++outside;
            }
        }

    std::printf (
        "bubble box %s (%d pixels; bubble drawn on %d of them on Windows, %d on Linux): %d differ, by up "
        "to %d of 255; %d differ outside the box\n",
        textArea.toString().toRawUTF8(), textArea.getWidth() * textArea.getHeight(), windowsInk, linuxInk,
        inside, largest, outside);
    EXPECT_EQ (outside, 0);
    EXPECT_GT (windowsInk, 0) << "the Windows build drew no bubble";
    EXPECT_EQ (outsideInk, 0) << "pixels differ inside the box where neither build draws the bubble";
}
