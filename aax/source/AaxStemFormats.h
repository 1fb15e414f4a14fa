#pragma once

#include "TorvaleAaxHost.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace torvale::aax
{
// The stem formats the layer knows, in the order hosts are offered them.
const std::vector<uint32_t>& knownStemFormats();

std::optional<juce::AudioChannelSet> channelSetForStem (uint32_t stemFormat);

// Position in the list of channel sets that type IDs count in: the disabled set is 0, mono 1,
// stereo 2, and so on in the order of knownStemFormats(). -1 for an unknown stem format.
int typeIdPosition (uint32_t stemFormat);

// Steps a character forward over a-z, A-Z, 0-9, wrapping at the end; other characters stay.
char advanceOverAlphabet (char character, int steps);

// A plug-in type ID: base ("jcaa" native, "jyaa" AudioSuite) with its third character advanced by
// the input's position and its fourth by the output's, first character most significant.
uint32_t pluginTypeId (const char (&base)[5], uint32_t inputStem, uint32_t outputStem);
} // namespace torvale::aax
