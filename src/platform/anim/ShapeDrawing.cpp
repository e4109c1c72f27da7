#include "platform/anim/ShapeDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/render/PixelMath.h"

namespace platform {

namespace {

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

std::size_t pixelsOf(const RenderedShape& r) {
    return r.bitmap ? static_cast<std::size_t>(r.bitmap->width()) * r.bitmap->height() : 0;
}

// The box a warp bends a box into (each axis is warped on its own and in order).
Rectangle warpedBox(const Rectangle& box, const ShapeWarp& warp) {
    Rectangle inner = warp.inner.transformRect(box);
    double x0 = warp.x.apply(inner.x), x1 = warp.x.apply(inner.right());
    double y0 = warp.y.apply(inner.y), y1 = warp.y.apply(inner.bottom());
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

}  // namespace

ShapeDrawing::ShapeDrawing(Painter painter, ShapeRenderer::ImageLookup images,
                           std::shared_ptr<PictureBudget> budget)
    : painter_(std::move(painter)), images_(std::move(images)), budget_(std::move(budget)) {
    if (!budget_) budget_ = std::make_shared<PictureBudget>(SIZE_MAX);
    budget_->drawings_.push_back(this);
    ShapeRenderer probe(images_);
    painter_(probe, Matrix{}, nullptr);
    bounds_ = probe.bounds();
    // A step of the matrix small enough that rounding to it moves no point
    // of the drawing by more than a sixteenth of a pixel; a power of two, so
    // that whole scales such as 1 stay exact.
    double extent = std::max({1.0, std::abs(bounds_.x), std::abs(bounds_.y), std::abs(bounds_.right()),
                              std::abs(bounds_.bottom())});
    extent = std::min(extent, 1.0e6);
    quantum_ = std::ldexp(1.0, -static_cast<int>(std::ceil(std::log2(16 * extent))));
}

void PictureBudget::fitTarget(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t target = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (target <= (SIZE_MAX - base_) / kTargets) maxPixels_ = std::max(maxPixels_, kTargets * target);
}

ShapeDrawing::~ShapeDrawing() {
    for (const Entry& e : cache_) budget_->held_ -= pixelsOf(e.rendered);
    auto& all = budget_->drawings_;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<double> ShapeDrawing::keyOf(const Matrix& linear, const ShapeWarp* warp) const {
    std::vector<double> key{linear.a, linear.b, linear.c, linear.d};
    if (warp) {
        const Matrix* ms[] = {&warp->inner, &warp->fill};
        for (const Matrix* m : ms) key.insert(key.end(), {m->a, m->b, m->c, m->d, m->tx, m->ty});
        for (const AxisWarp* a : {&warp->x, &warp->y}) {
            key.insert(key.end(), {a->edge1, a->edge2});
            key.insert(key.end(), a->scale, a->scale + 3);
            key.insert(key.end(), a->offset, a->offset + 3);
        }
    }
    return key;
}

void ShapeDrawing::evict(std::size_t coming) {
    auto total = [this, coming] {
        std::size_t n = coming;
        for (const Entry& e : cache_) n += pixelsOf(e.rendered);
        return n;
    };
    const std::size_t maxPictures = coming > 0 ? kMaxPictures - 1 : kMaxPictures;
    while (cache_.size() > maxPictures || total() > kMaxCachedPixels) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (mayDrop(*it) && (oldest == cache_.end() || it->lastUse < oldest->lastUse)) oldest = it;
        if (oldest == cache_.end()) break;
        erase(oldest);
    }
    fitBudget(coming);
}

bool ShapeDrawing::mayDrop(const Entry& e) const {
    // Never the picture just made, nor one that is still held elsewhere
    // (by the frame being drawn): the limits give way to a frame that
    // shows more than they allow, rather than draw it anew every time.
    return e.lastUse < budget_->clock_ && e.rendered.bitmap.use_count() <= 1;
}

void ShapeDrawing::fitBudget(std::size_t coming) {
    PictureBudget& b = *budget_;
    while (b.held_ + coming > b.maxPixels_) {
        // The least recently used picture of all the drawings.
        ShapeDrawing* holder = nullptr;
        std::vector<Entry>::iterator oldest;
        for (ShapeDrawing* d : b.drawings_)
            for (auto it = d->cache_.begin(); it != d->cache_.end(); ++it)
                if (d->mayDrop(*it) && (!holder || it->lastUse < oldest->lastUse)) {
                    holder = d;
                    oldest = it;
                }
        if (!holder) return;
        holder->erase(oldest);
    }
}

void ShapeDrawing::erase(std::vector<Entry>::iterator entry) {
    budget_->held_ -= pixelsOf(entry->rendered);
    cache_.erase(entry);
}

ShapeDrawing::Placed ShapeDrawing::picture(const Matrix& m, const ShapeWarp* warp, int targetWidth,
                                           int targetHeight) {
    if (!finite(m)) return {};
    auto q = [this](double v) { return std::round(v / quantum_) * quantum_; };
    const Matrix linear{q(m.a), q(m.b), q(m.c), q(m.d), 0, 0};
    const int tx = pixel::floorToPixel(m.tx + 0.5), ty = pixel::floorToPixel(m.ty + 0.5);
    std::vector<double> key = keyOf(linear, warp);
    const std::uint64_t now = tick();
    budget_->fitTarget(targetWidth, targetHeight);
    auto placed = [&](const Entry& e) {
        return Placed{e.rendered.bitmap, tx + static_cast<int>(e.rendered.x), ty + static_cast<int>(e.rendered.y)};
    };
    for (Entry& e : cache_) {
        if (e.key != key) continue;
        e.lastUse = now;
        return placed(e);
    }

    // Too large a picture is made only for the part of it that is seen.
    const Rectangle box = linear.transformRect(warp ? warpedBox(bounds_, *warp) : bounds_);
    const double side = ShapeRenderer::kMaxSize - 4;
    const bool whole = box.width <= side && box.height <= side &&
                       (box.width + 4) * (box.height + 4) <= static_cast<double>(kMaxWholePixels);
    if (!whole) {
        key.insert(key.end(), {double(tx), double(ty), double(targetWidth), double(targetHeight)});
        if (partial_ && partial_->key == key) return placed(*partial_);
    }

    // Make room first, so a large picture and the one it replaces are not
    // both held while the new one is drawn.
    if (whole) evict(static_cast<std::size_t>((box.width + 4) * (box.height + 4)));

    // This is where a drawing's picture is made anew.
    ShapeRenderer renderer(images_);
    painter_(renderer, linear, warp);
    ++rasterisations_;
    Entry entry{std::move(key), {}, now};
    if (whole) {
        entry.rendered = renderer.finish();
        budget_->held_ += pixelsOf(entry.rendered);
        cache_.push_back(std::move(entry));
        evict();
        return placed(cache_.back());  // eviction never takes the newest
    }
    const PixelRect seen{-tx, -ty, targetWidth - tx, targetHeight - ty};
    entry.rendered = renderer.finish(&seen);
    partial_ = std::move(entry);
    return placed(*partial_);
}

}  // namespace platform
