#include "platform/render/BlendModes.h"

#include <algorithm>

#include "platform/render/PixelMath.h"

namespace platform {

namespace {

inline int channel(std::uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xFF); }

// The coverage of two layers composed as source-over.
inline int coverage(int sa, int da) {
    return sa + da - static_cast<int>(pixel::div255(static_cast<std::uint32_t>(sa * da)));
}

// Every channel of `p` scaled by k/255.
inline std::uint32_t scaled(std::uint32_t p, std::uint32_t k) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= pixel::div255(((p >> (8 * i)) & 0xFF) * k) << (8 * i);
    return out;
}

inline std::uint32_t pack(const int c[4]) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>(std::clamp(c[i], 0, 255)) << (8 * i);
    return out;
}

// Separable modes in premultiplied form: the blended colour where both
// layers cover, plus each layer alone where the other does not.
template <class Mix>
std::uint32_t separable(std::uint32_t dst, std::uint32_t src, Mix mix) {
    const int sa = channel(src, 3), da = channel(dst, 3);
    int out[4];
    out[3] = coverage(sa, da);
    for (int i = 0; i < 3; ++i) {
        const int s = channel(src, i), d = channel(dst, i);
        const int both = mix(s, d, sa, da);  // in 0..255*255
        out[i] = static_cast<int>(pixel::div255(static_cast<std::uint32_t>(std::clamp(
            both + s * (255 - da) + d * (255 - sa), 0, 255 * 255))));
    }
    return pack(out);
}

}  // namespace

std::uint32_t BlendModes::blend(std::uint32_t dst, std::uint32_t src, BlendMode mode) {
    switch (mode) {
        case BlendMode::NORMAL:
        case BlendMode::LAYER:
            return pixel::overPremultiplied(dst, src, 255);
        case BlendMode::ADD: {
            // Light adds up to white; coverage composes as source-over.
            int out[4];
            for (int i = 0; i < 3; ++i) out[i] = channel(src, i) + channel(dst, i);
            out[3] = coverage(channel(src, 3), channel(dst, 3));
            return pack(out);
        }
        case BlendMode::SUBTRACT: {
            int out[4];
            for (int i = 0; i < 3; ++i) out[i] = channel(dst, i) - channel(src, i);
            out[3] = coverage(channel(src, 3), channel(dst, 3));
            return pack(out);
        }
        case BlendMode::MULTIPLY:
            return separable(dst, src, [](int s, int d, int, int) { return s * d; });
        case BlendMode::SCREEN:
            return separable(dst, src, [](int s, int d, int sa, int da) { return s * da + d * sa - s * d; });
        case BlendMode::LIGHTEN:
            return separable(dst, src, [](int s, int d, int sa, int da) { return std::max(s * da, d * sa); });
        case BlendMode::DARKEN:
            return separable(dst, src, [](int s, int d, int sa, int da) { return std::min(s * da, d * sa); });
        case BlendMode::DIFFERENCE:
            return separable(dst, src, [](int s, int d, int sa, int da) { return std::abs(s * da - d * sa); });
        case BlendMode::INVERT:
            // The background inverted where the source covers it.
            return separable(dst, src, [](int, int d, int sa, int da) { return (da - d) * sa; });
        case BlendMode::OVERLAY:
        case BlendMode::HARDLIGHT:
            return separable(dst, src, [mode](int s, int d, int sa, int da) {
                // Hard light decides by the source, overlay by the destination.
                bool dark = mode == BlendMode::HARDLIGHT ? 2 * s <= sa : 2 * d <= da;
                return dark ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
            });
        case BlendMode::ALPHA:
            // The source's alpha masks what lies below.
            return scaled(dst, src >> 24);
        case BlendMode::ERASE:
            return scaled(dst, 255 - (src >> 24));
    }
    return pixel::overPremultiplied(dst, src, 255);
}

}  // namespace platform
