#pragma once

#include <juce_graphics/juce_graphics.h>

// The glow's rows eight pixels at a time where the processor can (canUseWideGlowRows), the same bytes as
// the renderer's one pixel at a time: over a cleared pixel the pulse's entry (none without a pulse table),
// the ambient glow's entry blended over it as PixelARGB::blend does (none without an ambient table), then
// the factor, which clears at 0, keeps at 255 and, between them and with applyFactors, feathers as
// featherGlowPixel does. Without factors every pixel is kept.
struct GlowWideRow
{
    const juce::PixelARGB* pulseTable;
    const juce::PixelARGB* ambientTable;
    bool applyFactors;
};

// Where a row changed: the first column written with a new value and one past the last.
struct GlowRowChange
{
    int first, last;
};

bool canUseWideGlowRows() noexcept;

// Renders columns [from, to) in groups of eight and returns to, or, for fewer than eight columns,
// renders nothing and returns from, leaving them to the caller. Outside [ambientFirst, ambientEnd) the
// ambient entries must be clear (or the bounds cover the row). With a change, the columns whose pixels differ
// from the ones they replace widen it.
int renderWideGlowRow (const GlowWideRow&, juce::uint32* dest, const juce::uint8* factor,
                       const juce::uint16* pulseLine, const juce::uint16* ambientLine, int from, int to,
                       int ambientFirst, int ambientEnd, GlowRowChange* change = nullptr) noexcept;
