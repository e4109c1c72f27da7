/*
 * Draws a vector drawing through pictures kept per quantised linear matrix, shared through one
 * PictureBudget with every other drawing of that budget. draw() turns the matrix into a View with
 * viewOf, shows a kept Entry when findKept finds one, and otherwise counts the use in shownOnce_.
 * Once lastedToKeep says the view has lasted, keep() rasterises and stores it, after makeRoom has
 * freed pixels of the budget's least recently used pictures. Until then the target rasterises the
 * seen part in bands and forgets it. The budget's held_, clock_, frames_ and drawings_ list are
 * kept in step by the constructor, the destructor and erase.
 */
#include "platform/anim/ShapeDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/anim/ShapePicture.h"
#include "platform/render/BitmapData.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

// A matrix with a NaN or infinite entry makes viewOf give up, so nothing is drawn or kept for it.
bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

std::size_t pixelsOf(const PixelRect& r) { return static_cast<std::size_t>(r.area()); }

// The box a warp bends a box into (each axis is warped on its own and in order).
Rectangle warpedBox(const Rectangle& box, const ShapeWarp& warp) {
    // The inner matrix maps the box first; then each axis warp moves the box's two edges on that
    // axis, and min and abs keep the width positive when a warp mirrors it.
    Rectangle inner = warp.inner.transformRect(box);
    double x0 = warp.x.apply(inner.x), x1 = warp.x.apply(inner.right());
    double y0 = warp.y.apply(inner.y), y1 = warp.y.apply(inner.bottom());
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

// An area cut to the largest picture cairo is asked for, from its top-left corner.
PixelRect capped(PixelRect r) {
    // The top-left corner stays, so the picture keeps its place and only loses its right and
    // bottom parts.
    r.x1 = std::min(r.x1, r.x0 + ShapeRenderer::kMaxSize);
    r.y1 = std::min(r.y1, r.y0 + ShapeRenderer::kMaxSize);
    return r;
}

}  // namespace

ShapeDrawing::ShapeDrawing(Painter painter, ShapeRenderer::ImageLookup images,
                           std::shared_ptr<PictureBudget> budget)
    : painter_(std::move(painter)), images_(std::move(images)), budget_(std::move(budget)) {
    if (!budget_) budget_ = std::make_shared<PictureBudget>();
    budget_->drawings_.push_back(this);
    // Played through the identity matrix without a warp, the probe gives the bounds in the
    // drawing's own space.
    ShapeRenderer probe(images_);
    painter_(probe, Matrix{}, nullptr);
    bounds_ = probe.bounds();
    // A step of the matrix small enough that rounding to it moves no point
    // of the drawing by more than a sixteenth of a pixel; a power of two, so
    // that whole scales such as 1 stay exact.
    double extent = std::max({1.0, std::abs(bounds_.x), std::abs(bounds_.y), std::abs(bounds_.right()),
                              std::abs(bounds_.bottom())});
    // Rounding an entry moves a point by at most extent times quantum, at most a sixteenth: bounds
    // reaching 100 give log2(1600) ≈ 10.6, so 11, and a quantum of 2^-11. The cap at 1e6 keeps the
    // exponent in range.
    extent = std::min(extent, 1.0e6);
    quantum_ = std::ldexp(1.0, -static_cast<int>(std::ceil(std::log2(16 * extent))));
}

