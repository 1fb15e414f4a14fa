/*
 * Blends a premultiplied glow over an opaque picture row by row, and enlarges a glow by a whole
 * factor. Each composition checks formats and sizes first, picks one row function for the chosen
 * instruction set and the glow's coarseness, then runs it over each clipped rectangle. The vector
 * rows hand their last few pixels to the plain rows, so the integer arithmetic has to agree
 * between them to the last bit. What the processor offers and how JUCE orders its pixel bytes are
 * found out once and kept in function statics. Pixels outside the given rectangles are left alone,
 * which lets GlowOverlay keep its composite between frames and pass only what changed.
 */
#include "GlowComposite.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include "GlowAvx2Blend.h"
#define TORVALE_GLOW_COMPOSITE_X86 1
#else
#define TORVALE_GLOW_COMPOSITE_X86 0
#endif

namespace
{
using Row = void (*) (std::uint8_t* out, const std::uint8_t* face, const std::uint8_t* glow, int n);

// PixelARGB::blend of the glow over an opaque pixel, channel by channel: the source plus the destination
// scaled by 256 minus the source's alpha, kept to 255. Blue, green, red in memory, then alpha.
inline void composePixel (std::uint8_t* out, const std::uint8_t* face, const std::uint8_t* glow) noexcept
{
    // Runs from 1 to 256, so both ends come out exact: alpha 0 gives (face * 256) >> 8, the
    // picture unchanged, and alpha 255 gives face * 1 >> 8, which is 0 and leaves the glow alone.
    const auto keep = 256u - glow[3];
    for (int c = 0; c < 3; ++c)
    {
        // A channel no larger than its alpha keeps the sum within 255. The clamp matters for one
        // above it: glow 255 with alpha 0 over a face of 10 makes 265.
        const auto v = glow[c] + ((face[c] * keep) >> 8);
        out[c] = (std::uint8_t) (v > 255u ? 255u : v);
    }
}

void plainRow (std::uint8_t* out, const std::uint8_t* face, const std::uint8_t* glow, int n)
{
    for (int i = 0; i < n; ++i)
        composePixel (out + 3 * i, face + 3 * i, glow + 4 * i);
}

// A glow twice as coarse as the picture: pixel i of the row takes glow pixel i / 2.
void plainDoubledRow (std::uint8_t* out, const std::uint8_t* face, const std::uint8_t* glow, int n)
{
    // Pixel 0 counts as the left one of its pair, so callers must start on an even column, with
    // glow at the pixel covering it.
    for (int i = 0; i < n; ++i)
        composePixel (out + 3 * i, face + 3 * i, glow + 4 * (i / 2));
}

#if TORVALE_GLOW_COMPOSITE_X86
// Four pixels at a time: the picture's three bytes a pixel spread to four, both in 16-bit lanes, the
// products shifted back and the sums packed with saturation, which is the clamp to 255.
template <bool doubled>
__attribute__ ((target ("ssse3"))) void ssse3Row (std::uint8_t* out, const std::uint8_t* face,
                                                  const std::uint8_t* glow, int n)
{
    // A shuffle index with its top bit set writes a zero byte; here that fills the alpha places
    // and the upper halves of the 16-bit lanes.
    constexpr auto z = (char) 0x80;
    const auto spread = _mm_setr_epi8 (0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    // Repeats each pixel's alpha across its four lanes: pixels 0 and 1 here, 2 and 3 in alphaHi.
    const auto alphaLo = _mm_setr_epi8 (3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
    const auto alphaHi = _mm_setr_epi8 (11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
    // Drops every fourth byte, closing four pixels up to 12 bytes, and leaves four zeros at the
    // end.
    const auto pack = _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
    const auto full = _mm_set1_epi16 (256);
    const auto zero = _mm_setzero_si128();

    // With n = 6 one step runs, touching 16 of the row's 18 bytes, and two pixels are left over.
    // At least two always remain after a step, so the four zeros stored past its 12 bytes are
    // overwritten by the next step or the tail. For the same reason out must not share memory with
    // face: the next step would read those zeros as picture.
    int i = 0;
    // Each step reads and writes 16 bytes of picture for 12: two pixels to spare stay inside the row.
    for (; i + 6 <= n; i += 4)
    {
        const auto f = _mm_shuffle_epi8 (_mm_loadu_si128 ((const __m128i*) (face + 3 * i)), spread);
        auto g = _mm_setzero_si128();
        if constexpr (doubled)
        {
            // Only two glow pixels are needed for four of the picture, so 8 bytes are loaded and
            // a, b becomes a, a, b, b.
            const auto two = _mm_loadl_epi64 ((const __m128i*) (glow + 2 * i));
            g = _mm_unpacklo_epi32 (two, two);
        }
        else
        {
            g = _mm_loadu_si128 ((const __m128i*) (glow + 4 * i));
        }
        const auto keepLo = _mm_sub_epi16 (full, _mm_shuffle_epi8 (g, alphaLo));
        const auto keepHi = _mm_sub_epi16 (full, _mm_shuffle_epi8 (g, alphaHi));
        // The largest product, 255 * 256 = 65280, still fits an unsigned 16-bit lane, hence the
        // logical shift. A sum reaches 510 at most, which the signed input of the saturating pack
        // takes without trouble.
        const auto lo =
            _mm_add_epi16 (_mm_unpacklo_epi8 (g, zero),
                           _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (f, zero), keepLo), 8));
        const auto hi =
            _mm_add_epi16 (_mm_unpackhi_epi8 (g, zero),
                           _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (f, zero), keepHi), 8));
        _mm_storeu_si128 ((__m128i*) (out + 3 * i), _mm_shuffle_epi8 (_mm_packus_epi16 (lo, hi), pack));
    }
    // i is a multiple of four here, so a doubled tail begins on the left pixel of a pair, and its
    // glow pixel i / 2 lies 2 * i bytes in.
    if constexpr (doubled)
        plainDoubledRow (out + 3 * i, face + 3 * i, glow + 2 * i, n - i);
    else
        plainRow (out + 3 * i, face + 3 * i, glow + 4 * i, n - i);
}

