/*
 * Draws the glow, a radial pulse gradient with a radial ambient one blended over it, into an
 * image. Two routes share the same gradient builders: renderGlowImage lets juce::Graphics do the
 * fills, while GlowRenderer takes each pixel from index lines and colour tables and handles the
 * feather factors in the same pass. Both of the renderer's entry points go through renderRows,
 * which prepares tables and factors once, then hands a row function to a callback that picks the
 * rows and columns. That setup rewrites the renderer's own members, so calls on one renderer must
 * not overlap. makeGlowLook boils the same inputs down to a value for telling frames apart.
 */
#include "GlowRender.h"

#include "GlowChange.h"
#include "GlowFeatherMask.h"
#include "GlowWideRows.h"

#include <cstring>
#include <optional>
#include <utility>

namespace
{
// withAlpha asserts on values outside [0, 1]; clamping first gives the same byte.
juce::Colour withClampedAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

// The one test of whether a part is drawn, used for the look and by both routes, so that they
// agree on which parts exist. An intensity of exactly 0.001 counts as absent.
bool drawsPart (float intensity)
{
    return intensity > 0.001f;
}

// Where the run of factor v that starts at x ends.
int endOfRun (const juce::uint8* factor, int x, int endX, juce::uint8 v) noexcept
{
    // Repeats v in all eight bytes, so one comparison tests eight factors, whatever the byte
    // order.
    const auto pattern = (juce::uint64) 0x0101010101010101ull * v;
    for (; x + 8 <= endX; x += 8)
    {
        // Copied rather than read through a cast pointer, because factor + x need not be aligned
        // for a 64-bit read.
        juce::uint64 word;
        std::memcpy (&word, factor + x, sizeof (word));
        if (word != pattern)
            break;
    }
    // Finishes both the tail shorter than a word and the word that differed: a run of 11 from
    // column 0 takes one word, then three single steps. The caller passes the factor found at x,
    // so the result is at least x + 1 and its loop moves on.
    while (x < endX && factor[x] == v)
        ++x;
    return x;
}

// One row of the glow, run by run of its factors: cleared runs in one write, wholly kept runs without
// any factor work, and the ambient glow only over the columns where it is not clear. Written as native
// words rather than through PixelARGB, whose byte members may alias anything and would make the
// compiler reload every table pointer after each store.
struct GlowLine
{
    // Each colour table is read only by fills compiled with that part switched on, so the table of
    // an undrawn part may be left over from an earlier frame.
    const juce::PixelARGB* pulseColours;
    const juce::PixelARGB* ambientColours;
    const juce::uint8* unpremultiplyTable;
    // Governs factors 1 to 254 only. When false, those pixels keep their uncut colour, while runs
    // of factor 0 are still cleared.
    bool applyFactors;

    // The two fills in order over a cleared pixel, as Graphics blends them. Blending over a cleared
    // pixel yields the source itself, and blending a fully transparent source changes nothing, so both
    // are skipped.
    template <bool withPulse, bool withAmbient>
    static juce::PixelARGB fill (const juce::PixelARGB* pulseTable, const juce::PixelARGB* ambientTable,
                                 const juce::uint16* pulseLine, const juce::uint16* ambientLine,
                                 int x) noexcept
    {
        // Without a pulse this clear pixel is what the ambient colour is blended over, or the
        // result itself.
        juce::PixelARGB pixel;
        pixel.setARGB (0, 0, 0, 0);

        if constexpr (withPulse)
            pixel = pulseTable[pulseLine[x]];

        if constexpr (withAmbient)
        {
            const auto source = ambientTable[ambientLine[x]];

            if (source.getNativeARGB() != 0)
                pixel.blend (source);
        }
        return pixel;
    }

