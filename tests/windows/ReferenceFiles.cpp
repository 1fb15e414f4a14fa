/*
 * Defines the audio cases, renders the editor pictures and stores both kinds of result in plain
 * files. The writers and readers are pairs: the files hold no format mark, so each reader relies
 * on the layout its writer uses and checks only that the file size fits. The path functions give
 * both sides the same name for the same item. Failures are reported by value, as false from a
 * writer and as an empty result from a reader.
 */
#include "ReferenceFiles.h"

#include "SettledEditor.h"

#include "EditorProbe.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <memory>

namespace reference
{
// Built once on the first call, so the reference stays valid for the whole run. The names become
// both file names and test names, so they must be unique and keep to letters, digits and
// underscores.
const std::vector<AudioCase>& audioCases()
{
    static const std::vector<AudioCase> cases{
        {"mono_44k1_64", 1, 44100.0, {64}, -40.0f, 2.0f, 30.0f},
        {"mono_48k_single_samples", 1, 48000.0, {1}, -40.0f, 2.0f, 30.0f},
        {"stereo_48k_512", 2, 48000.0, {512}, -40.0f, 2.0f, 30.0f},
        {"stereo_48k_uneven", 2, 48000.0, {1, 17, 256, 100, 3}, -40.0f, 2.0f, 30.0f},
        {"stereo_96k_4096_slow", 2, 96000.0, {4096}, -30.0f, 40.0f, 400.0f},
        {"stereo_44k1_128_fast", 2, 44100.0, {128}, -55.0f, 0.1f, 5.0f},
    };
    return cases;
}

juce::Image settledEditorPicture (bool playing)
{
    return settled::editorPicture (playing);
}

// Hands the editor a made-up mouse event, so no real pointer is needed. The order matters: the
// sweep is finished first, then the move and one tick place the bubbles, and the meter is settled
// before the snapshot.
juce::Image hoveredEditorPicture (juce::Rectangle<int>& textArea)
{
    TORVALEAudioProcessor processor;
    // The caller owns what createEditor returns. Declared after the processor, the editor is
    // destroyed before it.
    std::unique_ptr<TORVALEAudioProcessorEditor> window (
        dynamic_cast<TORVALEAudioProcessorEditor*> (processor.createEditor()));
    EditorProbe::finishSweep (*window);
    {
        const juce::Point<float> at (hoverX, hoverY);
        const auto now = juce::Time::getCurrentTime();
        window->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                             window.get(), window.get(), now, at, now, 0, false));
        EditorProbe::tick (*window); // places the bubbles
        // Joins the bounds of the bubbles that are showing; the rectangle stays empty when none
        // is.
        textArea = {};
        for (auto* bubble : {&EditorProbe::attackBubble (*window), &EditorProbe::releaseBubble (*window),
                             &EditorProbe::thresholdBubble (*window)})
            if (bubble->isVisible() && !bubble->getBounds().isEmpty())
                textArea = textArea.isEmpty() ? bubble->getBounds() : textArea.getUnion (bubble->getBounds());
    }
    // Calls the meter's timer directly, through the base class where the callback is public, so
    // the result does not depend on elapsed time or a running message loop.
    for (int i = 0; i < 30; ++i)
        static_cast<juce::Timer&> (EditorProbe::meter (*window)).timerCallback();
    return window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
}

bool writeChannels (const juce::File& file, const Channels& channels)
{
    // The stream would append to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;
    for (const auto& channel : channels)
        out.write (channel.data(), channel.size() * sizeof (float));
    return out.getStatus().wasOk();
}

Channels readChannels (const juce::File& file, int numChannels)
{
    juce::MemoryBlock data;
    // The size must be a whole number of floats for each channel, for stereo a multiple of 8
    // bytes. The channel count is tested first because it is a divisor.
    if (numChannels <= 0 || !file.loadFileAsData (data) ||
        data.getSize() % (sizeof (float) * (size_t) numChannels) != 0)
        return {};
    // 8000 bytes in stereo give 8000 / 4 / 2 = 1000 samples per channel, and channel 1 starts at
    // byte 4000.
    const size_t perChannel = data.getSize() / sizeof (float) / (size_t) numChannels;
    Channels channels ((size_t) numChannels, std::vector<float> (perChannel));
    for (size_t ch = 0; ch < channels.size(); ++ch)
        std::memcpy (channels[ch].data(),
                     static_cast<const char*> (data.getData()) + ch * perChannel * sizeof (float),
                     perChannel * sizeof (float));
    return channels;
}

bool writePixels (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !image.isValid())
        return false;
    // Two words of size, then the pixels row by row, the order in which Pixels::at computes y *
    // width + x.
    out.writeInt (image.getWidth());
    out.writeInt (image.getHeight());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.writeInt ((int) image.getPixelAt (x, y).getARGB());
    return out.getStatus().wasOk();
}

Pixels readPixels (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return {};
    Pixels pixels;
    pixels.width = in.readInt();
    pixels.height = in.readInt();
    // A 7 x 5 picture must be 8 + 7 * 5 * 4 = 148 bytes long. Checking this before the resize
    // keeps a damaged size from asking for a huge buffer. An empty file reads as width 0 and is
    // refused too.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        in.getTotalLength() != 8 + (juce::int64) pixels.width * pixels.height * 4)
        return {};
    pixels.argb.resize ((size_t) pixels.width * (size_t) pixels.height);
    for (auto& word : pixels.argb)
        word = (juce::uint32) in.readInt();
    return pixels;
}

// The writing program and the tests both get their paths here, so a changed folder or extension
// stays in step on both sides.
juce::File audioFile (const juce::File& folder, const AudioCase& c)
{
    return folder.getChildFile ("audio").getChildFile (juce::String (c.name) + ".f32");
}

juce::File pictureFile (const juce::File& folder, const juce::String& resourceName)
{
    return folder.getChildFile ("pictures").getChildFile (resourceName + ".argb");
}

juce::File editorFile (const juce::File& folder, bool playing)
{
    return folder.getChildFile (playing ? "editor-playing.argb" : "editor-stopped.argb");
}

juce::File hoveredEditorFile (const juce::File& folder)
{
    return folder.getChildFile ("editor-hovered.argb");
}
} // namespace reference
