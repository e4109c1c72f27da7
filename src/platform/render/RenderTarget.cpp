#include "platform/render/RenderTarget.h"

#include <algorithm>
#include <climits>

#include "platform/render/BitmapSampler.h"
#include "platform/render/BlendKernels.h"
#include "platform/render/BlendModes.h"
#include "platform/render/PixelMath.h"

namespace platform {

RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0u) {}

void RenderTarget::clear(std::uint32_t argb) {
    std::fill(pixels_.begin(), pixels_.end(), pixel::premultiply(argb));
    dirty_ = {0, 0, width_, height_};
}

void RenderTarget::markDrawn(int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    if (dirty_.x0 >= dirty_.x1 || dirty_.y0 >= dirty_.y1) {
        dirty_ = {x0, y0, x1, y1};
        return;
    }
    dirty_ = {std::min(dirty_.x0, x0), std::min(dirty_.y0, y0), std::max(dirty_.x1, x1), std::max(dirty_.y1, y1)};
}

void RenderTarget::drawBitmap(const BitmapData& bitmap, const Matrix& m, const ColorTransform& ct, BlendMode blend,
                              bool smoothing) {
    if (width_ == 0 || height_ == 0) return;
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    BitmapSampler sampler(bitmap, m, smoothing);
    if (!sampler.valid()) return;

    const std::uint32_t alphaOr = sampler.alphaOr();
    const int k = pixel::alphaScaleOf(ct);
    const ColorTransformF ctf(ct);
    const bool over = BlendModes::isOver(blend);
    if (scratch_.size() < static_cast<std::size_t>(width_)) scratch_.resize(static_cast<std::size_t>(width_));
    std::uint32_t* scratch = scratch_.data();
    int ax0 = INT_MAX, ay0 = INT_MAX, ax1 = INT_MIN, ay1 = INT_MIN;

    sampler.forEachSpan(PixelRect{0, 0, width_, height_}, [&](int y, int x, int n, const std::uint32_t* src) {
        std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y) * width_ + x;
        if (over && k >= 0) {
            BlendKernels::overStraight(d, src, n, static_cast<std::uint32_t>(k), alphaOr);
        } else if (over) {
            BlendKernels::colorTransform(scratch, src, n, ctf, alphaOr);
            BlendKernels::overStraight(d, scratch, n, 255, 0);
        } else {
            std::uint32_t orMask = alphaOr;
            if (!ct.isIdentity()) {
                BlendKernels::colorTransform(scratch, src, n, ctf, alphaOr);
                src = scratch;
                orMask = 0;
            }
            for (int i = 0; i < n; ++i) d[i] = BlendModes::blend(d[i], pixel::premultiply(src[i] | orMask), blend);
        }
        ax0 = std::min(ax0, x);
        ax1 = std::max(ax1, x + n);
        ay0 = std::min(ay0, y);
        ay1 = std::max(ay1, y + 1);
    });
    markDrawn(ax0, ay0, ax1, ay1);
}

std::uint32_t RenderTarget::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixel::unpremultiply(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void RenderTarget::copyTo(BitmapData& out) const {
    const int w = std::min(width_, out.width()), h = std::min(height_, out.height());
    if (w <= 0 || h <= 0) return;
    const std::uint32_t opaque = out.transparent() ? 0 : 0xFF000000u;
    std::uint32_t* dst = out.pixels();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = pixels_.data() + static_cast<std::size_t>(y) * width_;
        std::uint32_t* d = dst + static_cast<std::size_t>(y) * out.width();
        for (int x = 0; x < w; ++x) d[x] = pixel::unpremultiply(s[x]) | opaque;
    }
    out.touch();
}

void RenderTarget::pushLayer() {
    layers_.push_back(std::move(pixels_));
    dirtyBelow_.push_back(dirty_);
    if (!pool_.empty()) {
        pixels_ = std::move(pool_.back());
        pool_.pop_back();
    } else {
        pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
    }
    dirty_ = {};
}

