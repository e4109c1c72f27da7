/*
 * Holds the compositor's pixel loops in three forms (plain C++, SSE2 and AVX2) and routes each
 * public BlendKernels call through one shared table of function pointers. The table is filled on
 * first use from a processor check, and setLevel can swap it, capped at what the processor offers.
 * Each vector loop handles four (SSE2) or eight (AVX2) pixels per step, widening bytes to 16-bit
 * lanes for the multiplies, and hands the last few pixels to the scalar loop of the same kind.
 * Pixels are 32-bit ARGB words read and written unaligned.
 */
#include "platform/render/BlendKernels.h"

#include "platform/render/PixelMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds get the vector loops; elsewhere tableFor and detectBest fall through to the
// scalar forms.
#define NINE_X86 1
#endif

namespace platform {

// Index i of mul and add is the channel at bit 8*i of a pixel word, so blue comes first; the
// scalar loop shifts by 8*i and the vector loops load the four floats straight against the widened
// channels.
ColorTransformF::ColorTransformF(const ColorTransform& ct)
    : mul{float(ct.blueMultiplier), float(ct.greenMultiplier), float(ct.redMultiplier), float(ct.alphaMultiplier)},
      add{float(ct.blueOffset), float(ct.greenOffset), float(ct.redOffset), float(ct.alphaOffset)} {}

std::uint32_t ColorTransformF::apply(std::uint32_t p) const {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // A channel of 200 with multiplier 0.5 and offset 10 gives 110; with multiplier 2 and no
        // offset it gives 400, which the upper clamp cuts to 255.
        float v = float((p >> (8 * i)) & 0xFF) * mul[i] + add[i];
        // Both clamps use comparisons that are false for NaN, so NaN is sent to 0 here and 0 then
        // passes the upper clamp.
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        // Adding 0.5 before the truncating cast rounds to nearest; the value is already in 0..255,
        // so the shift cannot spill into the next channel.
        out |= static_cast<std::uint32_t>(v + 0.5f) << (8 * i);
    }
    return out;
}

namespace {

// ---- scalar ----

void overStraightScalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k, std::uint32_t alphaOr) {
    // Every source word is OR-ed with alphaOr before blending, so the stored alpha bytes of an
    // opaque bitmap are ignored.
    for (int i = 0; i < n; ++i) dst[i] = pixel::overStraight(dst[i], src[i] | alphaOr, k);
}

// `scales` holds a scale (0..255, 255 for none) for each channel, in the
// places of the channels of a pixel.
void overPremultipliedScalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t scales) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t s = src[i];
        // All four scale bytes at 255 means no scaling, so the per-channel pass is skipped.
        if (scales != 0xFFFFFFFFu) {
            std::uint32_t scaled = 0;
            // Each source byte is multiplied by the scale byte in the same place and divided by
            // 255 through pixel::div255: a red of 200 with a red scale of 128 gives about 100.
            for (int shift = 0; shift < 32; shift += 8)
                scaled |= pixel::div255(((s >> shift) & 0xFF) * ((scales >> shift) & 0xFF)) << shift;
            s = scaled;
        }
        // The scaling already carries any opacity, so the blend itself runs unscaled.
        dst[i] = pixel::overPremultiplied(dst[i], s, 255);
    }
}

void colorTransformScalar(std::uint32_t* out, const std::uint32_t* src, int n, const ColorTransformF& ct,
                          std::uint32_t alphaOr) {
    for (int i = 0; i < n; ++i) out[i] = ct.apply(src[i] | alphaOr);
}

#ifdef NINE_X86

// ---- SSE2 (always present on x86-64) ----