    // ambientFirst and ambientEnd bound the columns where the ambient glow may show on this row.
    template <bool withPulse, bool withAmbient>
    void render (juce::uint32* dest, const juce::uint8* factor, const juce::uint16* pulseLine,
                 const juce::uint16* ambientLine, int firstX, int endX, int ambientFirst,
                 int ambientEnd) const noexcept
    {
        // Kept in registers: the memset below could otherwise write to this object, for all the compiler
        // knows.
        const auto* const pulseTable = pulseColours;
        const auto* const ambientTable = ambientColours;
        const auto* const unpremultiply = unpremultiplyTable;
        const auto withFactors = applyFactors;

        // Splits the run so that ambient work is done only where it can show. For a run of 10 to
        // 50 and ambient columns 20 to 30, the loops cover 10 to 20, 20 to 30 and 30 to 50; for
        // ambient columns 60 to 80 the first loop takes everything.
        const auto kept = [&] (int from, int to)
        {
            const auto ambientFrom = juce::jlimit (from, to, ambientFirst);
            // Limited from below by ambientFrom, not from, so the middle stretch is never
            // negative: with ambient columns 0 to 0 it is empty and the last loop does the whole
            // run.
            const auto ambientTo = juce::jlimit (ambientFrom, to, ambientEnd);
            for (int x = from; x < ambientFrom; ++x)
                dest[x] = fill<withPulse, false> (pulseTable, ambientTable, pulseLine, ambientLine, x)
                              .getNativeARGB();
            for (int x = ambientFrom; x < ambientTo; ++x)
                dest[x] = fill<withPulse, withAmbient> (pulseTable, ambientTable, pulseLine, ambientLine, x)
                              .getNativeARGB();
            for (int x = ambientTo; x < to; ++x)
                dest[x] = fill<withPulse, false> (pulseTable, ambientTable, pulseLine, ambientLine, x)
                              .getNativeARGB();
        };

        if (factor == nullptr)
        {
            kept (firstX, endX);
            return;
        }

        // The step is in the body: a run of 0 or 255 jumps to its end, a feathered pixel moves on
        // by one.
        for (int x = firstX; x < endX;)
        {
            const auto f = factor[x];
            if (f == 0 || f == 255)
            {
                const auto end = endOfRun (factor, x, endX, f);
                // Cleared runs have to be written, not skipped, since the buffer isn't cleared
                // beforehand and may still hold the last frame there.
                if (f == 0)
                    std::memset (dest + x, 0, (size_t) (end - x) * sizeof (juce::uint32));
                else
                    kept (x, end);
                x = end;
                continue;
            }

            auto pixel =
                x >= ambientFirst && x < ambientEnd
                    ? fill<withPulse, withAmbient> (pulseTable, ambientTable, pulseLine, ambientLine, x)
                    : fill<withPulse, false> (pulseTable, ambientTable, pulseLine, ambientLine, x);
            if (withFactors)
                pixel = featherGlowPixel (pixel, f, unpremultiply);
            dest[x] = pixel.getNativeARGB();
            ++x;
        }
    }
};
} // namespace

// The radius is 0.95 of the longer side: in 800 by 600 it is 760, so a corner, 500 from the
// centre, lies at about 0.66 and still glows. A square reaches furthest, to about 0.74.
juce::ColourGradient makeGlowPulseGradient (const GlowConfig& config, float pulse, float w, float h)
{
    const auto longSide = juce::jmax (w, h);
    const auto white = juce::Colours::white;

    juce::ColourGradient gradient (withClampedAlpha (white, pulse), w / 2.0f, h / 2.0f,
                                   withClampedAlpha (config.outerTint, 0.0f), w / 2.0f + 0.95f * longSide,
                                   h / 2.0f, true);
    // Intensity scales only the alphas; the positions stay put. At a pulse of 0.5 the stop at 0.25
    // has alpha 0.3.
    gradient.addColour (0.1, withClampedAlpha (white, 0.85f * pulse));
    gradient.addColour (0.25, withClampedAlpha (config.innerTint, 0.6f * pulse));
    gradient.addColour (0.4, withClampedAlpha (config.innerTint, 0.35f * pulse));
    gradient.addColour (0.55, withClampedAlpha (config.outerTint, 0.2f * pulse));
    gradient.addColour (0.7, withClampedAlpha (config.outerTint, 0.1f * pulse));
    // Lands behind the end colour, which also sits at 1.0.
    gradient.addColour (1.0, withClampedAlpha (config.outerTint, 0.05f * pulse));
    return gradient;
}

