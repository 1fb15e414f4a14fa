#pragma once

#include <immintrin.h>

// Eight premultiplied ARGB pixels of top over bottom, as PixelARGB::blend does: each channel, alpha
// included, in a 16-bit lane, the top pixel's plus the bottom one's times 256 minus the top's alpha,
// shifted down by 8; packing with saturation keeps the sum to 255, as the blend clamps. x86 only.
__attribute__ ((target ("avx2"))) inline __m256i glowBlendOver (__m256i bottom, __m256i top) noexcept
{
    constexpr auto z = (char) 0x80;
    const auto alphaLo = _mm256_setr_epi8 (3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, //
                                           3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
    const auto alphaHi = _mm256_setr_epi8 (11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z, //
                                           11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
    const auto full = _mm256_set1_epi16 (256);
    const auto zero = _mm256_setzero_si256();
    const auto keepLo = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (top, alphaLo));
    const auto keepHi = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (top, alphaHi));
    const auto lo = _mm256_add_epi16 (
        _mm256_unpacklo_epi8 (top, zero),
        _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (bottom, zero), keepLo), 8));
    const auto hi = _mm256_add_epi16 (
        _mm256_unpackhi_epi8 (top, zero),
        _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (bottom, zero), keepHi), 8));
    return _mm256_packus_epi16 (lo, hi);
}
