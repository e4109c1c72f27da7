#pragma once
#include <cstdint>

#include "platform/render/Geom.h"

namespace platform {

// A colour transform prepared for the pixel loops: multipliers and offsets
// in the byte order of an ARGB word in memory (blue, green, red, alpha).
struct ColorTransformF {
    float mul[4];
    float add[4];
    explicit ColorTransformF(const ColorTransform& ct);
    // One straight ARGB pixel through the transform, each channel clamped
    // into 0..255 and rounded to nearest (NaN gives 0).
    std::uint32_t apply(std::uint32_t straight) const;
};

// The compositor's row loops. Every loop has a scalar form, an SSE2 form and
// an AVX2 form chosen once at run time by what the processor offers; all
// three give identical results.
class BlendKernels {
public:
    enum class Level { Scalar, SSE2, AVX2 };

    // The best level this processor supports, and the level in use.
    static Level best();
    static Level level();
    // Switches the loops (for benchmarks and tests); a level the processor
    // lacks is lowered to the best one it has.
    static void setLevel(Level level);

    // Straight source pixels over premultiplied destination pixels. The
    // source alpha is first OR-ed with `alphaOr` (0xFF000000 for an opaque
    // bitmap) and then scaled by k/255 (k = 255: unscaled).
    static void overStraight(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k,
                             std::uint32_t alphaOr);
    // Premultiplied source pixels, scaled by k/255, over premultiplied ones.
    static void overPremultiplied(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t k);
    // The same with a scale for each channel: the bytes of `scales` (0..255)
    // in the places of the channels of an ARGB pixel.
    static void overPremultipliedScaled(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t scales);
    // Straight pixels through a colour transform into `out` (straight).
    static void colorTransform(std::uint32_t* out, const std::uint32_t* src, int n, const ColorTransformF& ct,
                               std::uint32_t alphaOr);
};

}  // namespace platform