inline __m128i div255x8(__m128i t) {
    // Rounded t/255 for t in 0..65025 in each 16-bit lane: add 128, add the high byte, keep the
    // high byte. For t = 65025 this is 65153 + 254 = 65407, shifted down to 255; t = 128 gives 1
    // and t = 127 gives 0. The sums stay below 65536, so the unsigned shifts see no wrap.
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

void overStraightSSE2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k, std::uint32_t alphaOr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i orMask = _mm_set1_epi32(static_cast<int>(alphaOr));
    const __m128i alphaOne = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i kv = _mm_set1_epi32(static_cast<int>(k));
    // k = 255 means unscaled; only then is the all-opaque shortcut allowed, since a scaled alpha
    // below 255 must still blend.
    const bool scale = k != 255;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orMask);
        // Alpha lands in the low 16 bits of each 32-bit lane with zeros above, and k is broadcast
        // the same way, so the 16-bit multiply leaves the upper halves at zero.
        __m128i a = _mm_srli_epi32(s, 24);
        if (scale) a = div255x8(_mm_mullo_epi16(a, kv));
        // A group whose four alphas are all zero leaves the destination untouched.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
        if (!scale && _mm_movemask_epi8(_mm_cmpeq_epi32(a, opaque)) == 0xFFFF) {
            // Four opaque pixels replace the destination as they are: with alpha 255 a straight
            // pixel equals its premultiplied form.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        // aa puts the alpha in both 16-bit halves of its lane; unpacking 32-bit lanes with
        // themselves then gives four copies of pixel 0's alpha and four of pixel 1's in aLo
        // (pixels 2 and 3 in aHi), matching the byte-to-word unpack of the pixels.
        __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i aLo = _mm_unpacklo_epi32(aa, aa), aHi = _mm_unpackhi_epi32(aa, aa);
        // Forcing the source alpha byte to 255 makes the alpha channel come out as 255*a +
        // da*(255-a), the source-over coverage, while each colour channel comes out as s*a +
        // d*(255-a), premultiplying the straight source on the way.
        __m128i sc = _mm_or_si128(s, alphaOne);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Each sum is at most 255*255 = 65025, which fits an unsigned 16-bit lane, and the 16-bit
        // multiply and add keep the correct low 16 bits.
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sc, zero), aLo),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo)));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sc, zero), aHi),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(div255x8(lo), div255x8(hi)));
    }
    // The last n mod 4 pixels go through the scalar loop.
    overStraightScalar(dst + i, src + i, n - i, k, alphaOr);
}

void overPremultipliedSSE2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t scales) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaOne = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i c255 = _mm_set1_epi16(255);
    // The four scale bytes widened to 16 bits and repeated twice, so the register lines up with
    // the two pixels held in each widened half.
    const __m128i kv = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(scales)), zero);
    const bool scale = scales != 0xFFFFFFFFu;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Only all-zero source words are skipped: a premultiplied pixel of zero adds nothing and
        // keeps the destination.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
        // Unscaled groups whose four alphas are 255 are copied over the destination.
        if (!scale && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaOne), alphaOne)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
        if (scale) {
            sLo = div255x8(_mm_mullo_epi16(sLo, kv));
            sHi = div255x8(_mm_mullo_epi16(sHi, kv));
        }
        // Shuffle 0xFF repeats word 3 of each four-word group, the alpha, across that pixel's four
        // channels; it is taken after scaling, so the destination is weakened by the scaled alpha.
        __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF);
        __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Each channel becomes s + d*(255-a)/255; the saturating pack clips any sum above 255.
        __m128i lo = _mm_add_epi16(sLo, div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo))));
        __m128i hi = _mm_add_epi16(sHi, div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    overPremultipliedScalar(dst + i, src + i, n - i, scales);
}

// channels holds one pixel's four channels as 32-bit ints in blue, green, red, alpha order,
// matching mul and add.
inline __m128i transformOne(__m128i channels, __m128 mul, __m128 add) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(channels), mul), add);
    // The max instruction returns its second operand when either operand is NaN, so with zero as
    // the second operand a NaN becomes 0, as in the scalar apply.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}

