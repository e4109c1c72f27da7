#include "platform/render/BitmapData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/render/PixelMath.h"
#include "platform/render/decode/BmpDecoder.h"
#include "platform/render/decode/JpegDecoder.h"
#include "platform/render/decode/PictureHeader.h"
#include "platform/render/decode/PngDecoder.h"

namespace platform {

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : width_(std::max(0, width)), height_(std::max(0, height)), transparent_(transparent) {
    if (!sizeAllowed(width_, height_)) throw std::invalid_argument("Invalid BitmapData.");
    if (!transparent_) fillColor |= 0xFF000000u;
    solidColor_ = fillColor;
}

void BitmapData::realize() const {
    if (!solid_) return;
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    if (solidColor_ == 0 && pixelsComeZeroed(count * sizeof(std::uint32_t)))
        pixels_.resize(count);  // its own pages are zero already
    else
        pixels_.assign(count, solidColor_);
    solid_ = false;
}

BitmapData::BitmapData(const BitmapData& other)
    : width_(other.width_), height_(other.height_), transparent_(other.transparent_), pixels_(other.pixels_),
      solid_(other.solid_), solidColor_(other.solidColor_) {}

BitmapData& BitmapData::operator=(const BitmapData& other) {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    transparent_ = other.transparent_;
    pixels_ = other.pixels_;
    solid_ = other.solid_;
    solidColor_ = other.solidColor_;
    touch();
    return *this;
}

BitmapData& BitmapData::operator=(BitmapData&& other) noexcept {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    transparent_ = other.transparent_;
    pixels_ = std::move(other.pixels_);
    solid_ = other.solid_;
    solidColor_ = other.solidColor_;
    touch();
    return *this;
}

std::uint64_t BitmapData::nextVersion() {
    // Pictures may be decoded off the loop's thread.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void BitmapData::touch() {
    version_ = nextVersion();
    changes_.clear();
    knownSince_ = version_;
}

void BitmapData::touch(const PixelRect& area) {
    const PixelRect clipped = area.intersected({0, 0, width_, height_});
    if (clipped.empty()) return;
    // A renderer reads the changes once a frame; what is older than a few
    // frames' worth is dropped, and asking for it gives "not known".
    constexpr std::size_t kKeep = 2048;
    if (changes_.size() >= kKeep) {
        const auto half = changes_.begin() + static_cast<std::ptrdiff_t>(kKeep / 2);
        knownSince_ = (half - 1)->version;
        changes_.erase(changes_.begin(), half);
    }
    version_ = nextVersion();
    changes_.push_back({version_, clipped});
}

bool BitmapData::changesSince(std::uint64_t since, std::vector<PixelRect>& out) const {
    if (since == version_) return true;
    if (since < knownSince_ || since > version_) return false;
    // Versions grow along the list: skip what the caller has already seen.
    auto first = std::upper_bound(changes_.begin(), changes_.end(), since,
                                  [](std::uint64_t v, const Change& c) { return v < c.version; });
    for (auto it = first; it != changes_.end(); ++it) out.push_back(it->area);
    return true;
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    if (solid_) return solidColor_;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    realize();
    pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
    touch(PixelRect{x, y, x + 1, y + 1});
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
    if (!transparent_) argb |= 0xFF000000u;
    int x0 = std::max(0, pixel::floorToPixel(r.x));
    int y0 = std::max(0, pixel::floorToPixel(r.y));
    int x1 = std::min(width_, pixel::floorToPixel(r.x + r.width));
    int y1 = std::min(height_, pixel::floorToPixel(r.y + r.height));
    if (x0 >= x1 || y0 >= y1) return;
    if (solid_ && x0 == 0 && y0 == 0 && x1 == width_ && y1 == height_) {
        solidColor_ = argb;  // still one colour
    } else {
        realize();
        for (int y = y0; y < y1; ++y) std::fill_n(&pixels_[static_cast<std::size_t>(y) * width_ + x0], x1 - x0, argb);
    }
    touch(PixelRect{x0, y0, x1, y1});
}

void BitmapData::copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& dest,
                            const BitmapData* alphaBitmap, const Point* alphaPoint, bool mergeAlpha) {
    if (width_ == 0 || height_ == 0 || source.width_ == 0 || source.height_ == 0) return;
    if (alphaBitmap && (alphaBitmap->width_ == 0 || alphaBitmap->height_ == 0)) return;
    const long long sx0 = pixel::floorToPixel(sourceRect.x), sy0 = pixel::floorToPixel(sourceRect.y);
    const long long dx0 = pixel::floorToPixel(dest.x), dy0 = pixel::floorToPixel(dest.y);
    const long long ax0 = alphaPoint ? pixel::floorToPixel(alphaPoint->x) : 0;
    const long long ay0 = alphaPoint ? pixel::floorToPixel(alphaPoint->y) : 0;
    // Offsets (i, j) into the source rectangle that land inside the source,
    // the destination and, when there is one, the alpha bitmap.
    long long i0 = std::max({0LL, -sx0, -dx0}), j0 = std::max({0LL, -sy0, -dy0});
    long long i1 = std::min({static_cast<long long>(pixel::floorToPixel(sourceRect.width)), source.width_ - sx0,
                             width_ - dx0});
    long long j1 = std::min({static_cast<long long>(pixel::floorToPixel(sourceRect.height)), source.height_ - sy0,
                             height_ - dy0});
    if (alphaBitmap) {
        i0 = std::max(i0, -ax0);
        j0 = std::max(j0, -ay0);
        i1 = std::min(i1, alphaBitmap->width_ - ax0);
        j1 = std::min(j1, alphaBitmap->height_ - ay0);
    }
    if (i0 >= i1 || j0 >= j1) return;

    realize();
    source.realize();
    if (alphaBitmap) alphaBitmap->realize();
    // Reading from the bitmap being written: work from a copy.
    std::vector<std::uint32_t> copy;
    if (&source == this || alphaBitmap == this) copy.assign(pixels_.begin(), pixels_.end());
    const std::uint32_t* src = &source == this ? copy.data() : source.pixels_.data();
    const std::uint32_t* alpha = !alphaBitmap ? nullptr : (alphaBitmap == this ? copy.data() : alphaBitmap->pixels_.data());
    const std::uint32_t srcOpaque = source.transparent_ ? 0 : 0xFF000000u;
    const bool alphaOpaque = alphaBitmap && !alphaBitmap->transparent_;
    const std::uint32_t dstOpaque = transparent_ ? 0 : 0xFF000000u;

    for (long long j = j0; j < j1; ++j) {
        const std::uint32_t* s = src + (sy0 + j) * source.width_ + sx0;
        std::uint32_t* d = pixels_.data() + (dy0 + j) * width_ + dx0;
        const std::uint32_t* a = alpha ? alpha + (ay0 + j) * alphaBitmap->width_ + ax0 : nullptr;
        for (long long i = i0; i < i1; ++i) {
            std::uint32_t p = s[i] | srcOpaque;
            if (a) {
                std::uint32_t aa = alphaOpaque ? 255u : (a[i] >> 24);
                p = (p & 0x00FFFFFFu) | (pixel::div255((p >> 24) * aa) << 24);
            }
            d[i] = (mergeAlpha ? pixel::overStraightOnStraight(d[i], p) : p) | dstOpaque;
        }
    }
    touch(PixelRect{static_cast<int>(dx0 + i0), static_cast<int>(dy0 + j0), static_cast<int>(dx0 + i1),
                    static_cast<int>(dy0 + j1)});
}

