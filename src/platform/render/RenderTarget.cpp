#include "platform/render/RenderTarget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include "platform/render/BitmapSampler.h"
#include "platform/render/BlendKernels.h"
#include "platform/render/BlendModes.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/PixelMath.h"

namespace platform {

namespace {
// From this size on a surface takes its own pages (well above the heap's
// small blocks, well below a frame).
constexpr std::size_t kMappedBytes = std::size_t(256) << 10;
}  // namespace

SurfacePixels::SurfacePixels(std::size_t count, Pages pages) : size_(count) {
    if (count == 0) return;
    if (count > SIZE_MAX / sizeof(std::uint32_t)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(std::uint32_t);
#if defined(__unix__)
    if (pages == Pages::Own && bytes >= kMappedBytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            data_ = static_cast<std::uint32_t*>(p);
            mapped_ = true;
            return;
        }
    }
#endif
    data_ = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    if (!data_) throw std::bad_alloc();
}

SurfacePixels::~SurfacePixels() { release(); }

SurfacePixels::SurfacePixels(SurfacePixels&& other) noexcept
    : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
}

SurfacePixels& SurfacePixels::operator=(SurfacePixels&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.mapped_ = false;
    }
    return *this;
}

void SurfacePixels::release() {
#if defined(__unix__)
    if (mapped_) {
        ::munmap(data_, size_ * sizeof(std::uint32_t));
        data_ = nullptr;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
}

RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, SurfacePixels::Pages::Heap),
      clip_{PixelRect{0, 0, width_, height_}} {}

void RenderTarget::setClip(const std::vector<PixelRect>& rects) {
    const PixelRect whole{0, 0, width_, height_};
    clip_.clear();
    if (rects.empty()) {
        clip_.push_back(whole);
        return;
    }
    for (const PixelRect& r : rects) {
        PixelRect c = r.intersected(whole);
        if (!c.empty()) clip_.push_back(c);
    }
}

void RenderTarget::setRecorder(std::vector<DrawRecord>* out) {
    static std::atomic<std::uint64_t> recordings{0};
    recorder_ = out;
    if (out) recording_ = ++recordings;
    openLayers_.clear();
    maskDepth_ = 0;
    object_ = 0;
    objectIndex_ = 0;
}

bool RenderTarget::drawsInto(const PixelRect& area) const {
    const PixelRect a = area.intersected({0, 0, width_, height_});
    if (a.empty()) return false;
    if (recorder_) return true;
    return std::any_of(clip_.begin(), clip_.end(), [&a](const PixelRect& c) { return c.intersects(a); });
}

void RenderTarget::setDrawingObject(std::uint64_t id) {
    // A group's layer and its own content are drawn under one name: keep counting.
    if (id == object_) return;
    object_ = id;
    objectIndex_ = 0;
}

void RenderTarget::drawOnly(std::size_t first, std::size_t end) {
    first_ = first;
    end_ = end;
    calls_ = 0;
}

void RenderTarget::swapPixels(SurfacePixels& other) {
    if (other.size() != pixels_.size() || !layers_.empty())
        throw std::logic_error("a surface is exchanged for the target's own only at its size, with no layer open");
    std::swap(pixels_, other);
}

void RenderTarget::copyPixels(const SurfacePixels& from) {
    if (from.size() != pixels_.size()) return;
    for (const PixelRect& c : clip_)
        for (int y = c.y0; y < c.y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width_ + c.x0;
            std::copy_n(from.data() + row, c.x1 - c.x0, pixels_.data() + row);
        }
    dirty_ = {0, 0, width_, height_};
}

void RenderTarget::clear(std::uint32_t argb) {
    if (recorder_ || !drawingNow()) return;
    const std::uint32_t p = pixel::premultiply(argb);
    for (const PixelRect& c : clip_)
        for (int y = c.y0; y < c.y1; ++y)
            std::fill_n(pixels_.data() + static_cast<std::size_t>(y) * width_ + c.x0, c.x1 - c.x0, p);
    dirty_ = {0, 0, width_, height_};
}

void RenderTarget::markDrawn(const PixelRect& area) { dirty_ = dirty_.united(area); }