// The centre is given in fractions of the size: (0.25, 0.5) in 800 by 600 is the point (200, 300).
// The radius doesn't depend on the centre, and the end colour is clear, which lets renderRows skip
// the ambient glow beyond it.
juce::ColourGradient makeGlowAmbientGradient (const GlowConfig& config, float ambient, float w, float h,
                                              float centreX, float centreY)
{
    const auto longSide = juce::jmax (w, h);
    const auto white = juce::Colours::white;
    const auto cx = w * centreX;
    const auto cy = h * centreY;

    juce::ColourGradient gradient (withClampedAlpha (white, ambient), cx, cy,
                                   withClampedAlpha (config.outerTint, 0.0f),
                                   cx + config.ambientRadius * longSide, cy, true);
    gradient.addColour (0.15, withClampedAlpha (white, 0.75f * ambient));
    gradient.addColour (0.3, withClampedAlpha (config.innerTint, 0.45f * ambient));
    gradient.addColour (0.5, withClampedAlpha (config.outerTint, 0.15f * ambient));
    gradient.addColour (0.7, withClampedAlpha (config.outerTint, 0.03f * ambient));
    return gradient;
}

// Builds the gradients at a size of 1 by 1, as only their colours are read. An undrawn part leaves
// its fields at their defaults, so intensities of 0 and 0.0005 give the same look, and the centre
// is recorded only while the ambient glow is drawn.
GlowLook makeGlowLook (const GlowConfig& config, float pulse, float ambient, float centreX, float centreY)
{
    // The stops' colours alone decide the lookup tables; positions and geometry are fixed for a size.
    const auto stops = [] (const juce::ColourGradient& gradient, auto& colours)
    {
        // The pulse gradient has eight stops and the ambient one six. Stops beyond the array's
        // size are dropped, so adding one to a gradient means checking that the look has room for
        // it.
        for (int i = 0; i < juce::jmin ((int) colours.size(), gradient.getNumColours()); ++i)
            colours[(size_t) i] = gradient.getColour (i).getARGB();
    };

    GlowLook look;
    if (drawsPart (pulse))
        stops (makeGlowPulseGradient (config, pulse, 1.0f, 1.0f), look.pulse);
    if (drawsPart (ambient))
    {
        stops (makeGlowAmbientGradient (config, ambient, 1.0f, 1.0f, centreX, centreY), look.ambient);
        // Keeps the exact bits of the position, unrounded, so even the smallest move shows in the
        // look.
        std::memcpy (&look.centre[0], &centreX, sizeof (float));
        std::memcpy (&look.centre[1], &centreY, sizeof (float));
    }
    return look;
}

void renderGlowImage (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                      float centreX, float centreY)
{
    if (!buffer.isValid())
        return;

    // The fills blend over what is there, so without this each frame would add to the last. It
    // also leaves a clear image when neither part is drawn.
    buffer.clear (buffer.getBounds(), juce::Colours::transparentBlack);

    const auto w = (float) buffer.getWidth();
    const auto h = (float) buffer.getHeight();
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    juce::Graphics g (buffer);

    if (drawsPart (pulse))
    {
        g.setGradientFill (makeGlowPulseGradient (config, pulse, w, h));
        g.fillRect (area);
    }

    // Must stay after the pulse, as in GlowLine::fill: blending depends on the order.
    if (drawsPart (ambient))
    {
        g.setGradientFill (makeGlowAmbientGradient (config, ambient, w, h, centreX, centreY));
        g.fillRect (area);
    }
}

