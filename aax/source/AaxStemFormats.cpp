/*
 * Maps the host's stem formats to channel sets and builds plug-in type IDs from them. One ordered
 * table feeds it all: its rows give the list of formats, the channel set lookup and the positions
 * by which pluginTypeId() advances the base's characters. An unknown format gives no channel set
 * and position -1.
 */
#include "AaxStemFormats.h"

#include <cstring>
#include <utility>

namespace torvale::aax
{
namespace
{
using ChannelSetMaker = juce::AudioChannelSet (*)();

const std::vector<std::pair<uint32_t, ChannelSetMaker>>& stemTable()
{
    // Row order is part of the type IDs: a row inserted or moved shifts the positions, and so the
    // IDs, of the rows it displaces.
    static const std::vector<std::pair<uint32_t, ChannelSetMaker>> table{
        {TVAAX_STEM_MONO, &juce::AudioChannelSet::mono},
        {TVAAX_STEM_STEREO, &juce::AudioChannelSet::stereo},
        {TVAAX_STEM_LCR, &juce::AudioChannelSet::createLCR},
        {TVAAX_STEM_LCRS, &juce::AudioChannelSet::createLCRS},
        {TVAAX_STEM_QUAD, &juce::AudioChannelSet::quadraphonic},
        {TVAAX_STEM_5_0, &juce::AudioChannelSet::create5point0},
        {TVAAX_STEM_5_1, &juce::AudioChannelSet::create5point1},
        {TVAAX_STEM_6_0, &juce::AudioChannelSet::create6point0},
        {TVAAX_STEM_6_1, &juce::AudioChannelSet::create6point1},
        {TVAAX_STEM_7_0, &juce::AudioChannelSet::create7point0},
        {TVAAX_STEM_7_1, &juce::AudioChannelSet::create7point1},
    };
    return table;
}

constexpr const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
} // namespace

const std::vector<uint32_t>& knownStemFormats()
{
    static const std::vector<uint32_t> formats = []
    {
        std::vector<uint32_t> result;
        for (const auto& entry : stemTable())
            result.push_back (entry.first);
        return result;
    }();
    return formats;
}

std::optional<juce::AudioChannelSet> channelSetForStem (uint32_t stemFormat)
{
    for (const auto& entry : stemTable())
        if (entry.first == stemFormat)
            return entry.second();
    return std::nullopt;
}

int typeIdPosition (uint32_t stemFormat)
{
    const auto& table = stemTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].first == stemFormat)
            return static_cast<int> (i) + 1;
    return -1;
}

char advanceOverAlphabet (char character, int steps)
{
    const auto length = static_cast<int> (std::strlen (alphabet));
    // strchr also matches the terminator, so a zero character is kept out; it would otherwise
    // count as index 62.
    const char* found = character != '\0' ? std::strchr (alphabet, character) : nullptr;
    if (found == nullptr)
        return character;

    const int index = static_cast<int> (found - alphabet);
    // Adding the length brings a negative remainder back into range: 'a' stepped by -1 gives -1,
    // then 61, which is '9'.
    return alphabet[((index + steps) % length + length) % length];
}

uint32_t pluginTypeId (const char (&base)[5], uint32_t inputStem, uint32_t outputStem)
{
    // With base "jcaa", mono in (position 1) and stereo out (position 2) give "jcbc".
    return TVAAX_FOURCC (base[0], base[1], advanceOverAlphabet (base[2], typeIdPosition (inputStem)),
                         advanceOverAlphabet (base[3], typeIdPosition (outputStem)));
}
} // namespace torvale::aax
