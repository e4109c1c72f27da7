/*
 * Holds a width-by-height array of 32-bit ARGB pixels in row order and edits it in place: single
 * pixels, filled rectangles, copies from another bitmap data with optional alpha blending, and
 * per-channel colour transforms. Coordinates outside the bounds are clipped or ignored. A bitmap
 * that is not transparent forces alpha to 255 on every write. Each edit that reaches at least one
 * pixel raises version_.
 */
#include "platform/display/BitmapData.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Zero coverage leaves dst unchanged. An opaque source or an empty destination gives a straight
// copy of the source colour with srcAlpha. For example, white at half alpha over opaque black
// gives oa 1, and each channel is 255 * 0.5 = 127.5, which rounds to 128.
inline std::uint32_t blendOver(std::uint32_t dst, std::uint32_t src, std::uint32_t srcAlpha) {
    if (srcAlpha == 0) return dst;
    std::uint32_t da = dst >> 24;
    if (srcAlpha == 255 || da == 0) return (src & 0x00FFFFFF) | (srcAlpha << 24);
    // Non-premultiplied "over": out alpha and colours weighted by coverage.
    double sa = srcAlpha / 255.0, dA = da / 255.0;
    double oa = sa + dA * (1 - sa);
    auto ch = [&](int shift) {
        double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround((s * sa + d * dA * (1 - sa)) / oa));
    };
    std::uint32_t a = static_cast<std::uint32_t>(std::lround(oa * 255));
    return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : width_(std::max(0, width)), height_(std::max(0, height)), transparent_(transparent) {
    // Negative sizes were raised to 0 above, so the pixel array may be empty.
    if (!transparent_) fillColor |= 0xFF000000u;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, fillColor);
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
    ++version_;
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
    if (!transparent_) argb |= 0xFF000000u;
    int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
    // Edges are floored, so a rectangle at x 0.5 with width 2 covers pixels 0 and 1, since
    // floor(0.5) is 0 and floor(2.5) is 2.
    int x1 = std::min(width_, static_cast<int>(std::floor(r.x + r.width)));
    int y1 = std::min(height_, static_cast<int>(std::floor(r.y + r.height)));
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) std::fill_n(&pixels_[static_cast<std::size_t>(y) * width_ + x0], x1 - x0, argb);
    ++version_;
}

void BitmapData::copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& dest,
                            const BitmapData* alphaBitmap, const Point* alphaPoint, bool mergeAlpha) {
    int sx0 = static_cast<int>(std::floor(sourceRect.x));
    int sy0 = static_cast<int>(std::floor(sourceRect.y));
    int w = static_cast<int>(std::floor(sourceRect.width));
    int h = static_cast<int>(std::floor(sourceRect.height));
    int dx0 = static_cast<int>(std::floor(dest.x));
    int dy0 = static_cast<int>(std::floor(dest.y));
    int ax0 = alphaPoint ? static_cast<int>(std::floor(alphaPoint->x)) : 0;
    int ay0 = alphaPoint ? static_cast<int>(std::floor(alphaPoint->y)) : 0;
    // A width or height that floors to zero or less copies nothing and leaves version_ as it is.
    if (w <= 0 || h <= 0) return;
    std::vector<std::uint32_t> copy;
    const std::uint32_t* src = source.pixels_.data();
    // Copying within one bitmap reads from a snapshot, so overlapping source and destination areas
    // see the original pixels and not ones already overwritten.
    if (&source == this) {  // overlapping copy within one bitmap
        copy = pixels_;
        src = copy.data();
    }
    bool changed = false;
    for (int j = 0; j < h; ++j) {
        int sy = sy0 + j, dy = dy0 + j;
        if (sy < 0 || sy >= source.height_ || dy < 0 || dy >= height_) continue;
        for (int i = 0; i < w; ++i) {
            int sx = sx0 + i, dx = dx0 + i;
            if (sx < 0 || sx >= source.width_ || dx < 0 || dx >= width_) continue;
            std::uint32_t s = src[static_cast<std::size_t>(sy) * source.width_ + sx];
            // An opaque source is read as fully opaque, whatever its stored alpha byte holds.
            if (!source.transparent_) s |= 0xFF000000u;
            std::uint32_t& d = pixels_[static_cast<std::size_t>(dy) * width_ + dx];
            if (alphaBitmap) {
                std::uint32_t aa = alphaBitmap->getPixel32(ax0 + i, ay0 + j) >> 24;
                // Alpha-bitmap pixels outside its bounds give zero coverage, so no pixel is drawn
                // at those places.
                if (alphaBitmap->width_ == 0 || ax0 + i >= alphaBitmap->width_ || ay0 + j >= alphaBitmap->height_ ||
                    ax0 + i < 0 || ay0 + j < 0)
                    aa = 0;
                // Multiplies the two alphas with rounding. For example, 255 and 128 give (32640 +
                // 127) / 255, which is 128.
                std::uint32_t sa = ((s >> 24) * aa + 127) / 255;
                d = blendOver(d, s, sa);
            } else if (mergeAlpha) {
                d = blendOver(d, s, s >> 24);
            } else {
                // Without an alpha bitmap or merging, the source pixel replaces the destination,
                // alpha included.
                d = s;
            }
            if (!transparent_) d |= 0xFF000000u;
            changed = true;
        }
    }
    if (changed) ++version_;
}

void BitmapData::colorTransform(const Rectangle& r, const ColorTransform& ct) {
    int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
    int x1 = std::min(width_, static_cast<int>(std::floor(r.x + r.width)));
    int y1 = std::min(height_, static_cast<int>(std::floor(r.y + r.height)));
    // The cast truncates after clamping, so 127.9 becomes 127, and results below 0 or above 255
    // pin to the range ends.
    auto clamp = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            std::uint32_t& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            std::uint32_t a = clamp((p >> 24) * ct.alphaMultiplier + ct.alphaOffset);
            std::uint32_t rr = clamp(((p >> 16) & 0xFF) * ct.redMultiplier + ct.redOffset);
            std::uint32_t g = clamp(((p >> 8) & 0xFF) * ct.greenMultiplier + ct.greenOffset);
            std::uint32_t b = clamp((p & 0xFF) * ct.blueMultiplier + ct.blueOffset);
            if (!transparent_) a = 255;
            p = (a << 24) | (rr << 16) | (g << 8) | b;
        }
    // The loop may cover no pixel at all, so version_ rises only when the clipped rectangle is
    // non-empty.
    if (x0 < x1 && y0 < y1) ++version_;
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    // The copy gets the same size, transparency and pixels, but its version_ starts at the
    // constructor's value and is not copied.
    auto c = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
    c->pixels_ = pixels_;
    return c;
}

}  // namespace platform