void RenderTarget::drawBitmap(const BitmapData& bitmap, const Matrix& m, const ColorTransform& given, BlendMode blend,
                              bool smoothing) {
    if (width_ == 0 || height_ == 0) return;
    // A mask takes the shape of what is drawn into it, not its look.
    static const ColorTransform kIdentity;
    const ColorTransform& ct = coverageOnly() ? kIdentity : given;
    if (coverageOnly()) blend = BlendMode::NORMAL;
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    BitmapSampler sampler(bitmap, m, smoothing);
    if (!sampler.valid()) return;
    const PixelRect bounds = sampler.bounds().intersected({0, 0, width_, height_});
    if (bounds.empty()) return;

    if (recorder_) {
        DrawRecord r;
        r.object = object_;
        r.index = objectIndex_++;
        r.bounds = bounds;
        r.picture = &bitmap;
        r.version = bitmap.version();
        r.matrix = m;
        r.colorTransform = ct;
        r.blend = blend;
        r.smoothing = smoothing;
        r.layer = openLayers_.empty() ? -1 : openLayers_.back();
        recorder_->push_back(r);
        return;
    }
    if (!countCall()) return;
    // What a drawing may touch does not depend on the clip, so a layer is
    // composited over the same pixels however the frame is cut up.
    markDrawn(bounds);

    const std::uint32_t alphaOr = sampler.alphaOr();
    const int k = pixel::alphaScaleOf(ct);
    const ColorTransformF ctf(ct);
    const bool over = BlendModes::isOver(blend);
    if (scratch_.size() < static_cast<std::size_t>(width_)) scratch_.resize(static_cast<std::size_t>(width_));
    std::uint32_t* scratch = scratch_.data();
    auto span = [&](int y, int x, int n, const std::uint32_t* src) {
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
    };
    for (const PixelRect& c : clip_)
        if (c.intersects(bounds)) sampler.forEachSpan(c, span);
}

void RenderTarget::drawPremultiplied(const Premultiplied& picture, int x, int y, const ColorTransform& given,
                                     BlendMode blend) {
    // A mask takes the shape of what is drawn into it, not its look.
    static const ColorTransform kIdentity;
    const ColorTransform& ct = coverageOnly() ? kIdentity : given;
    if (coverageOnly()) blend = BlendMode::NORMAL;
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    const PixelRect placed{x, y, x + picture.width, y + picture.height};
    const PixelRect bounds = placed.intersected({0, 0, width_, height_});
    if (picture.width <= 0 || picture.height <= 0 || bounds.empty()) return;
    if (recorder_) {
        DrawRecord r;
        r.object = object_;
        r.index = objectIndex_++;
        r.bounds = bounds;
        r.version = picture.version;
        r.matrix = Matrix{1, 0, 0, 1, double(x), double(y)};
        r.colorTransform = ct;
        r.blend = blend;
        r.layer = openLayers_.empty() ? -1 : openLayers_.back();
        recorder_->push_back(r);
        return;
    }
    if (!picture.part && !countCall()) return;
    if (!picture.pixels) return;
    markDrawn(bounds);
    for (const PixelRect& c : clip_) {
        const PixelRect area = bounds.intersected(c);
        if (area.empty()) continue;
        const std::uint32_t* src =
            picture.pixels + static_cast<std::size_t>(area.y0 - y) * picture.stride + (area.x0 - x);
        blendPremultiplied(src, picture.stride, area, ct, blend);
    }
}

void RenderTarget::coverRectangle(double width, double height, const Matrix& m) {
    // One opaque pixel stretched over the rectangle: it covers the pixels
    // whose centres the rectangle holds, as a bitmap of that size does.
    static const BitmapData kSolid(1, 1, false, 0xFF000000u);
    drawBitmap(kSolid, Matrix{width, 0, 0, height, 0, 0}.concat(m), ColorTransform{});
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
}

void RenderTarget::pushLayer() { openLayer(0, false); }

void RenderTarget::pushProcessedLayer(int reach, std::uint64_t process) {
    openLayer(std::max(0, reach), true, process);
}

void RenderTarget::pushMaskLayer() {
    openLayer(0, false);
    ++maskDepth_;
}