// The same eight pixels at a time, four in each half.
template <bool doubled>
__attribute__ ((target ("avx2"))) void avx2Row (std::uint8_t* out, const std::uint8_t* face,
                                                const std::uint8_t* glow, int n)
{
    // Doubles four glow pixels across the whole register; the unpack used for four pixels would
    // work within each 128-bit half separately.
    const auto pairs = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    constexpr auto z = (char) 0x80;
    const auto spread = _mm256_setr_epi8 (0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z, //
                                          0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    const auto pack = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z, //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);

    int i = 0;
    // The second load and store end 28 bytes past the step's start, inside the 30 bytes of ten
    // pixels.
    for (; i + 10 <= n; i += 8)
    {
        // The byte shuffle cannot cross the 128-bit halves, so each half is loaded to begin on a
        // pixel: bytes 0 and 12.
        const auto raw = _mm256_inserti128_si256 (
            _mm256_castsi128_si256 (_mm_loadu_si128 ((const __m128i*) (face + 3 * i))),
            _mm_loadu_si128 ((const __m128i*) (face + 3 * i + 12)), 1);
        const auto f = _mm256_shuffle_epi8 (raw, spread);
        auto g = _mm256_setzero_si256();
        if constexpr (doubled)
            g = _mm256_permutevar8x32_epi32 (
                _mm256_castsi128_si256 (_mm_loadu_si128 ((const __m128i*) (glow + 2 * i))), pairs);
        else
            g = _mm256_loadu_si256 ((const __m256i*) (glow + 4 * i));
        const auto packed = _mm256_shuffle_epi8 (glowBlendOver (f, g), pack);
        // The lower half goes first: its four trailing zeros land on the start of the upper half's
        // pixels, which the second store then fills. Swapped, they would blank those bytes.
        _mm_storeu_si128 ((__m128i*) (out + 3 * i), _mm256_castsi256_si128 (packed));
        _mm_storeu_si128 ((__m128i*) (out + 3 * i + 12), _mm256_extracti128_si256 (packed, 1));
    }
    if constexpr (doubled)
        plainDoubledRow (out + 3 * i, face + 3 * i, glow + 2 * i, n - i);
    else
        plainRow (out + 3 * i, face + 3 * i, glow + 4 * i, n - i);
}
#endif

// Where JUCE lays its pixels out otherwise, its own blend does the work.
void pixelTypeRow (std::uint8_t* out, const std::uint8_t* face, const std::uint8_t* glow, int n)
{
    auto* dest = reinterpret_cast<juce::PixelRGB*> (out);
    const auto* picture = reinterpret_cast<const juce::PixelRGB*> (face);
    const auto* light = reinterpret_cast<const juce::PixelARGB*> (glow);
    for (int i = 0; i < n; ++i)
    {
        // The picture's pixel is widened to an opaque ARGB one, blended there and narrowed again
        // on storing.
        juce::PixelARGB pixel;
        pixel.set (picture[i]);
        pixel.blend (light[i]);
        dest[i].set (pixel);
    }
}

bool bytesAreBlueGreenRedAlpha() noexcept
{
    // Four different values, so that any other order of the channels shows in the copied bytes.
    juce::PixelARGB argb (4, 3, 2, 1);
    juce::PixelRGB rgb;
    rgb.setARGB (255, 3, 2, 1);
    std::uint8_t a[4], b[3];
    std::memcpy (a, &argb, sizeof (a));
    std::memcpy (b, &rgb, sizeof (b));
    return a[0] == 1 && a[1] == 2 && a[2] == 3 && a[3] == 4 && b[0] == 1 && b[1] == 2 && b[2] == 3;
}

bool bytesAsExpected() noexcept
{
    static const auto expected = bytesAreBlueGreenRedAlpha();
    return expected;
}

// The path must already be known to be available, as nothing here checks the processor. A null
// result means there is no doubled row for this byte order, and the caller then goes pixel by
// pixel.
Row rowFor (GlowCompositePath path, bool doubled) noexcept
{
    if (!bytesAsExpected())
        return doubled ? nullptr : pixelTypeRow;
#if TORVALE_GLOW_COMPOSITE_X86
    if (path == GlowCompositePath::avx2)
        return doubled ? avx2Row<true> : avx2Row<false>;
    if (path == GlowCompositePath::ssse3)
        return doubled ? ssse3Row<true> : ssse3Row<false>;
#endif
    juce::ignoreUnused (path);
    return doubled ? plainDoubledRow : plainRow;
}

GlowCompositePath widestPath() noexcept
{
    static const auto widest =
        isGlowCompositePathAvailable (GlowCompositePath::avx2)    ? GlowCompositePath::avx2
        : isGlowCompositePathAvailable (GlowCompositePath::ssse3) ? GlowCompositePath::ssse3
                                                                  : GlowCompositePath::plain;
    return widest;
}
} // namespace

