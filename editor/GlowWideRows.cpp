#include "GlowWideRows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include "GlowAvx2Blend.h"
#define TORVALE_GLOW_WIDE_X86 1
#else
#define TORVALE_GLOW_WIDE_X86 0
#endif

namespace
{
#if TORVALE_GLOW_WIDE_X86
// One channel of the pixels (at the shift) unpremultiplied as PixelARGB::unpremultiply does: the channel
// times 255 over the alpha, rounded down, at most 255, and 0 where the alpha is. Every such quotient of
// two whole numbers below 65536 comes out of a single-precision division exactly.
__attribute__ ((target ("avx2"))) inline __m256i unpremultiplied (__m256i pixels, __m256i alpha,
                                                                  __m256i alphaIsZero, int shift) noexcept
{
    const auto channel = _mm256_and_si256 (_mm256_srli_epi32 (pixels, shift), _mm256_set1_epi32 (0xff));
    const auto scaled = _mm256_cvtepi32_ps (_mm256_mullo_epi32 (channel, _mm256_set1_epi32 (255)));
    const auto quotient = _mm256_cvttps_epi32 (_mm256_div_ps (scaled, _mm256_cvtepi32_ps (alpha)));
    return _mm256_andnot_si256 (alphaIsZero, _mm256_min_epi32 (quotient, _mm256_set1_epi32 (255)));
}

// A channel times the alpha, rounded as PixelARGB::premultiply does, moved to its place.
__attribute__ ((target ("avx2"))) inline __m256i premultiplied (__m256i channel, __m256i alpha,
                                                                int shift) noexcept
{
    const auto product = _mm256_add_epi32 (_mm256_mullo_epi32 (channel, alpha), _mm256_set1_epi32 (0x7f));
    return _mm256_slli_epi32 (_mm256_srli_epi32 (product, 8), shift);
}

// featherGlowPixel in 32-bit lanes: the channels unpremultiplied, the alpha times the factor divided by
// 255 (x / 255 is (x + 1 + (x >> 8)) >> 8 for every product of two bytes), and the channels
// premultiplied again by it.
__attribute__ ((target ("avx2"))) inline __m256i feather (__m256i pixels, __m256i factors) noexcept
{
    const auto alpha = _mm256_srli_epi32 (pixels, 24);
    const auto alphaIsZero = _mm256_cmpeq_epi32 (alpha, _mm256_setzero_si256());
    const auto product = _mm256_mullo_epi32 (alpha, factors);
    const auto newAlpha = _mm256_srli_epi32 (
        _mm256_add_epi32 (_mm256_add_epi32 (product, _mm256_set1_epi32 (1)), _mm256_srli_epi32 (product, 8)),
        8);
    return _mm256_or_si256 (
        _mm256_or_si256 (_mm256_slli_epi32 (newAlpha, 24),
                         premultiplied (unpremultiplied (pixels, alpha, alphaIsZero, 16), newAlpha, 16)),
        _mm256_or_si256 (premultiplied (unpremultiplied (pixels, alpha, alphaIsZero, 8), newAlpha, 8),
                         premultiplied (unpremultiplied (pixels, alpha, alphaIsZero, 0), newAlpha, 0)));
}

__attribute__ ((target ("avx2"))) inline __m256i loadEntries (const juce::PixelARGB* table,
                                                              const juce::uint16* indices) noexcept
{
    const auto entry = [&] (int i) { return (int) table[indices[i]].getNativeARGB(); };
    return _mm256_setr_epi32 (entry (0), entry (1), entry (2), entry (3), entry (4), entry (5), entry (6),
                              entry (7));
}

// Stores eight pixels at x; with a change to keep, first compares them with the ones they replace.
template <bool compare>
__attribute__ ((target ("avx2"))) inline void put (juce::uint32* dest, int x, __m256i pixels,
                                                   GlowRowChange& change) noexcept
{
    auto* at = reinterpret_cast<__m256i*> (dest + x);
    if constexpr (compare)
    {
        const auto same =
            (unsigned) _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_loadu_si256 (at), pixels));
        if (same == 0xffffffffu)
            return;
        const auto differ = ~same;
        change.first = juce::jmin (change.first, x + (__builtin_ctz (differ) >> 2));
        change.last = juce::jmax (change.last, x + ((31 - __builtin_clz (differ)) >> 2) + 1);
    }
    _mm256_storeu_si256 (at, pixels);
}