void colorTransformSSE2(std::uint32_t* out, const std::uint32_t* src, int n, const ColorTransformF& ct,
                        std::uint32_t alphaOr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i orMask = _mm_set1_epi32(static_cast<int>(alphaOr));
    const __m128 mul = _mm_loadu_ps(ct.mul), add = _mm_loadu_ps(ct.add);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orMask);
        // Widening twice gives each of the four pixels its own 32-bit-per-channel vector; packing
        // p0..p3 with saturation to 16 and then 8 bits restores the original pixel order.
        __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
        __m128i p0 = transformOne(_mm_unpacklo_epi16(lo, zero), mul, add);
        __m128i p1 = transformOne(_mm_unpackhi_epi16(lo, zero), mul, add);
        __m128i p2 = transformOne(_mm_unpacklo_epi16(hi, zero), mul, add);
        __m128i p3 = transformOne(_mm_unpackhi_epi16(hi, zero), mul, add);
        __m128i r = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
    colorTransformScalar(out + i, src + i, n - i, ct, alphaOr);
}

// ---- AVX2 (chosen at run time) ----

__attribute__((target("avx2"))) inline __m256i div255x16(__m256i t) {
    t = _mm256_add_epi16(t, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

__attribute__((target("avx2"))) void overStraightAVX2(std::uint32_t* dst, const std::uint32_t* src, int n,
                                                       std::uint32_t k, std::uint32_t alphaOr) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i orMask = _mm256_set1_epi32(static_cast<int>(alphaOr));
    const __m256i alphaOne = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i opaque = _mm256_set1_epi32(255);
    const __m256i kv = _mm256_set1_epi32(static_cast<int>(k));
    const bool scale = k != 255;
    int i = 0;
    // Eight pixels per step; the tail of up to seven goes to the scalar loop.
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orMask);
        __m256i a = _mm256_srli_epi32(s, 24);
        if (scale) a = div255x16(_mm256_mullo_epi16(a, kv));
        // The 256-bit movemask is all 32 bits set, which is -1, when every byte compares equal.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero)) == -1) continue;
        if (!scale && _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        // The 256-bit unpacks work inside each 128-bit half, so the lo side covers pixels 0, 1, 4
        // and 5 and the hi side pixels 2, 3, 6 and 7; the in-half pack at the end puts them back
        // in order.
        __m256i aLo = _mm256_unpacklo_epi32(aa, aa), aHi = _mm256_unpackhi_epi32(aa, aa);
        __m256i sc = _mm256_or_si256(s, alphaOne);
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sc, zero), aLo),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, aLo)));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sc, zero), aHi),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, aHi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(div255x16(lo), div255x16(hi)));
    }
    overStraightScalar(dst + i, src + i, n - i, k, alphaOr);
}

__attribute__((target("avx2"))) void overPremultipliedAVX2(std::uint32_t* dst, const std::uint32_t* src, int n,
                                                            std::uint32_t scales) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaOne = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i c255 = _mm256_set1_epi16(255);
    // Unpacking inside each 128-bit half gives every half the scale words twice, lining up with
    // the two pixels in each half of sLo and sHi.
    const __m256i kv = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(scales)), zero);
    const bool scale = scales != 0xFFFFFFFFu;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
        if (!scale && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaOne), alphaOne)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        if (scale) {
            sLo = div255x16(_mm256_mullo_epi16(sLo, kv));
            sHi = div255x16(_mm256_mullo_epi16(sHi, kv));
        }
        __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, 0xFF), 0xFF);
        __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, 0xFF), 0xFF);
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i lo = _mm256_add_epi16(
            sLo, div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, aLo))));
        __m256i hi = _mm256_add_epi16(
            sHi, div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, aHi))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    overPremultipliedScalar(dst + i, src + i, n - i, scales);
}

__attribute__((target("avx2"))) inline __m256i transformTwo(__m256i channels, __m256 mul, __m256 add) {
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(channels), mul), add);
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