bool isGlowCompositePathAvailable (GlowCompositePath path) noexcept
{
#if TORVALE_GLOW_COMPOSITE_X86
    // Fills in the processor's features before they are asked for, even if this runs during static
    // initialisation.
    __builtin_cpu_init();
    if (path == GlowCompositePath::avx2)
        return __builtin_cpu_supports ("avx2");
    if (path == GlowCompositePath::ssse3)
        return __builtin_cpu_supports ("ssse3");
#endif
    return path == GlowCompositePath::plain;
}

void composeGlowOverBackdrop (juce::Image& out, const juce::Image& backdrop, const juce::Image& glow,
                              const juce::RectangleList<int>& pixels)
{
    composeGlowOverBackdrop (out, backdrop, glow, pixels, widestPath());
}

void composeGlowOverBackdrop (juce::Image& out, const juce::Image& backdrop, const juce::Image& glow,
                              const juce::RectangleList<int>& pixels, GlowCompositePath path)
{
    // An invalid glow has no width to divide by and gets factor 0, which is rejected below. The
    // division rounds down, so the sizes are multiplied back: a glow 400 wide under a picture 801
    // wide gives 2, but 800 is not 801.
    const auto factor = glow.isValid() ? out.getWidth() / glow.getWidth() : 0;
    if (!out.isValid() || out.getFormat() != juce::Image::RGB || backdrop.getFormat() != juce::Image::RGB ||
        glow.getFormat() != juce::Image::ARGB || backdrop.getBounds() != out.getBounds() || factor < 1 ||
        glow.getWidth() * factor != out.getWidth() || glow.getHeight() * factor != out.getHeight() ||
        !isGlowCompositePathAvailable (path))
    {
        jassertfalse;
        return;
    }

    const juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData under (backdrop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (glow, juce::Image::BitmapData::readOnly);
    // The rows below read and write bytes in this order.
    jassert (to.pixelStride == 3 && under.pixelStride == 3 && over.pixelStride == 4);
    static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4);

    const auto row = rowFor (path, factor == 2);
    for (const auto& r : pixels)
    {
        const auto area = r.getIntersection (out.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // Pointers are taken at column 0, so x below is a column of the image and not of the
            // rectangle.
            auto* dest = to.getPixelPointer (0, y);
            const auto* face = under.getPixelPointer (0, y);
            const auto* light = over.getLinePointer (y / factor);
            auto x = area.getX();
            if (factor == 2 && row != nullptr)
            {
                // Doubled rows start on an even pixel.
                if ((x & 1) != 0 && x < area.getRight())
                {
                    // Starting at x = 5, this pixel takes glow pixel 2 as its right half and the
                    // row goes on at 6 with glow pixel 3. Without it the row would pair columns 5
                    // and 6. A non-null doubled row implies the expected byte order, so
                    // composePixel fits; a count of 0 afterwards does nothing.
                    composePixel (dest + 3 * x, face + 3 * x, light + 4 * (x / 2));
                    ++x;
                }
                row (dest + 3 * x, face + 3 * x, light + 4 * (x / 2), area.getRight() - x);
            }
            else if (factor == 1)
            {
                row (dest + 3 * x, face + 3 * x, light + 4 * x, area.getRight() - x);
            }
            else
            {
                // Factors of three and more come here, and doubling when the row is null.
                for (; x < area.getRight(); ++x)
                {
                    if (bytesAsExpected())
                        composePixel (dest + 3 * x, face + 3 * x, light + 4 * (x / factor));
                    else
                        pixelTypeRow (dest + 3 * x, face + 3 * x, light + 4 * (x / factor), 1);
                }
            }
        }
    }
}

