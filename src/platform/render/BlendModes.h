#pragma once
#include <cstdint>

#include "platform/render/Geom.h"

namespace platform {

// The blend modes other than plain source-over, one pixel at a time, on
// premultiplied ARGB. They are rare in a frame, so they stay scalar; the
// compositor's fast loops handle NORMAL and LAYER.
class BlendModes {
public:
    // True for the modes that are plain source-over for a single picture.
    static bool isOver(BlendMode mode) { return mode == BlendMode::NORMAL || mode == BlendMode::LAYER; }
    // True when a fully transparent source leaves the destination unchanged.
    static bool transparentIsNoOp(BlendMode mode) { return mode != BlendMode::ALPHA; }

    static std::uint32_t blend(std::uint32_t dst, std::uint32_t src, BlendMode mode);
};

}  // namespace platform
