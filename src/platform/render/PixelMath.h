#pragma once
#include <cmath>
#include <cstdint>

#include "platform/render/Geom.h"

// Scalar pixel arithmetic shared by the compositor, its SIMD kernels (for the
// odd pixels at the end of a row) and the bitmap drawing code. Pixels are
// 32-bit ARGB words; "straight" means not premultiplied.
namespace platform::pixel {

// x / 255 rounded to nearest, exact for 0 <= x <= 65025 + 128.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline std::uint32_t premultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    std::uint32_t r = div255(((p >> 16) & 0xFF) * a);
    std::uint32_t g = div255(((p >> 8) & 0xFF) * a);
    std::uint32_t b = div255((p & 0xFF) * a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline std::uint32_t unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto ch = [&](std::uint32_t c) {
        std::uint32_t v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (ch((p >> 16) & 0xFF) << 16) | (ch((p >> 8) & 0xFF) << 8) | ch(p & 0xFF);
}

// Straight source over a premultiplied destination; the source alpha is first
// scaled by k/255 (k = 255 leaves it alone). The result is premultiplied.
inline std::uint32_t overStraight(std::uint32_t dst, std::uint32_t src, std::uint32_t k) {
    std::uint32_t sa = src >> 24;
    if (k != 255) sa = div255(sa * k);
    if (sa == 0) return dst;
    if (sa == 255) return src;
    std::uint32_t ia = 255 - sa;
    std::uint32_t a = div255(255 * sa + (dst >> 24) * ia);
    std::uint32_t r = div255(((src >> 16) & 0xFF) * sa + ((dst >> 16) & 0xFF) * ia);
    std::uint32_t g = div255(((src >> 8) & 0xFF) * sa + ((dst >> 8) & 0xFF) * ia);
    std::uint32_t b = div255((src & 0xFF) * sa + (dst & 0xFF) * ia);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplied source (scaled by k/255) over a premultiplied destination.
inline std::uint32_t overPremultiplied(std::uint32_t dst, std::uint32_t src, std::uint32_t k) {
    if (k != 255) {
        src = (div255((src >> 24) * k) << 24) | (div255(((src >> 16) & 0xFF) * k) << 16) |
              (div255(((src >> 8) & 0xFF) * k) << 8) | div255((src & 0xFF) * k);
    }
    if (src == 0) return dst;
    std::uint32_t ia = 255 - (src >> 24);
    auto ch = [&](int shift) {
        std::uint32_t v = ((src >> shift) & 0xFF) + div255(((dst >> shift) & 0xFF) * ia);
        return (v > 255 ? 255u : v) << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

// Straight source over a straight destination, kept straight: a transparent
// destination takes the source unchanged, an opaque source replaces.
inline std::uint32_t overStraightOnStraight(std::uint32_t dst, std::uint32_t src) {
    std::uint32_t sa = src >> 24;
    if (sa == 0) return dst;
    std::uint32_t da = dst >> 24;
    if (sa == 255 || da == 0) return src;
    std::uint32_t t = da * (255 - sa);     // destination weight, scaled by 255
    std::uint32_t w = sa * 255 + t;        // output alpha, scaled by 255
    auto ch = [&](int shift) {
        std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return (s * sa * 255 + d * t + w / 2) / w;
    };
    std::uint32_t a = (w + 127) / 255;
    return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Clamps a channel value computed in floating point into 0..255, rounding to
// nearest; NaN reads as 0.
inline std::uint32_t clampChannel(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint32_t>(v + 0.5);
}

// For a colour transform that only scales alpha into 0..1: the scale as
// k/255 (0..255). -1 for any other transform.
inline int alphaScaleOf(const ColorTransform& ct) {
    if (ct.redMultiplier != 1 || ct.greenMultiplier != 1 || ct.blueMultiplier != 1 || ct.redOffset != 0 ||
        ct.greenOffset != 0 || ct.blueOffset != 0 || ct.alphaOffset != 0)
        return -1;
    if (!(ct.alphaMultiplier >= 0 && ct.alphaMultiplier <= 1)) return -1;
    return static_cast<int>(ct.alphaMultiplier * 255 + 0.5);
}

// For a colour transform that only scales channels into 0..1: the scales
// that do the same to premultiplied pixels (each colour's by its multiplier
// and alpha's), as k/255 in the places of the channels of an ARGB pixel.
// False for any other transform.
inline bool premultipliedScalesOf(const ColorTransform& ct, std::uint32_t& scales) {
    if (ct.redOffset != 0 || ct.greenOffset != 0 || ct.blueOffset != 0 || ct.alphaOffset != 0) return false;
    const double m[4] = {ct.blueMultiplier, ct.greenMultiplier, ct.redMultiplier, 1};
    if (!(ct.alphaMultiplier >= 0 && ct.alphaMultiplier <= 1)) return false;
    scales = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(m[i] >= 0 && m[i] <= 1)) return false;
        scales |= static_cast<std::uint32_t>(m[i] * ct.alphaMultiplier * 255 + 0.5) << (8 * i);
    }
    return true;
}

// True when the transform leaves every pixel fully transparent, so drawing
// through it changes nothing.
inline bool showsNothing(const ColorTransform& ct) {
    double top = ct.alphaOffset + (ct.alphaMultiplier > 0 ? 255 * ct.alphaMultiplier : 0);
    return top < 0.25;  // well below the rounding threshold of the pixel loops
}

// True when the transform gives a fully transparent pixel some alpha (an
// alpha offset), so a surface drawn through it shows even where nothing was
// drawn on it.
inline bool showsOnTransparent(const ColorTransform& ct) {
    return ct.alphaOffset > 0.25;  // well below the rounding threshold of the pixel loops
}

// A double turned into a pixel coordinate without undefined behaviour for
// huge or NaN values (NaN reads as 0).
inline int toPixel(double v) {
    if (!(v == v)) return 0;
    if (v < -1073741824.0) return -1073741824;
    if (v > 1073741824.0) return 1073741824;
    return static_cast<int>(v);
}
inline int floorToPixel(double v) { return toPixel(std::floor(v)); }
inline int ceilToPixel(double v) { return toPixel(std::ceil(v)); }

}  // namespace platform::pixel