void RenderTarget::openLayer(int reach, bool processed, std::uint64_t process) {
    if (recorder_) {
        DrawRecord r;
        r.kind = DrawRecord::Kind::LAYER;
        r.object = object_;
        r.index = objectIndex_++;
        r.processed = processed;
        r.reach = reach;
        r.inner = process;  // the digest of the layer's content starts from it
        r.layer = openLayers_.empty() ? -1 : openLayers_.back();
        openLayers_.push_back(static_cast<int>(recorder_->size()));
        recorder_->push_back(r);
        return;
    }
    layerDrawn_.push_back(countCall());
    if (!layerDrawn_.back()) return;
    layers_.push_back(std::move(pixels_));
    dirtyBelow_.push_back(dirty_);
    if (!pool_.empty()) {
        pixels_ = std::move(pool_.back());
        pool_.pop_back();
    } else {
        pixels_ = SurfacePixels(static_cast<std::size_t>(width_) * height_, SurfacePixels::Pages::Own);
    }
    dirty_ = {};
    // A layer processed as a whole needs its pixels around the clip too:
    // draw into the clip grown by the reach while it is open.
    clipBelow_.push_back(clip_);
    if (reach > 0 && !(clip_.size() == 1 && clip_[0] == PixelRect{0, 0, width_, height_})) {
        DamageRegion grown;
        for (const PixelRect& r : clip_) grown.add({r.x0 - reach, r.y0 - reach, r.x1 + reach, r.y1 + reach});
        clip_ = grown.simplify({0, 0, width_, height_});
    }
}

void RenderTarget::endRecordedLayer(BlendMode blend, const ColorTransform& ct, bool composited) {
    if (openLayers_.empty()) return;
    const std::size_t at = static_cast<std::size_t>(openLayers_.back());
    openLayers_.pop_back();
    PixelRect bounds;
    DrawRecord& opened = (*recorder_)[at];
    // A layer processed as a whole, or composited where the group left
    // nothing too (over all that its drawings may touch, which masks and
    // processes inside it shape), is drawn again whole when anything drawn
    // into it changes: it needs a digest of its content.
    const bool whole = opened.processed || (composited && (!BlendModes::transparentIsNoOp(blend) ||
                                                           pixel::showsOnTransparent(ct)));
    std::uint64_t inner = 1469598103934665603ull;
    auto mix = [&inner](std::uint64_t v) { inner = (inner ^ v) * 1099511628211ull; };
    mix(opened.inner);
    for (std::size_t i = at + 1; i < recorder_->size(); ++i) {
        const DrawRecord& r = (*recorder_)[i];
        bounds = bounds.united(r.bounds);
        if (!whole) continue;
        mix(r.object);
        mix(r.index);
        mix(r.version);
        mix(r.inner);
        mix(static_cast<std::uint64_t>(r.blend));
        mix(static_cast<std::uint64_t>(r.bounds.x0) << 32 | static_cast<std::uint32_t>(r.bounds.y0));
        mix(static_cast<std::uint64_t>(r.bounds.x1) << 32 | static_cast<std::uint32_t>(r.bounds.y1));
        const double* m = &r.matrix.a;
        for (int k = 0; k < 6; ++k) mix(std::hash<double>()(m[k]));
        const double* t = &r.colorTransform.redMultiplier;
        for (int k = 0; k < 8; ++k) mix(std::hash<double>()(t[k]));
    }
    DrawRecord& layer = (*recorder_)[at];
    layer.colorTransform = ct;
    layer.blend = blend;
    if (layer.reach > 0 && !bounds.empty()) {
        const int g = layer.reach;
        bounds = PixelRect{bounds.x0 - g, bounds.y0 - g, bounds.x1 + g, bounds.y1 + g}.intersected(
            {0, 0, width_, height_});
    }
    layer.bounds = bounds;
    layer.inner = whole ? inner : 0;
}

void RenderTarget::popLayer(const ColorTransform& ct, BlendMode blend) { popLayer(ct, blend, nullptr); }