void BitmapData::colorTransform(const Rectangle& r, const ColorTransform& ct) {
    int x0 = std::max(0, pixel::floorToPixel(r.x));
    int y0 = std::max(0, pixel::floorToPixel(r.y));
    int x1 = std::min(width_, pixel::floorToPixel(r.x + r.width));
    int y1 = std::min(height_, pixel::floorToPixel(r.y + r.height));
    auto clamp = [](double v) { return pixel::clampChannel(v); };
    if (x0 < x1 && y0 < y1) realize();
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
    touch(PixelRect{x0, y0, x1, y1});
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    auto c = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
    c->pixels_ = pixels_;
    c->solid_ = solid_;
    c->solidColor_ = solidColor_;
    c->touch();
    return c;
}

// Picture decoding. The format is found from the first bytes, so a PNG or
// JPEG stored under any extension decodes. Only PNG and JPEG, and BMP
// besides, are decoded, each by the decoder of its own format and only after
// its header has shown a size that a bitmap may have, so that no file makes a
// decoder allocate for a gigantic picture. PNG goes through libpng, JPEG
// through libjpeg (which also turns CMYK pictures into RGB), BMP through
// SDL2_image's loader for it. GIF is not decoded: SDL2_image's loader moves
// on to any later image when the first fails, beyond what a header check can
// see, so a small file could still make it allocate gigabytes. None of them writes to
// standard error: what went wrong is handed back to the caller.
Expected<std::shared_ptr<BitmapData>> BitmapData::fromBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return Unexpected{"it is empty"};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Unexpected{"it is too large"};
    const decode::Header header = decode::readHeader(bytes);
    if (header.format == decode::Format::Other) return Unexpected{"it is not a PNG, JPEG or BMP picture"};
    if (header.width < 0) return Unexpected{"it is damaged (its header is cut short or broken)"};
    if (!sizeAllowed(header.width, header.height)) return Unexpected{decode::tooLarge(header.width, header.height)};
    switch (header.format) {
        case decode::Format::Png:
            return decode::decodePng(bytes);
        case decode::Format::Jpeg:
            return decode::decodeJpeg(bytes);
        default:
            return decode::decodeBmp(bytes);
    }
}

}  // namespace platform