// Calls rows once, with the row function and the mapped buffer. Both refer to locals here and must
// not be kept after that call.
template <typename Rows>
void GlowRenderer::renderRows (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                               float centreX, float centreY, const juce::Image& factors, bool applyFactors,
                               Rows&& rows)
{
    // Rows are written as 32-bit words, so any other format is left untouched.
    if (!buffer.isValid() || buffer.getFormat() != juce::Image::ARGB)
        return;

    const auto width = buffer.getWidth();
    const auto height = buffer.getHeight();
    const auto w = (float) width;
    const auto h = (float) height;
    const auto withPulse = drawsPart (pulse);
    const auto withAmbient = drawsPart (ambient);

    if (withPulse)
    {
        const auto gradient = makeGlowPulseGradient (config, pulse, w, h);
        // Geometry goes into the index lines and intensity into the colours; a pixel's colour is
        // the table entry its index names.
        pulseIndices.update (gradient, width, height);
        buildGlowGradientColours (gradient, pulseColours);
    }

    if (withAmbient)
    {
        const auto gradient = makeGlowAmbientGradient (config, ambient, w, h, centreX, centreY);
        ambientIndices.update (gradient, width, height);
        buildGlowGradientColours (gradient, ambientColours);
    }

    // Factors of another format or size are ignored and the glow is drawn uncut: a mask of 800 by
    // 600 has no effect on a buffer of 801 by 600.
    const auto useFactors = factors.isValid() && factors.getFormat() == juce::Image::SingleChannel &&
                            factors.getBounds() == buffer.getBounds();
    // Declared out here because the rows read through its line pointers until the callback
    // returns.
    std::optional<juce::Image::BitmapData> factorData;
    if (useFactors)
        factorData.emplace (factors, juce::Image::BitmapData::readOnly);

    const auto* unpremultiplyTable = getGlowUnpremultiplyTable();
    const juce::Image::BitmapData out (buffer, juce::Image::BitmapData::readWrite);
    jassert (out.pixelStride == (int) sizeof (juce::PixelARGB));

    const GlowLine line{pulseColours.getData(), ambientColours.getData(), unpremultiplyTable,
                        applyFactors && useFactors};
    // Where the ambient glow's indices are its last entry and that entry is clear, it changes nothing.
    const auto ambientClearBeyond =
        withAmbient && ambientColours[ambientIndices.getLastEntry()].getNativeARGB() == 0;
    // The scratch row only grows. It can stay uninitialised, since the columns compared are always
    // rendered into it first.
    if (rowPixelsSize < width)
    {
        rowPixels.allocate ((size_t) width, false);
        rowPixelsSize = width;
    }
    auto* const scratch = rowPixels.getData();
    const GlowWideRow wide{withPulse ? pulseColours.getData() : nullptr,
                           withAmbient ? ambientColours.getData() : nullptr, applyFactors && useFactors};
    const auto wideRows = canUseWideGlowRows();

    // Here dest is the start of the whole row, not of firstX, as columns index it directly. With a
    // change given, pixels are compared with those they replace and the columns that differ widen
    // it.
    const auto renderRow = [&] (juce::uint32* dest, int y, int firstX, int endX, GlowRowChange* change)
    {
        const auto* factor = useFactors ? factorData->getLinePointer (y) : nullptr;
        const auto* pulseLine = withPulse ? pulseIndices.getLine (y) : nullptr;
        const auto* ambientLine = withAmbient ? ambientIndices.getLine (y) : nullptr;

        // Unless the glow is known to be clear beyond its computed columns, it has to be blended
        // along the whole row.
        const auto [ambientFirst, ambientEnd] = ambientClearBeyond ? ambientIndices.getComputedColumns (y)
                                                : withAmbient      ? std::pair (0, width)
                                                                   : std::pair (0, 0);

        // Eight at a time as far as the processor can; what is left of the row, one at a time, into the
        // scratch row first when it is to be compared.
        if (wideRows)
            firstX = renderWideGlowRow (wide, dest, factor, pulseLine, ambientLine, firstX, endX,
                                        ambientFirst, ambientEnd, change);
        // The wide pass returns the column it stopped at, so nothing may be left. Without it
        // firstX is unchanged and the whole row is done below.
        if (firstX >= endX)
            return;

        auto* const into = change != nullptr ? scratch : dest;
        // Picks the loop once per row instead of testing the parts at each pixel. With neither
        // part drawn the row is still written, clearing what an earlier frame left.
        if (withPulse && withAmbient)
            line.render<true, true> (into, factor, pulseLine, ambientLine, firstX, endX, ambientFirst,
                                     ambientEnd);
        else if (withPulse)
            line.render<true, false> (into, factor, pulseLine, ambientLine, firstX, endX, 0, 0);
        else if (withAmbient)
            line.render<false, true> (into, factor, pulseLine, ambientLine, firstX, endX, ambientFirst,
                                      ambientEnd);
        else
            line.render<false, false> (into, factor, pulseLine, ambientLine, firstX, endX, 0, 0);

        if (change == nullptr)
            return;
        // Has to come before the copy, which overwrites the old pixels. Covers only the columns
        // done here; the wide pass was given change for its own.
        const auto [from, to] = findChangedColumns (scratch, dest, firstX, endX);
        if (to <= from)
            return;
        std::memcpy (dest + from, scratch + from, (size_t) (to - from) * sizeof (juce::uint32));
        change->first = juce::jmin (change->first, from);
        change->last = juce::jmax (change->last, to);
    };

    rows (renderRow, out);
}