void RenderTarget::popLayer(const ColorTransform& ct, BlendMode blend) {
    if (layers_.empty()) return;
    std::vector<std::uint32_t> layer = std::move(pixels_);
    pixels_ = std::move(layers_.back());
    layers_.pop_back();
    const Area drawn = dirty_;
    dirty_ = dirtyBelow_.back();
    dirtyBelow_.pop_back();

    const int n = drawn.x1 - drawn.x0;
    if (n > 0 && drawn.y0 < drawn.y1) {
        if (!(BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct))) {
            const int k = pixel::alphaScaleOf(ct);
            const ColorTransformF ctf(ct);
            if (scratch_.size() < static_cast<std::size_t>(width_)) scratch_.resize(static_cast<std::size_t>(width_));
            std::uint32_t* scratch = scratch_.data();
            for (int y = drawn.y0; y < drawn.y1; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width_ + drawn.x0;
                const std::uint32_t* s = layer.data() + row;
                std::uint32_t* d = pixels_.data() + row;
                if (BlendModes::isOver(blend) && k >= 0) {
                    BlendKernels::overPremultiplied(d, s, n, static_cast<std::uint32_t>(k));
                    continue;
                }
                // Offsets and colour multipliers act on straight colour.
                for (int i = 0; i < n; ++i) scratch[i] = pixel::unpremultiply(s[i]);
                BlendKernels::colorTransform(scratch, scratch, n, ctf, 0);
                if (BlendModes::isOver(blend)) {
                    BlendKernels::overStraight(d, scratch, n, 255, 0);
                } else {
                    for (int i = 0; i < n; ++i) d[i] = BlendModes::blend(d[i], pixel::premultiply(scratch[i]), blend);
                }
            }
            markDrawn(drawn.x0, drawn.y0, drawn.x1, drawn.y1);
        }
        // Hand the surface back cleared, ready for the next group.
        for (int y = drawn.y0; y < drawn.y1; ++y)
            std::fill_n(layer.data() + static_cast<std::size_t>(y) * width_ + drawn.x0, n, 0u);
    }
    pool_.push_back(std::move(layer));
}

void RenderTarget::popLayer(const ColorTransform& ct, BlendMode blend, const LayerProcess& process) {
    if (layers_.empty()) return;
    if (process) {
        PixelRect drawn{dirty_.x0, dirty_.y0, dirty_.x1, dirty_.y1};
        process(pixels_.data(), width_, height_, drawn);
        drawn = drawn.intersected({0, 0, width_, height_});
        dirty_ = drawn.empty() ? Area{} : Area{drawn.x0, drawn.y0, drawn.x1, drawn.y1};
    }
    popLayer(ct, blend);
}

void RenderTarget::popMaskLayer() {
    if (layers_.empty()) return;
    std::vector<std::uint32_t> mask = std::move(pixels_);
    const Area covered = dirty_;
    pixels_ = std::move(layers_.back());
    layers_.pop_back();
    dirty_ = dirtyBelow_.back();
    dirtyBelow_.pop_back();

    // The frame itself is never masked: a mask only ends a layer of its own.
    if (!layers_.empty()) {
        const bool maskDrew = covered.x0 < covered.x1 && covered.y0 < covered.y1;
        for (int y = dirty_.y0; y < dirty_.y1; ++y) {
            std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y) * width_;
            const std::uint32_t* m = mask.data() + static_cast<std::size_t>(y) * width_;
            const bool row = maskDrew && y >= covered.y0 && y < covered.y1;
            for (int x = dirty_.x0; x < dirty_.x1; ++x) {
                const std::uint32_t k = row && x >= covered.x0 && x < covered.x1 ? m[x] >> 24 : 0;
                if (k != 255) d[x] = pixel::overPremultiplied(0, d[x], k);
            }
        }
        // Outside the mask nothing is left.
        if (!maskDrew) {
            dirty_ = {};
        } else {
            dirty_ = {std::max(dirty_.x0, covered.x0), std::max(dirty_.y0, covered.y0), std::min(dirty_.x1, covered.x1),
                      std::min(dirty_.y1, covered.y1)};
            if (dirty_.x0 >= dirty_.x1 || dirty_.y0 >= dirty_.y1) dirty_ = {};
        }
    }
    // Hand the mask's surface back cleared.
    for (int y = covered.y0; y < covered.y1; ++y)
        std::fill_n(mask.data() + static_cast<std::size_t>(y) * width_ + covered.x0, covered.x1 - covered.x0, 0u);
    pool_.push_back(std::move(mask));
}

}  // namespace platform
