#include "platform/anim/ShapePicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/core/LargePages.h"
#include "platform/render/PixelMath.h"

namespace platform {

ShapePicture::ShapePicture(int width, int height, std::uint64_t version)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), SurfacePixels::Pages::Own),
      version_(version) {
    // A picture is written whole, so it may as well take its memory in
    // large pages (a large picture's first touch cost more than its
    // rasterising where small pages come dear).
    adviseLargePages(pixels_.data(), pixels_.size() * sizeof(std::uint32_t));
}

std::uint32_t ShapePicture::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixel::unpremultiply(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

}  // namespace platform