template <bool compare>
__attribute__ ((target ("avx2"))) int
wideRow (const GlowWideRow& row, juce::uint32* dest, const juce::uint8* factor, const juce::uint16* pulseLine,
         const juce::uint16* ambientLine, int from, int to, int ambientFirst, int ambientEnd,
         GlowRowChange* change) noexcept
{
    const juce::uint64 cleared = 0;      // all eight factors 0
    const auto kept = ~(juce::uint64) 0; // all eight 255
    const auto opaque = _mm256_set1_epi32 (0xff);
    const auto zero = _mm256_setzero_si256();

    // Kept in registers: the stores could otherwise write to row, for all the compiler knows.
    const auto* const pulseTable = row.pulseTable;
    const auto* const ambientTable = row.ambientTable;
    const auto applyFactors = row.applyFactors;

    // Kept in registers too, and handed back at the end.
    GlowRowChange seen{0, 0};
    if constexpr (compare)
        seen = *change;

    // A row's last group may overlap the one before: its pixels come out the same again, so compared
    // with what that group stored they count as unchanged.
    auto x = from;
    for (; x < to; x += 8)
    {
        if (x + 8 > to)
        {
            if (to - from < 8)
                break;
            x = to - 8;
        }

        juce::uint64 factors = kept;
        if (factor != nullptr)
            std::memcpy (&factors, factor + x, sizeof (factors));
        if (factors == cleared)
        {
            put<compare> (dest, x, zero, seen);
            continue;
        }

        // Columns outside the bounds take a clear entry, which the blend leaves as it is.
        const auto withAmbient = ambientTable != nullptr && x + 8 > ambientFirst && x < ambientEnd;
        if (factors == kept && !withAmbient && pulseTable != nullptr)
        {
            // Eight loads are cheaper than a gather here.
            put<compare> (dest, x, loadEntries (pulseTable, pulseLine + x), seen);
            continue;
        }

        auto pixels = pulseTable != nullptr ? loadEntries (pulseTable, pulseLine + x) : zero;
        if (withAmbient)
        {
            const auto top = loadEntries (ambientTable, ambientLine + x);
            pixels = pulseTable != nullptr ? glowBlendOver (pixels, top) : top;
        }

        if (factors != kept)
        {
            const auto f =
                _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (factor + x)));
            const auto isKept = _mm256_cmpeq_epi32 (f, opaque);
            const auto isCleared = _mm256_cmpeq_epi32 (f, zero);
            if (applyFactors)
                pixels = _mm256_blendv_epi8 (feather (pixels, f), pixels, isKept);
            pixels = _mm256_andnot_si256 (isCleared, pixels);
        }
        put<compare> (dest, x, pixels, seen);
    }
    if constexpr (compare)
        *change = seen;
    return juce::jmin (x, to);
}
#endif
} // namespace

bool canUseWideGlowRows() noexcept
{
#if TORVALE_GLOW_WIDE_X86
    static const auto available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

int renderWideGlowRow (const GlowWideRow& row, juce::uint32* dest, const juce::uint8* factor,
                       const juce::uint16* pulseLine, const juce::uint16* ambientLine, int from, int to,
                       int ambientFirst, int ambientEnd, GlowRowChange* change) noexcept
{
#if TORVALE_GLOW_WIDE_X86
    if (canUseWideGlowRows())
        return change != nullptr ? wideRow<true> (row, dest, factor, pulseLine, ambientLine, from, to,
                                                  ambientFirst, ambientEnd, change)
                                 : wideRow<false> (row, dest, factor, pulseLine, ambientLine, from, to,
                                                   ambientFirst, ambientEnd, nullptr);
#endif
    juce::ignoreUnused (row, dest, factor, pulseLine, ambientLine, to, ambientFirst, ambientEnd, change);
    return from;
}