ShapeDrawing::~ShapeDrawing() {
    // Releases its pixels from held_ and leaves drawings_, so makeRoom and countFrame no longer
    // reach its entries.
    budget_->forgetAhead(this);
    for (const Entry& e : kept_) budget_->held_ -= pixelsOf(e.area);
    auto& all = budget_->drawings_;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<double> ShapeDrawing::keyOf(const Matrix& linear, const ShapeWarp* warp) const {
    // The translation is left out, so a drawing that only moves keeps its key; with a warp the key
    // grows by two matrices of six and two axes of eight, 32 doubles in all.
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

bool ShapeDrawing::viewOf(const Matrix& m, const ShapeWarp* warp, int targetWidth, int targetHeight,
                          View& view) const {
    if (!finite(m)) return false;
    auto q = [this](double v) { return std::round(v / quantum_) * quantum_; };
    view.linear = Matrix{q(m.a), q(m.b), q(m.c), q(m.d), 0, 0};
    view.warp = warp;
    // Adding 0.5 before flooring rounds to the nearest pixel: 10.6 goes to 11, 10.4 to 10.
    view.tx = pixel::floorToPixel(m.tx + 0.5);
    view.ty = pixel::floorToPixel(m.ty + 0.5);
    view.drawing = keyOf(view.linear, warp);
    view.key = view.drawing;
    // The target in the picture's space: a drawing placed at x 100 in an 800 wide target sees x
    // from -100 to 700.
    if (targetWidth > 0 && targetHeight > 0)
        view.seen = {-view.tx, -view.ty, targetWidth - view.tx, targetHeight - view.ty};
    // A picture larger than the target (or too large) is made only for the
    // part of it that is seen, and kept for that place.
    const Rectangle box = view.linear.transformRect(warp ? warpedBox(bounds_, *warp) : bounds_);
    const double side = ShapeRenderer::kMaxSize - 4;
    double most = static_cast<double>(kMaxWholePixels);
    if (!view.seen.empty()) most = std::min(most, static_cast<double>(targetWidth) * targetHeight);
    // The 4 pixels added to each side allow for the margin a picture may need. Against an 800 by
    // 600 target (480000 pixels), a 700 by 700 box needs 704 × 704 = 495616 and is not whole.
    view.whole = box.width <= side && box.height <= side && (box.width + 4) * (box.height + 4) <= most;
    // A view that is not whole holds only what one place in one target sees, so its key names that
    // place and target.
    if (!view.whole) view.key.insert(view.key.end(), {double(view.tx), double(view.ty), double(targetWidth), double(targetHeight)});
    return true;
}

ShapeRenderer& ShapeDrawing::recordingOf(const View& view) {
    // Views differing only in place or target share one played recording, since `drawing` leaves
    // those out.
    if (!recording_ || recordingKey_ != view.drawing) {
        // This is where the drawing is played anew; rasterising it is what costs.
        recording_ = std::make_unique<ShapeRenderer>(images_);
        painter_(*recording_, view.linear, view.warp);
        recordingKey_ = view.drawing;
    }
    return *recording_;
}

PixelRect ShapeDrawing::areaOf(const View& view) {
    PixelRect area = recordingOf(view).inkExtents();
    // A view that is not whole keeps only the ink within the target.
    if (!view.whole) area = area.intersected(view.seen);
    return capped(area);
}

ShapeDrawing::Entry* ShapeDrawing::findKept(const std::vector<double>& key) {
    for (Entry& e : kept_)
        if (e.key == key) return &e;
    return nullptr;
}

std::size_t ShapeDrawing::shownOnce(const View& view, std::uint64_t now, std::uint64_t recording) {
    // A frame is counted once by each recording (two instances showing the
    // view in one frame are still one frame), or by every drawing where
    // nothing records.
    for (std::size_t i = 0; i < shownOnce_.size(); ++i) {
        ShownOnce& s = shownOnce_[i];
        if (s.key != view.key) continue;
        // With a recording, a frame counts only when it is another recording than the last counted
        // one. Without one, each use counts, but only while the budget has never recorded.
        if (recording ? s.recording != recording : !budget_->recorded_) {
            ++s.frames;
            // keep() lets pictures unused since previousFrame make room, so the view's own
            // previous frame bounds what may go.
            s.previousFrame = s.lastFrame;
            s.lastFrame = now;
            s.recording = recording;
            s.lastTime = budget_->movieTime();
        }
        s.lastUse = now;
        // Moved: what is within the target may have changed, and with it the pixels.
        const PixelRect drawn = view.seen.empty() ? s.area : s.area.intersected(view.seen);
        // A new version tells the compositor that the pixels drawn meanwhile changed when the seen
        // part moves.
        if (!(drawn == s.drawn)) {
            s.drawn = drawn;
            s.version = BitmapData::nextVersion();
        }
        return i;
    }
    // When the list is full, the view used least recently is forgotten and the new one is pushed
    // at the end.
    if (shownOnce_.size() >= kMaxShownOnce)
        shownOnce_.erase(std::min_element(shownOnce_.begin(), shownOnce_.end(),
                                          [](const ShownOnce& a, const ShownOnce& b) { return a.lastUse < b.lastUse; }));
    ShownOnce s;
    s.key = view.key;
    // Working out the area may play the drawing anew through recordingOf.
    s.area = areaOf(view);
    s.drawn = view.seen.empty() ? s.area : s.area.intersected(view.seen);
    s.version = BitmapData::nextVersion();
    s.frames = 1;
    s.lastFrame = s.lastUse = now;
    s.recording = recording;
    s.firstTime = s.lastTime = budget_->movieTime();
    shownOnce_.push_back(std::move(s));
    return shownOnce_.size() - 1;
}

bool ShapeDrawing::makeRoom(std::size_t coming, std::uint64_t before) {
    PictureBudget& b = *budget_;
    // Nothing fits before any target has been counted, since maxPixels_ starts at 0.
    if (coming > b.maxPixels_) return false;
    const std::size_t room = b.maxPixels_ - coming;
    if (b.held_ <= room) return true;
    // Only pictures unused since `before` may go, and only if they make room enough.
    std::size_t droppable = 0;
    for (const ShapeDrawing* d : b.drawings_)
        for (const Entry& e : d->kept_)
            if (e.lastUse < before) droppable += pixelsOf(e.area);
    // Checked first so that a failure drops nothing: with a limit of 1000, 300 coming and 900
    // held, 200 must go; if only 150 may, nothing is dropped.
    if (b.held_ - droppable > room) return false;
    while (b.held_ > room) {
        ShapeDrawing* holder = nullptr;
        std::vector<Entry>::iterator oldest;
        // Each pass scans every drawing of the budget for the oldest picture unused since `before`
        // and drops it, until the coming pixels fit.
        for (ShapeDrawing* d : b.drawings_)
            for (auto it = d->kept_.begin(); it != d->kept_.end(); ++it)
                if (it->lastUse < before && (!holder || it->lastUse < oldest->lastUse)) {
                    holder = d;
                    oldest = it;
                }
        if (!holder) return false;
        holder->erase(oldest);
    }
    return true;
}

bool ShapeDrawing::lastedToKeep(const ShownOnce& shown) const {
    return budget_->lastsToKeep(shown.frames, shown.firstTime, shown.lastTime);
}

bool ShapeDrawing::keep(const View& view, const ShownOnce& shown, std::uint64_t now) {
    const std::size_t need = pixelsOf(shown.area);
    // A view with no ink is never kept.
    if (need == 0) return false;
    if (kept_.size() >= kMaxPictures) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        // The drawing's own oldest picture goes only when unused since the view's previous frame;
        // otherwise the view is not kept.
        if (oldest->lastUse >= shown.previousFrame) return false;
        erase(oldest);
    }
    if (!makeRoom(need, shown.previousFrame)) return false;
    // What was drawn meanwhile, when it was the whole picture, had these very
    // pixels: the version stays, so the frame is not drawn again for it.
    const std::uint64_t version = shown.drawn == shown.area ? shown.version : BitmapData::nextVersion();
    const int w = shown.area.x1 - shown.area.x0;
    auto picture = std::make_shared<ShapePicture>(w, shown.area.y1 - shown.area.y0, version);
    if (!rasterise(view, shown.area, picture->pixels())) return false;
    // lastFrame is the budget's recorded frame, which dropShownBefore compares against.
    kept_.push_back({view.key, std::move(picture), shown.area, now, budget_->frames_});
    budget_->held_ += need;
    return true;
}

std::vector<ShapeDrawing::Entry>::iterator ShapeDrawing::erase(std::vector<Entry>::iterator entry) {
    // held_ drops with every erased entry, so it stays the sum of the kept areas.
    budget_->held_ -= pixelsOf(entry->area);
    return kept_.erase(entry);
}

void ShapeDrawing::dropShownBefore(std::uint64_t frame) {
    for (auto it = kept_.begin(); it != kept_.end();) it = it->lastFrame < frame ? erase(it) : it + 1;
}

void ShapeDrawing::draw(RenderTarget& target, const Matrix& m, const ShapeWarp* warp, const ColorTransform& ct) {
    // Into a mask a shape gives its outline whatever its look.
    if (!target.coverageOnly() && pixel::showsNothing(ct)) return;
    // During a rasteriseAhead walk the drawing only tells the walk what it would show and draws
    // nothing.
    if (Foresight* walk = foresight()) {
        showAhead(*walk, m, warp, target.width(), target.height());
        return;
    }
    // Pictures made ahead are adopted before findKept, so this very draw can show them.
    budget_->adoptAhead();
    const bool records = target.recording();
    // recorded_ is set before shownOnce, so the use is counted by the recording's rule.
    budget_->fitTarget(target.width(), target.height());
    if (records) {
        budget_->recorded_ = true;
        budget_->countFrame(target);
    }
    View view;
    if (!viewOf(m, warp, target.width(), target.height(), view)) return;
    const std::uint64_t now = tick();
    auto show = [&](const std::shared_ptr<ShapePicture>& picture, const PixelRect& area) {
        const int w = area.x1 - area.x0;
        target.drawPremultiplied(
            {picture->pixels(), w, area.y1 - area.y0, static_cast<std::size_t>(w), picture->version(), picture},
            view.tx + area.x0, view.ty + area.y0, ct);
    };
    if (Entry* e = findKept(view.key)) {
        e->lastUse = now;
        // The frame is noted so the picture is not dropped as left unshown.
        e->lastFrame = budget_->frames_;
        show(e->picture, e->area);
        return;
    }
    const std::size_t i = shownOnce(view, now, target.recordingNumber());
    // Once anything has recorded, only a recorded draw may keep a picture. On keeping, the
    // shown-once record goes and the new entry, last in kept_, is drawn.
    if (lastedToKeep(shownOnce_[i]) && (records || !budget_->recorded_) && keep(view, shownOnce_[i], now)) {
        shownOnce_.erase(shownOnce_.begin() + static_cast<std::ptrdiff_t>(i));
        const Entry& e = kept_.back();
        show(e.picture, e.area);
        return;
    }
    // Drawn at once and forgotten: the part within the target, a band of
    // rows at a time and only where the target draws, by whichever thread
    // draws there.
    const PixelRect drawn = shownOnce_[i].drawn;
    if (drawn.empty()) return;
    // The band function holds copies of the matrix and warp, not the caller's pointer, since
    // another thread may run it.
    std::optional<ShapeWarp> bent;
    if (view.warp) bent = *view.warp;
    auto make = [this, linear = view.linear, bent](const PixelRect& rows, std::uint32_t* pixels, std::size_t stride) {
        return rasteriseBand(linear, bent ? &*bent : nullptr, rows, pixels, stride);
    };
    // Only draws that are not recorded count among the rasterisations.
    if (target.drawMade(drawn, view.tx, view.ty, kBandRows, shownOnce_[i].version, ct, make) && !records)
        ++rasterisations_;
}

bool ShapeDrawing::rasteriseBand(const Matrix& linear, const ShapeWarp* warp, const PixelRect& band,
                                 std::uint32_t* pixels, std::size_t stride) const {
    ShapeRenderer renderer(images_, pixels, band, stride);
    painter_(renderer, linear, warp);
    return renderer.finishPixels();
}

bool ShapeDrawing::rasterise(const View& view, const PixelRect& area, std::uint32_t* pixels) {
    const std::size_t w = static_cast<std::size_t>(area.x1 - area.x0);
    for (int y = area.y0; y < area.y1; y += kBandRows) {
        const PixelRect band{area.x0, y, area.x1, std::min(area.y1, y + kBandRows)};
        // Rows from y0 10 to 150 go in bands 10 to 74, 74 to 138 and 138 to 150; the second starts
        // 64 rows of w pixels into the buffer.
        if (!rasteriseBand(view.linear, view.warp, band, pixels + static_cast<std::size_t>(y - area.y0) * w, w))
            return false;
    }
    // Counted once per picture, however many bands it took.
    ++rasterisations_;
    return true;
}

ShapeDrawing::Placed ShapeDrawing::picture(const Matrix& m, const ShapeWarp* warp, int targetWidth,
                                           int targetHeight) {
    View view;
    // An empty 0 by 0 picture stands for a matrix that cannot be shown, no ink or a failed
    // rasterisation.
    if (!viewOf(m, warp, targetWidth, targetHeight, view)) return {std::make_shared<ShapePicture>(0, 0, 0)};
    budget_->fitTarget(targetWidth, targetHeight);
    budget_->adoptAhead();
    const std::uint64_t now = tick();
    // Unlike draw(), no use is counted toward keeping and nothing made here is kept.
    if (Entry* e = findKept(view.key)) {
        e->lastUse = now;
        e->lastFrame = budget_->frames_;
        return {e->picture, view.tx + e->area.x0, view.ty + e->area.y0};
    }
    const PixelRect area = areaOf(view);
    if (area.empty()) return {std::make_shared<ShapePicture>(0, 0, 0)};
    const int w = area.x1 - area.x0;
    auto made = std::make_shared<ShapePicture>(w, area.y1 - area.y0, BitmapData::nextVersion());
    if (!rasterise(view, area, made->pixels())) return {std::make_shared<ShapePicture>(0, 0, 0)};
    return {made, view.tx + area.x0, view.ty + area.y0};
}

}  // namespace platform
