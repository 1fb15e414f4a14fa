#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Decodes a FLAC file once more with libFLAC checking the MD5 its header stores, since the
// framework's reader quietly fills what it cannot decode with silence. Empty when the audio matches
// or the encoder recorded no checksum; a message when it does not match; nothing claimed once
// abandon is set.
juce::String checkFlacChecksum (const juce::File& file, const std::atomic<bool>& abandon);