namespace
{
// Columns [x, end) of a magnified row: each source pixel repeated factor times, without a division a pixel.
void magnifyRow (std::uint32_t* dest, const std::uint32_t* source, int factor, int x, int end) noexcept
{
    // With factor 3 and x = 4, from is 1 and two columns, 4 and 5, are still its own; source pixel
    // 2 then starts at 6. Afterwards x is a multiple of factor unless end came first, which the
    // doubled loop relies on.
    auto from = x / factor;
    // The first source pixel may be partly left of the columns.
    for (auto left = factor - (x - from * factor); left > 0 && x < end; --left)
        dest[x++] = source[from];
    ++from;

#if defined(__SSE2__)
    // Doubled, four source pixels make eight.
    if (factor == 2)
    {
        for (; x + 8 <= end; x += 8, from += 4)
        {
            const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + from));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + x), _mm_unpacklo_epi32 (four, four));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + x + 4), _mm_unpackhi_epi32 (four, four));
        }
    }
#endif
    // Takes the remaining columns, or all of them for other factors; end may cut the last source
    // pixel short.
    for (; x < end; ++from)
        for (int i = 0; i < factor && x < end; ++i)
            dest[x++] = source[from];
}
} // namespace

void magnifyGlow (const juce::Image& logical, juce::Image& physical, int factor,
                  const juce::RectangleList<int>& pixels)
{
    // Exact multiples are required, so y / factor and x / factor stay inside the logical image for
    // every clipped pixel.
    if (factor < 1 || logical.getFormat() != juce::Image::ARGB || physical.getFormat() != juce::Image::ARGB ||
        physical.getWidth() != logical.getWidth() * factor ||
        physical.getHeight() != logical.getHeight() * factor)
    {
        jassertfalse;
        return;
    }

    const juce::Image::BitmapData from (logical, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (physical, juce::Image::BitmapData::writeOnly);

    for (const auto& r : pixels)
    {
        const auto area = r.getIntersection (physical.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* dest = reinterpret_cast<std::uint32_t*> (to.getPixelPointer (0, y));
            // A row that repeats the one above it is a copy.
            if (y > area.getY() && y / factor == (y - 1) / factor)
            {
                // The first row of a rectangle is built from the source even when it repeats the
                // one above, since that one lies outside the rectangle and may hold an older
                // frame. With factor 3 and a top of 4, row 4 is built, 5 copied and 6 built.
                std::memcpy (dest + area.getX(), to.getPixelPointer (area.getX(), y - 1),
                             (size_t) area.getWidth() * sizeof (std::uint32_t));
                continue;
            }
            const auto* source =
                reinterpret_cast<const std::uint32_t*> (from.getPixelPointer (0, y / factor));
            magnifyRow (dest, source, factor, area.getX(), area.getRight());
        }
    }
}