__attribute__((target("avx2"))) void colorTransformAVX2(std::uint32_t* out, const std::uint32_t* src, int n,
                                                         const ColorTransformF& ct, std::uint32_t alphaOr) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i orMask = _mm256_set1_epi32(static_cast<int>(alphaOr));
    // The four floats are copied into both halves because, after the in-half widening, each half
    // of a channel vector holds a different pixel (p0 carries pixels 0 and 4).
    const __m256 mul = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(ct.mul));
    const __m256 add = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(ct.add));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i p = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orMask);
        __m256i lo = _mm256_unpacklo_epi8(p, zero), hi = _mm256_unpackhi_epi8(p, zero);
        __m256i p0 = transformTwo(_mm256_unpacklo_epi16(lo, zero), mul, add);
        __m256i p1 = transformTwo(_mm256_unpackhi_epi16(lo, zero), mul, add);
        __m256i p2 = transformTwo(_mm256_unpacklo_epi16(hi, zero), mul, add);
        __m256i p3 = transformTwo(_mm256_unpackhi_epi16(hi, zero), mul, add);
        __m256i r = _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
    }
    colorTransformScalar(out + i, src + i, n - i, ct, alphaOr);
}

#endif  // NINE_X86

// One function pointer per loop, all of the same level, plus that level for level() to report.
struct Table {
    BlendKernels::Level level;
    void (*overStraight)(std::uint32_t*, const std::uint32_t*, int, std::uint32_t, std::uint32_t);
    void (*overPremultiplied)(std::uint32_t*, const std::uint32_t*, int, std::uint32_t);
    void (*colorTransform)(std::uint32_t*, const std::uint32_t*, int, const ColorTransformF&, std::uint32_t);
};

// Levels with no vector code in this build map to Scalar, and the returned level says so.
Table tableFor(BlendKernels::Level level) {
#ifdef NINE_X86
    if (level == BlendKernels::Level::AVX2)
        return {level, overStraightAVX2, overPremultipliedAVX2, colorTransformAVX2};
    if (level == BlendKernels::Level::SSE2)
        return {level, overStraightSSE2, overPremultipliedSSE2, colorTransformSSE2};
#endif
    return {BlendKernels::Level::Scalar, overStraightScalar, overPremultipliedScalar, colorTransformScalar};
}

BlendKernels::Level detectBest() {
#ifdef NINE_X86
    // __builtin_cpu_supports reads data that __builtin_cpu_init sets up; calling it first keeps
    // the check valid even during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BlendKernels::Level::AVX2;
#if defined(__SSE2__)
    return BlendKernels::Level::SSE2;
#endif
#endif
    return BlendKernels::Level::Scalar;
}

Table& table() {
    // Built once on first use; setLevel later overwrites this same object, which every entry point
    // reads.
    static Table t = tableFor(detectBest());
    return t;
}

}  // namespace

BlendKernels::Level BlendKernels::best() {
    // Cached apart from the table, so best() keeps reporting the processor's level after setLevel
    // lowers the one in use.
    static const Level b = detectBest();
    return b;
}

BlendKernels::Level BlendKernels::level() { return table().level; }

void BlendKernels::setLevel(Level level) {
    // The int comparison relies on the enum order Scalar < SSE2 < AVX2: asking for AVX2 on a
    // processor that tops out at SSE2 installs SSE2.
    if (static_cast<int>(level) > static_cast<int>(best())) level = best();
    table() = tableFor(level);
}

void BlendKernels::overStraight(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k,
                                std::uint32_t alphaOr) {
    // Counts of zero or less return before the table is reached.
    if (n > 0) table().overStraight(dst, src, n, k, alphaOr);
}

void BlendKernels::overPremultiplied(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k) {
    // Multiplying by 0x01010101 copies k into all four bytes: k = 128 gives 0x80808080, and k =
    // 255 gives 0xFFFFFFFF, the unscaled value that lets the opaque-copy shortcut run.
    if (n > 0) table().overPremultiplied(dst, src, n, (k & 0xFF) * 0x01010101u);
}

void BlendKernels::overPremultipliedScaled(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t scales) {
    if (n > 0) table().overPremultiplied(dst, src, n, scales);
}

void BlendKernels::colorTransform(std::uint32_t* out, const std::uint32_t* src, int n, const ColorTransformF& ct,
                                  std::uint32_t alphaOr) {
    if (n > 0) table().colorTransform(out, src, n, ct, alphaOr);
}

}  // namespace platform
