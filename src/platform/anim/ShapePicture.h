#pragma once
#include <cstdint>

#include "platform/render/SurfacePixels.h"

namespace platform {

// The pixels of a drawing rasterised through one matrix, premultiplied ARGB
// (as they are blended), row after row.
class ShapePicture {
public:
    ShapePicture(int width, int height, std::uint64_t version);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t* pixels() { return pixels_.data(); }
    const std::uint32_t* pixels() const { return pixels_.data(); }
    // Names these pixels for the compositor: pixels made alike share it.
    std::uint64_t version() const { return version_; }
    // Straight ARGB at (x, y); 0 outside.
    std::uint32_t getPixel32(int x, int y) const;

private:
    int width_;
    int height_;
    SurfacePixels pixels_;  // a large picture's own pages, given back when it goes
    std::uint64_t version_;
};

}  // namespace platform
