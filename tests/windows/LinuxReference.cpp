// torvale-windows-reference <folder>: writes what the Linux build does (ReferenceFiles.h) for the
// Windows tests to compare against.
#include "ReferenceFiles.h"
#include "StateBlocks.h"

#include "BinaryData.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Returns 2 for a wrong argument count, 1 when a folder or file could not be written and 0 when
// the whole set is there.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: torvale-windows-reference <folder>\n");
        return 2;
    }
    // Has to exist before the editor pictures are made and outlive them, since components need the
    // framework's message manager.
    juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    bool ok =
        folder.getChildFile ("audio").createDirectory() && folder.getChildFile ("pictures").createDirectory();

    for (const auto& c : reference::audioCases())
    {
        const auto state = processorStateBlock (c.thresholdDb, c.attackMs, c.releaseMs);
        const auto input = gateWorkout (c.numChannels, c.sampleRate);
        // Once ok is false the && skips the run and the write, so nothing more is written after
        // the first failure.
        ok = ok && reference::writeChannels (reference::audioFile (folder, c),
                                             runInProcess (state, input, c.sampleRate, c.blockSizes));
    }

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // A resource that does not decode gives an invalid image, which writePixels refuses, so
        // the whole run fails.
        ok = ok && reference::writePixels (reference::pictureFile (folder, BinaryData::namedResourceList[i]),
                                           juce::ImageFileFormat::loadFrom (data, (size_t) size));
    }

    for (const bool playing : {false, true})
        ok = ok && reference::writePixels (reference::editorFile (folder, playing),
                                           reference::settledEditorPicture (playing));

    // Required by the call; only the picture goes into the reference.
    juce::Rectangle<int> textArea;
    ok = ok && reference::writePixels (reference::hoveredEditorFile (folder),
                                       reference::hoveredEditorPicture (textArea));

    std::printf ("%s Linux reference in %s\n", ok ? "wrote the" : "FAILED to write the",
                 folder.getFullPathName().toRawUTF8());
    return ok ? 0 : 1;
}