// With no area the whole image is rendered; with one, pixels outside it keep their contents.
void GlowRenderer::render (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                           float centreX, float centreY, const juce::Image& factors, bool applyFactors,
                           const juce::RectangleList<int>* area)
{
    renderRows (buffer, config, pulse, ambient, centreX, centreY, factors, applyFactors,
                [&] (const auto& renderRow, const juce::Image::BitmapData& out)
                {
                    const auto line = [&out] (int y)
                    { return reinterpret_cast<juce::uint32*> (out.getLinePointer (y)); };

                    if (area == nullptr)
                    {
                        for (int y = 0; y < out.height; ++y)
                            renderRow (line (y), y, 0, out.width, nullptr);
                        return;
                    }

                    for (const auto& r : *area)
                    {
                        // A rectangle wholly outside the buffer becomes empty, and its loop runs
                        // no rows.
                        const auto clipped = r.getIntersection ({out.width, out.height});
                        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
                            renderRow (line (y), y, clipped.getX(), clipped.getRight(), nullptr);
                    }
                });
}

// Compares against what the buffer holds, so changed describes the screen only if the buffer
// matched it before. Rectangles are added to the list, which isn't cleared first.
void GlowRenderer::renderChanges (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                                  float centreX, float centreY, const juce::Image& factors,
                                  const juce::RectangleList<int>& area, int bandHeight,
                                  juce::RectangleList<int>& changed)
{
    // A height of zero or less would keep the loop over the bands from advancing.
    bandHeight = juce::jmax (1, bandHeight);
    renderRows (
        buffer, config, pulse, ambient, centreX, centreY, factors, true,
        [&] (const auto& renderRow, const juce::Image::BitmapData& out)
        {
            for (const auto& r : area)
            {
                const auto clipped = r.getIntersection ({out.width, out.height});
                const auto x0 = clipped.getX(), x1 = clipped.getRight();
                for (int y = clipped.getY(); y < clipped.getBottom(); y += bandHeight)
                {
                    const auto bottom = juce::jmin (y + bandHeight, clipped.getBottom());
                    // Starts inside out, so the first changed row sets both ends: for columns 0 to
                    // 100 it begins as 100 and 0, changes at 40 to 45 make it 40 to 45, and a
                    // later row's 10 to 12 make it 10 to 45. A band without changes stays inside
                    // out and is skipped.
                    GlowRowChange band{x1, x0};
                    for (int row = y; row < bottom; ++row)
                        renderRow (reinterpret_cast<juce::uint32*> (out.getLinePointer (row)), row, x0, x1,
                                   &band);
                    // One rectangle spans all changes in the band, unchanged pixels between them
                    // included. Forty rows in bands of 16 give heights of 16, 16 and 8. Bands of
                    // separate rectangles can't overlap, but overlap with what the list already
                    // held isn't checked.
                    if (band.last > band.first)
                        changed.addWithoutMerging ({band.first, y, band.last - band.first, bottom - y});
                }
            }
        });
}
