// The Windows module's editor in a real window: JUCE's VST3 hosting opens it on Wine's desktop (on an
// X server of the test's own), feeds it audio for a second while its timers run, and the test reads
// back what the screen shows through GDI. Over the panel it must be the Linux build's headless
// picture, pixel for pixel; the margin around it shows the glow, which follows the mouse, and is only
// reported. The window at rest draws no text: the value bubbles, the one text the editor draws from
// a font (GDI on Windows, FreeType on Linux), appear only under the pointer.
#include "RawHost.h"
#include "ReferenceFiles.h"
#include "ScreenShots.h"
#include "SettledEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace
{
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

    ASSERT_NE (editor->getPeer(), nullptr);
    juce::Image shot;
    const auto difference = screen::settle ([&] { settled::runSilence (*plugin, 5); },
                                            static_cast<HWND> (editor->getPeer()->getNativeHandle()),
                                            editor->getScreenBounds(), wanted, shot);

    auto file = juce::File (TORVALE_SHOT_FOLDER)
                    .getChildFile (playing ? "wine-window-playing.png" : "wine-window-stopped.png");
    screen::save (shot, file);
    std::printf ("window %s: %d panel pixels and %d margin pixels (glow) differ from the Linux picture\n",
                 playing ? "playing" : "stopped", difference.panel, difference.margin);

    EXPECT_EQ (difference.panel, 0) << "the panel is not the Linux picture; screen saved to "
                                    << file.getFullPathName();

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    screen::pumpMessages (50);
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
