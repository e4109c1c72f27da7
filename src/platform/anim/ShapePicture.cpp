#include "platform/anim/ShapePicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include "platform/render/PixelMath.h"

namespace platform {

ShapePicture::ShapePicture(int width, int height, std::uint64_t version)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), SurfacePixels::Pages::Own),
      version_(version) {
#if defined(MADV_HUGEPAGE)
    // A picture is written whole, so it may as well take its memory in
    // large pages: a few faults instead of one every four kilobytes, which
    // some systems charge dearly for (a large picture's first touch cost
    // more than its rasterising).
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    const std::size_t bytes = pixels_.size() * sizeof(std::uint32_t);
    if (bytes >= 2 * kLarge) {
        const auto begin = reinterpret_cast<std::uintptr_t>(pixels_.data());
        const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1), end = (begin + bytes) & ~(kLarge - 1);
        if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
}

std::uint32_t ShapePicture::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixel::unpremultiply(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

}  // namespace platform
