#include "GlowWideRows.h"
#include "GlowFeatherMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::PixelARGB pixelOf (juce::uint32 argb)
{
    juce::PixelARGB p;
    p.setARGB ((juce::uint8) (argb >> 24), (juce::uint8) (argb >> 16), (juce::uint8) (argb >> 8),
               (juce::uint8) argb);
    return p;
}

// One pixel as the renderer works it out one at a time.
juce::uint32 expectedPixel (const GlowWideRow& row, juce::uint16 pulseIndex, juce::uint16 ambientIndex,
                            juce::uint8 factor)
{
    juce::PixelARGB pixel;
    pixel.setARGB (0, 0, 0, 0);
    if (row.pulseTable != nullptr)
        pixel = row.pulseTable[pulseIndex];
    if (row.ambientTable != nullptr)
        pixel.blend (row.ambientTable[ambientIndex]);
    if (factor == 0)
        return 0;
    if (factor != 255 && row.applyFactors)
        pixel = featherGlowPixel (pixel, factor, getGlowUnpremultiplyTable());
    return pixel.getNativeARGB();
}
} // namespace

// Every alpha, every channel value and every factor: the division-free feather and the float
// unpremultiply must give the bytes of the one-pixel-at-a-time round trip.
TEST (GlowWideRows, FeatherEveryPixelByEveryFactorAsOnePixelAtATime)
{
    if (!canUseWideGlowRows())
        GTEST_SKIP() << "no wide rows on this processor";

    std::vector<juce::PixelARGB> table (65536);
    std::vector<juce::uint16> indices (65536);
    for (juce::uint32 i = 0; i < 65536; ++i)
    {
        const auto alpha = i >> 8, c = i & 255;
        table[i] = pixelOf ((alpha << 24) | (c << 16) | ((255 - c) << 8) | ((c * 7) & 255));
        indices[i] = (juce::uint16) i;
    }

    std::vector<juce::uint32> dest (65536);
    std::vector<juce::uint8> factors (65536);
    for (const auto applyFactors : {true, false})
    {
        const GlowWideRow row{table.data(), nullptr, applyFactors};
        for (int f = 0; f < 256; ++f)
        {
            std::fill (factors.begin(), factors.end(), (juce::uint8) f);
            ASSERT_EQ (
                renderWideGlowRow (row, dest.data(), factors.data(), indices.data(), nullptr, 0, 65536, 0, 0),
                65536);
            for (int i = 0; i < 65536; ++i)
                ASSERT_EQ (dest[(size_t) i], expectedPixel (row, (juce::uint16) i, 0, (juce::uint8) f))
                    << "alpha " << (i >> 8) << " value " << (i & 255) << " factor " << f << " applied "
                    << applyFactors;
        }
    }
}

// Random tables, indices and factor runs, with each part on its own and both, the ambient bounds inside the
// row, and changes reported over exactly the pixels that differ from what the row held.
TEST (GlowWideRows, RenderBlendAndReportChangesAsOnePixelAtATime)
{
    if (!canUseWideGlowRows())
        GTEST_SKIP() << "no wide rows on this processor";

    juce::Random random (0x3a7);
    constexpr int entries = 300, width = 203;
    std::vector<juce::PixelARGB> pulse (entries), ambient (entries);
    for (auto* table : {&pulse, &ambient})
        for (auto& p : *table)
            p = pixelOf ((juce::uint32) random.nextInt());
    // The ambient glow's clear last entry, which every column outside its bounds takes.
    ambient.back() = pixelOf (0);

    for (int trial = 0; trial < 400; ++trial)
    {
        SCOPED_TRACE (trial);
        const auto parts = trial % 4;
        const GlowWideRow row{(parts & 1) != 0 ? pulse.data() : nullptr,
                              (parts & 2) != 0 ? ambient.data() : nullptr, trial % 7 != 0};
        // Rows of any length, some too short for a group of eight.
        const auto from = random.nextInt (20);
        const auto to = trial % 9 == 0 ? from + random.nextInt (12) : width - random.nextInt (20);
        const auto ambientFirst = random.nextInt (width), ambientEnd = ambientFirst + random.nextInt (width);

        std::vector<juce::uint16> pulseLine (width), ambientLine (width);
        std::vector<juce::uint8> factors (width);
        for (int x = 0; x < width; ++x)
        {
            pulseLine[(size_t) x] = (juce::uint16) random.nextInt (entries);
            ambientLine[(size_t) x] =
                (juce::uint16) (x >= ambientFirst && x < ambientEnd ? random.nextInt (entries) : entries - 1);
        }
        for (int x = 0; x < width;)
        {
            const auto pick = random.nextInt (3);
            const auto value = (juce::uint8) (pick == 0 ? 0 : pick == 1 ? 255 : random.nextInt (256));
            for (int n = 1 + random.nextInt (pick == 2 ? 3 : 30); n > 0 && x < width; --n)
                factors[(size_t) x++] = value;
        }
        const auto* factor = trial % 5 == 0 ? nullptr : factors.data();

        std::vector<juce::uint32> expected (width);
        for (int x = 0; x < width; ++x)
            expected[(size_t) x] = expectedPixel (row, pulseLine[(size_t) x], ambientLine[(size_t) x],
                                                  factor != nullptr ? factors[(size_t) x] : 255);

        // The row held the expected pixels but for a few.
        auto dest = expected;
        std::vector<int> differing;
        for (int n = random.nextInt (4); n > 0; --n)
        {
            differing.push_back (from + random.nextInt (juce::jmax (1, to - from)));
            dest[(size_t) differing.back()] ^= 1u << random.nextInt (32);
        }

        GlowRowChange change{to, from};
        const auto end = renderWideGlowRow (row, dest.data(), factor, pulseLine.data(), ambientLine.data(),
                                            from, to, ambientFirst, ambientEnd, &change);
        ASSERT_EQ (end, to - from >= 8 ? to : from);
        for (int x = from; x < end; ++x)
            ASSERT_EQ (dest[(size_t) x], expected[(size_t) x]) << x;

        GlowRowChange wanted{to, from};
        for (const auto x : differing)
            if (x < end)
                wanted = {juce::jmin (wanted.first, x), juce::jmax (wanted.last, x + 1)};
        EXPECT_EQ (change.first, wanted.first);
        EXPECT_EQ (change.last, wanted.last);
    }
}