void RenderTarget::popLayer(const ColorTransform& given, BlendMode blend, const LayerProcess& process) {
    // Within a mask a group is only the shape of what it holds.
    static const ColorTransform kIdentity;
    const ColorTransform& ct = coverageOnly() ? kIdentity : given;
    if (coverageOnly()) blend = BlendMode::NORMAL;
    if (recorder_) {
        endRecordedLayer(blend, ct, true);
        return;
    }
    if (!endDrawnLayer()) return;
    PixelRect cleared;  // beyond the clip, what the process may have written
    if (process && !coverageOnly()) {
        PixelRect drawn = dirty_;
        process(pixels_.data(), width_, height_, drawn);
        dirty_ = drawn.intersected({0, 0, width_, height_});
        cleared = dirty_;
    }
    SurfacePixels layer = std::move(pixels_);
    pixels_ = std::move(layers_.back());
    layers_.pop_back();
    const PixelRect drawn = dirty_;
    dirty_ = dirtyBelow_.back();
    dirtyBelow_.pop_back();
    clip_ = std::move(clipBelow_.back());
    clipBelow_.pop_back();

    if (!drawn.empty()) {
        const bool shows = !(BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct));
        for (const PixelRect& c : clip_) {
            const PixelRect area = drawn.intersected(c);
            if (area.empty()) continue;
            if (shows) compositeLayer(layer, area, ct, blend);
            // Hand the surface back cleared, ready for the next group: it
            // was drawn on only inside the clip.
            clearSurface(layer, area);
        }
        if (shows) markDrawn(drawn);
    }
    clearSurface(layer, cleared);
    pool_.push_back(std::move(layer));
}

void RenderTarget::popMaskLayer() {
    if (maskDepth_ > 0) --maskDepth_;
    if (recorder_) {
        endRecordedLayer(BlendMode::ALPHA, ColorTransform{}, false);
        return;
    }
    if (!endDrawnLayer()) return;
    SurfacePixels mask = std::move(pixels_);
    const PixelRect covered = dirty_;
    pixels_ = std::move(layers_.back());
    layers_.pop_back();
    dirty_ = dirtyBelow_.back();
    dirtyBelow_.pop_back();
    clip_ = std::move(clipBelow_.back());
    clipBelow_.pop_back();

    // The frame itself is never masked: a mask only ends a layer of its own.
    // Each pixel of the layer beneath is scaled by the mask's coverage
    // there; what the mask does not cover is left with nothing.
    if (!layers_.empty()) {
        for (const PixelRect& c : clip_) {
            const PixelRect area = dirty_.intersected(c);
            for (int y = area.y0; y < area.y1; ++y) {
                std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y) * width_;
                const std::uint32_t* m = mask.data() + static_cast<std::size_t>(y) * width_;
                const bool row = y >= covered.y0 && y < covered.y1;
                for (int x = area.x0; x < area.x1; ++x) {
                    const std::uint32_t k = row && x >= covered.x0 && x < covered.x1 ? m[x] >> 24 : 0;
                    if (k != 255) d[x] = pixel::overPremultiplied(0, d[x], k);
                }
            }
        }
        dirty_ = dirty_.intersected(covered);
    }
    for (const PixelRect& c : clip_) clearSurface(mask, covered.intersected(c));
    pool_.push_back(std::move(mask));
}

bool RenderTarget::endDrawnLayer() {
    if (layerDrawn_.empty()) return false;
    const bool drawn = layerDrawn_.back();
    layerDrawn_.pop_back();
    return drawn && !layers_.empty();
}

void RenderTarget::clearSurface(SurfacePixels& surface, const PixelRect& area) const {
    for (int y = area.y0; y < area.y1; ++y)
        std::fill_n(surface.data() + static_cast<std::size_t>(y) * width_ + area.x0, area.x1 - area.x0, 0u);
}

void RenderTarget::compositeLayer(const SurfacePixels& layer, const PixelRect& area, const ColorTransform& ct,
                                  BlendMode blend) {
    blendPremultiplied(layer.data() + static_cast<std::size_t>(area.y0) * width_ + area.x0,
                       static_cast<std::size_t>(width_), area, ct, blend);
}

void RenderTarget::blendPremultiplied(const std::uint32_t* src, std::size_t stride, const PixelRect& area,
                                      const ColorTransform& ct, BlendMode blend) {
    const int n = area.x1 - area.x0;
    std::uint32_t scales = 0;
    const bool scaled = pixel::premultipliedScalesOf(ct, scales);
    const ColorTransformF ctf(ct);
    if (scratch_.size() < static_cast<std::size_t>(width_)) scratch_.resize(static_cast<std::size_t>(width_));
    std::uint32_t* scratch = scratch_.data();
    for (int y = area.y0; y < area.y1; ++y) {
        const std::uint32_t* s = src + static_cast<std::size_t>(y - area.y0) * stride;
        std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y) * width_ + area.x0;
        if (BlendModes::isOver(blend) && scaled) {
            BlendKernels::overPremultipliedScaled(d, s, n, scales);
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
}

}  // namespace platform
