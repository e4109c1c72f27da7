/*
 * Draws the compositor's calls into premultiplied ARGB pixels, or instead records each call as a
 * DrawRecord or keeps it as a DrawPlan op. The picture-drawing and layer-opening calls check the
 * recorder first, then count the call against the drawOnly range, then check the plan, and only
 * then touch pixels. Pixels are reached through at(), which maps target coordinates onto the
 * current surface: the target's own, which may hold only a window, or the innermost layer's. A
 * push saves the clip and dirty area and enters a pooled surface. A pop composites it, or scales
 * the layer below by it for a mask, then clears the surface where it was drawn and pools it.
 * endFrame ages the pool and the scratch buffers.
 */
#include "platform/render/RenderTarget.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "platform/render/BitmapSampler.h"
#include "platform/render/BlendKernels.h"
#include "platform/render/BlendModes.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/Filters.h"
#include "platform/render/PixelMath.h"
#include "platform/render/plan/DrawPlanOp.h"

namespace platform {

namespace {
// The smallest rectangle holding all of `rects`.
PixelRect boxOf(const std::vector<PixelRect>& rects) {
    PixelRect box;
    for (const PixelRect& r : rects) box = box.united(r);
    return box;
}
}  // namespace

// ---- targets ----

RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, SurfacePixels::Pages::Heap),
      stride_(static_cast<std::size_t>(width_)), window_{0, 0, width_, height_},
      clip_{PixelRect{0, 0, width_, height_}} {}

// Negative sizes clamp to zero, as in the constructor above, and the window and the clip both
// start as the whole target.
RenderTarget::RenderTarget(int width, int height, std::uint32_t* pixels)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(SurfacePixels::borrowed(pixels, static_cast<std::size_t>(width_) * height_)),
      stride_(static_cast<std::size_t>(width_)), window_{0, 0, width_, height_},
      clip_{PixelRect{0, 0, width_, height_}} {}

RenderTarget::~RenderTarget() = default;

// Each rectangle is cut to the window, and an empty list restores the window rather than the whole
// target; e.g. window {0,0,100,50} and rects {{90,40,120,60}} give the clip {{90,40,100,50}}.
void RenderTarget::setClip(const std::vector<PixelRect>& rects) {
    // Never beyond the pixels drawn on, when they hold only a window.
    const PixelRect whole = window_;
    clip_.clear();
    if (rects.empty()) {
        clip_.push_back(whole);
        return;
    }
    for (const PixelRect& r : rects) {
        PixelRect c = r.intersected(whole);
        // Rectangles wholly outside the window are dropped, so the clip keeps only parts the
        // surface holds.
        if (!c.empty()) clip_.push_back(c);
    }
    // Nothing left to draw: an empty rectangle stands for it.
    if (clip_.empty()) clip_.push_back(PixelRect{});
}

// One counter is shared by every target, so each recording started anywhere gets its own number.
// Passing null keeps the old number, but recordingNumber then reports 0. The layer stack, the mask
// depth and the object index restart, so a recording begins with no layer open.
void RenderTarget::setRecorder(std::vector<DrawRecord>* out) {
    static std::atomic<std::uint64_t> recordings{0};
    recorder_ = out;
    if (out) recording_ = ++recordings;
    openLayers_.clear();
    maskDepth_ = 0;
    object_ = 0;
    objectIndex_ = 0;
}

void RenderTarget::setPlan(DrawPlan* plan) {
    // Drawn layers hold surfaces in layers_, which a plan change cannot unwind. Layers that were
    // only planned leave layers_ empty, so their clipBelow_ and layerDrawn_ entries are reset
    // below.
    if (!layers_.empty()) throw std::logic_error("a target plans, or stops planning, only with no layer open");
    // A walk cut short (by an exception) leaves the layers it opened behind.
    if (!clipBelow_.empty()) clip_ = clipBelow_.front();
    // clipBelow_.front() is the clip in force before the outermost open layer, so any growClip
    // that was left undone is undone here.
    clipBelow_.clear();
    layerDrawn_.clear();
    maskDepth_ = 0;
    plan_ = plan;
    if (plan) plan->clear();
}

// Outside the target nothing is drawn. Inside it, a recording takes everything, and otherwise any
// overlap with a clip rectangle counts. The drawOnly range is not consulted.
bool RenderTarget::drawsInto(const PixelRect& area) const {
    const PixelRect a = area.intersected({0, 0, width_, height_});
    if (a.empty()) return false;
    if (recorder_) return true;
    return std::any_of(clip_.begin(), clip_.end(), [&a](const PixelRect& c) { return c.intersects(a); });
}

void RenderTarget::setDrawingObject(std::uint64_t id) {
    // A group's layer and its own content are drawn under one name: keep counting.
    if (id == object_) return;
    // A new object restarts the index that the following records carry.
    object_ = id;
    objectIndex_ = 0;
}

// drawingNow draws a call only when its number lies in [first, end); e.g. drawOnly(3, 5) draws
// calls 3 and 4 of the walk that follows.
void RenderTarget::drawOnly(std::size_t first, std::size_t end) {
    first_ = first;
    end_ = end;
    calls_ = 0;
}

void RenderTarget::drawOn(std::uint32_t* pixels) { drawOn(pixels, {0, 0, width_, height_}); }

// Switching pixels under an open layer would leave layer surfaces stacked over a different base,
// so it throws. The window is cut to the target, and stride, top_ and left_ make at() land in the
// window's rows; e.g. window {10,20,110,70} gives stride 100, top_ 20 and left_ 10, and at(10,20)
// is the first pixel.
void RenderTarget::drawOn(std::uint32_t* pixels, const PixelRect& window) {
    if (!layers_.empty())
        throw std::logic_error("a target draws on other pixels only with no layer open");
    window_ = window.intersected({0, 0, width_, height_});
    stride_ = static_cast<std::size_t>(window_.x1 - window_.x0);
    pixels_ = SurfacePixels::borrowed(pixels, stride_ * static_cast<std::size_t>(window_.y1 - window_.y0));
    top_ = window_.y0;
    left_ = window_.x0;
}

// Works per clip rectangle and per row. Rows outside the window's rows are filled wholly with
// beyond; the other rows get beyond to the left and right of the window's columns and the source
// row between. E.g. clip {0,0,10,1} and window {2,0,6,1}: pixels 0–1 and 6–9 get beyond, and 2–5
// come from from[0..3].
void RenderTarget::copyPixels(const std::uint32_t* from, const PixelRect& window, std::uint32_t beyond) {
    if (!from || !pixels_.data()) return;
    const auto stride = static_cast<std::size_t>(window.x1 - window.x0);
    for (const PixelRect& c : clip_) {
        const PixelRect in = c.intersected(window);
        for (int y = c.y0; y < c.y1; ++y) {
            std::uint32_t* d = at(c.x0, y);
            if (in.empty() || y < in.y0 || y >= in.y1) {
                std::fill_n(d, c.x1 - c.x0, beyond);
                continue;
            }
            std::fill_n(d, in.x0 - c.x0, beyond);
            std::copy_n(from + static_cast<std::size_t>(y - window.y0) * stride + (in.x0 - window.x0), in.x1 - in.x0,
                        d + (in.x0 - c.x0));
            std::fill_n(d + (in.x1 - c.x0), c.x1 - in.x1, beyond);
        }
    }
    // The whole target is marked drawn, whatever the clip.
    dirty_ = {0, 0, width_, height_};
}

void RenderTarget::clear(std::uint32_t argb) {
    // The range is checked without counting, so a clear made before the first call is drawn only
    // when call 0 is: drawOnly(0, n) draws it and drawOnly(5, n) does not.
    if (recorder_ || !drawingNow()) return;
    if (plan_) {
        DrawPlan::Op& op = planned(DrawPlan::OpKind::Clear);
        op.argb = argb;
        return;
    }
    // The colour is premultiplied once and then filled row by row over each clip rectangle.
    const std::uint32_t p = pixel::premultiply(argb);
    for (const PixelRect& c : clip_)
        for (int y = c.y0; y < c.y1; ++y) std::fill_n(at(c.x0, y), c.x1 - c.x0, p);
    dirty_ = {0, 0, width_, height_};
}

void RenderTarget::markDrawn(const PixelRect& area) { dirty_ = dirty_.united(area); }

// Appends a default op of the given kind and returns the new last op for the caller to fill in
// right away.
DrawPlan::Op& RenderTarget::planned(DrawPlan::OpKind kind) {
    plan_->ops_.emplace_back();
    DrawPlan::Op& op = plan_->ops_.back();
    op.kind = kind;
    return op;
}

std::uint32_t* RenderTarget::scratchRow() {
    // One row of the target is enough, because every span handed to the kernels lies within the
    // target; the buffer only grows.
    if (scratch_.size() < static_cast<std::size_t>(width_)) scratch_.resize(static_cast<std::size_t>(width_));
    return scratch_.data();
}

void RenderTarget::drawBitmap(const BitmapData& bitmap, const Matrix& m, const ColorTransform& given, BlendMode blend,
                              bool smoothing) {
    if (width_ == 0 || height_ == 0) return;
    // The plan keeps the caller's own transform and blend (op.ct = given, op.blend = asked), while
    // records and pixels use those adjusted for a mask.
    const BlendMode asked = blend;
    // A mask takes the shape of what is drawn into it, not its look.
    static const ColorTransform kIdentity;
    const ColorTransform& ct = coverageOnly() ? kIdentity : given;
    if (coverageOnly()) blend = BlendMode::NORMAL;
    // When transparentIsNoOp and showsNothing both hold, the call returns before it is recorded or
    // counted, so it takes no call number.
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    BitmapSampler sampler(bitmap, m, smoothing);
    // A bitmap the sampler cannot use is dropped silently and uncounted, as is one that lands off
    // the target.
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
        // The record points at the enclosing layer's record, whose bounds and digest
        // endRecordedLayer later builds from the records after it.
        r.layer = openLayers_.empty() ? -1 : openLayers_.back();
        recorder_->push_back(r);
        return;
    }
    // Counting happens only after the early returns, which a recording also skips, so call numbers
    // match record indices.
    if (!countCall()) return;
    if (plan_) {
        DrawPlan::Op& op = planned(DrawPlan::OpKind::Bitmap);
        op.bitmap = &bitmap;
        op.m = m;
        op.ct = given;
        op.blend = asked;
        op.smoothing = smoothing;
        return;
    }
    // What a drawing may touch does not depend on the clip, so a layer is
    // composited over the same pixels however the frame is cut up.
    markDrawn(bounds);

    // There are three paths per span. Over with a non-negative k blends straight through an
    // integer alpha scale. Over with a negative k first runs the full colour transform into
    // scratch. Any other blend premultiplies each pixel and blends it one at a time.
    const std::uint32_t alphaOr = sampler.alphaOr();
    const int k = pixel::alphaScaleOf(ct);
    const ColorTransformF ctf(ct);
    const bool over = BlendModes::isOver(blend);
    std::uint32_t* scratch = scratchRow();
    auto span = [&](int y, int x, int n, const std::uint32_t* src) {
        std::uint32_t* d = at(x, y);
        if (over && k >= 0) {
            BlendKernels::overStraight(d, src, n, static_cast<std::uint32_t>(k), alphaOr);
        } else if (over) {
            BlendKernels::colorTransform(scratch, src, n, ctf, alphaOr);
            BlendKernels::overStraight(d, scratch, n, 255, 0);
        } else {
            // alphaOr is handed to the transform kernel, so it is not or-ed in again after the
            // transform.
            std::uint32_t orMask = alphaOr;
            if (!ct.isIdentity()) {
                BlendKernels::colorTransform(scratch, src, n, ctf, alphaOr);
                src = scratch;
                orMask = 0;
            }
            for (int i = 0; i < n; ++i) d[i] = BlendModes::blend(d[i], pixel::premultiply(src[i] | orMask), blend);
        }
    };
    // The sampler walks only the clip rectangles that meet the bounds, each clipped span by span.
    for (const PixelRect& c : clip_)
        if (c.intersects(bounds)) sampler.forEachSpan(c, span);
}

// Under a mask, ct is pointed at a static identity and blend becomes NORMAL, and callers use those
// for records and pixels. The result is empty for calls that draw nothing and for zero or negative
// sizes; otherwise it is the placed rectangle cut to the target. E.g. (-5, 0, 10, 4) on a 100x100
// target gives {0,0,5,4}.
PixelRect RenderTarget::placedBounds(int x, int y, int width, int height, const ColorTransform*& ct,
                                     BlendMode& blend) const {
    // A mask takes the shape of what is drawn into it, not its look.
    static const ColorTransform kIdentity;
    if (coverageOnly()) {
        ct = &kIdentity;
        blend = BlendMode::NORMAL;
    }
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(*ct)) return {};
    if (width <= 0 || height <= 0) return {};
    return PixelRect{x, y, x + width, y + height}.intersected({0, 0, width_, height_});
}

// The matrix is a pure translation to (x, y). The picture pointer is left null, so only the
// version tells such pictures apart.
void RenderTarget::recordPicture(const PixelRect& bounds, std::uint64_t version, int x, int y,
                                 const ColorTransform& ct, BlendMode blend) {
    DrawRecord r;
    r.object = object_;
    r.index = objectIndex_++;
    r.bounds = bounds;
    r.version = version;
    r.matrix = Matrix{1, 0, 0, 1, double(x), double(y)};
    r.colorTransform = ct;
    r.blend = blend;
    r.layer = openLayers_.empty() ? -1 : openLayers_.back();
    recorder_->push_back(r);
}

void RenderTarget::drawPremultiplied(const Premultiplied& picture, int x, int y, const ColorTransform& given,
                                     BlendMode asked) {
    const ColorTransform* ct = &given;
    BlendMode blend = asked;
    const PixelRect bounds = placedBounds(x, y, picture.width, picture.height, ct, blend);
    if (bounds.empty()) return;
    if (recorder_) {
        recordPicture(bounds, picture.version, x, y, *ct, blend);
        return;
    }
    if (!countCall()) return;
    if (plan_) {
        DrawPlan::Op& op = planned(DrawPlan::OpKind::Picture);
        op.picture = picture;
        op.x = x;
        op.y = y;
        op.ct = given;
        op.blend = asked;
        return;
    }
    // A null pointer still counts as a call, but draws nothing.
    if (!picture.pixels) return;
    markDrawn(bounds);
    for (const PixelRect& c : clip_) {
        const PixelRect area = bounds.intersected(c);
        if (area.empty()) continue;
        // The area lies within the bounds, so both offsets are non-negative; e.g. a picture at
        // (-5, 3) clipped to {0,3,…} starts reading at its column 5, row 0.
        const std::uint32_t* src =
            picture.pixels + static_cast<std::size_t>(area.y0 - y) * picture.stride + (area.x0 - x);
        blendPremultiplied(src, picture.stride, area, *ct, blend);
    }
}

bool RenderTarget::drawMade(const PixelRect& area, int x, int y, int bandRows, std::uint64_t version,
                            const ColorTransform& given, const RowMaker& make) {
    const ColorTransform* ct = &given;
    // Made pictures always blend as NORMAL, apart from the transform.
    BlendMode blend = BlendMode::NORMAL;
    const int w = area.x1 - area.x0;
    // The area's pixel (area.x0, area.y0) lands at (x + area.x0, y + area.y0), so the area's
    // origin is offset into the target.
    const PixelRect bounds = placedBounds(x + area.x0, y + area.y0, w, area.y1 - area.y0, ct, blend);
    if (bounds.empty()) return false;
    if (recorder_) {
        recordPicture(bounds, version, x + area.x0, y + area.y0, *ct, blend);
        return true;
    }
    if (!countCall()) return false;
    if (plan_) {
        DrawPlan::Op& op = planned(DrawPlan::OpKind::Made);
        op.area = area;
        op.x = x;
        op.y = y;
        op.count = bandRows;
        op.version = version;
        op.ct = given;
        op.make = make;
        // Nothing is made while planning, so the result only says whether the bounds meet the
        // clip.
        return drawsInto(bounds);
    }
    markDrawn(bounds);
    // A bandRows of zero or less makes the whole area one band.
    const int step = bandRows > 0 ? bandRows : area.y1 - area.y0;
    bool any = false;
    // A band at a time, each blended while its pixels are at hand.
    for (int r = area.y0; r < area.y1; r += step) {
        const PixelRect band{area.x0, r, area.x1, std::min(area.y1, r + step)};
        const PixelRect placed{x + band.x0, y + band.y0, x + band.x1, y + band.y1};
        // Bands outside the clip are skipped without asking the maker for them.
        if (!drawsInto(placed)) continue;
        const std::size_t need = static_cast<std::size_t>(w) * static_cast<std::size_t>(band.y1 - band.y0);
        // When a band does not fit, made_ is sized for a full band of step rows, which every later
        // band fits; e.g. w 200 and step 16 need 3200 pixels.
        if (made_.size() < need) made_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(step));
        // Marks the buffer as used this frame, so endFrame keeps it.
        scratchUse_ = frame_;
        // A failing maker stops the drawing. Bands already blended stay, and the result tells
        // whether there were any.
        if (!make(band, made_.data(), static_cast<std::size_t>(w))) return any;
        any = true;
        for (const PixelRect& c : clip_) {
            const PixelRect part = placed.intersected(bounds).intersected(c);
            if (part.empty()) continue;
            // made_ rows are w pixels apart, and part is offset from the band's placed corner.
            const std::uint32_t* src =
                made_.data() + static_cast<std::size_t>(part.y0 - placed.y0) * w + (part.x0 - placed.x0);
            blendPremultiplied(src, static_cast<std::size_t>(w), part, *ct, blend);
        }
    }
    return any;
}

void RenderTarget::coverRectangle(double width, double height, const Matrix& m) {
    // One opaque pixel stretched over the rectangle: it covers the pixels
    // whose centres the rectangle holds, as a bitmap of that size does.
    static const BitmapData kSolid(1, 1, false, 0xFF000000u);
    // Goes through drawBitmap, so it is recorded, counted and planned like any bitmap drawing.
    drawBitmap(kSolid, Matrix{width, 0, 0, height, 0, 0}.concat(m), ColorTransform{});
}

std::uint32_t RenderTarget::getPixel32(int x, int y) const {
    // While a layer is open, pixels_ holds the layer rather than the target, so this returns 0, as
    // it does outside the window.
    if (!window_.contains(PixelRect{x, y, x + 1, y + 1}) || !pixels_.data() || !layers_.empty()) return 0;
    return pixel::unpremultiply(pixels_[static_cast<std::size_t>(y - window_.y0) * stride_ + (x - window_.x0)]);
}

// Copies the overlap of the target's size and the bitmap's size. Each row is first filled with
// black, transparent or opaque as the bitmap is, so rows and columns outside the window read as
// that. The window's pixels are then unpremultiplied, with alpha forced opaque for an opaque
// bitmap.
void RenderTarget::copyTo(BitmapData& out) const {
    const int w = std::min(width_, out.width()), h = std::min(height_, out.height());
    if (w <= 0 || h <= 0 || !pixels_.data()) return;
    const std::uint32_t opaque = out.transparent() ? 0 : 0xFF000000u;
    std::uint32_t* dst = out.pixels();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* d = dst + static_cast<std::size_t>(y) * out.width();
        std::fill_n(d, w, opaque);
        if (y < window_.y0 || y >= window_.y1) continue;
        // Columns are clamped to the copied width; e.g. window columns 50..150 copied into a
        // 100-wide bitmap give columns 50..99.
        const int x0 = std::min(window_.x0, w), x1 = std::min(window_.x1, w);
        const std::uint32_t* s = pixels_.data() + static_cast<std::size_t>(y - window_.y0) * stride_;
        for (int x = x0; x < x1; ++x) d[x] = pixel::unpremultiply(s[x - window_.x0]) | opaque;
    }
}

void RenderTarget::pushLayer() { openLayer(0, false); }

void RenderTarget::pushProcessedLayer(int reach, std::uint64_t process) {
    // Negative reaches clamp to 0, so -1 stays reserved for masks.
    openLayer(std::max(0, reach), true, process);
}

void RenderTarget::pushMaskLayer() {
    // openLayer reads reach -1 as a mask, and maskDepth_ makes coverageOnly true for the drawings
    // inside it.
    openLayer(-1, false);
    ++maskDepth_;
}

void RenderTarget::growClip(int reach) {
    // A layer processed as a whole needs its pixels around the clip too:
    // draw into the clip grown by the reach while it is open.
    if (reach <= 0 || (clip_.size() == 1 && clip_[0] == PixelRect{0, 0, width_, height_})) return;
    // Grown rectangles may overlap, so they go through DamageRegion, and its simplified result
    // within the target becomes the clip; e.g. reach 4 turns {10,10,20,20} into {6,6,24,24}.
    DamageRegion grown;
    for (const PixelRect& r : clip_) grown.add({r.x0 - reach, r.y0 - reach, r.x1 + reach, r.y1 + reach});
    clip_ = grown.simplify({0, 0, width_, height_});
    // Keeps the rule that the clip is never empty.
    if (clip_.empty()) clip_.push_back(PixelRect{});
}

void RenderTarget::openLayer(int reach, bool processed, std::uint64_t process) {
    // A reach of -1 opens a mask.
    if (recorder_) {
        DrawRecord r;
        r.kind = DrawRecord::Kind::LAYER;
        r.object = object_;
        r.index = objectIndex_++;
        r.processed = processed;
        r.reach = std::max(0, reach);
        r.inner = process;  // the digest of the layer's content starts from it
        r.layer = openLayers_.empty() ? -1 : openLayers_.back();
        // Remembers where this record sits, so endRecordedLayer can fill it in once its content
        // has been recorded.
        openLayers_.push_back(static_cast<int>(recorder_->size()));
        recorder_->push_back(r);
        return;
    }
    // Every opening is counted and its flag pushed, even when it is not drawn, so that layerDepth
    // and the pops stay paired whatever drawOnly cuts.
    layerDrawn_.push_back(countCall());
    // A layer whose opening is not drawn saves no clip and takes no surface; endDrawnLayer then
    // returns false and its pop does nothing.
    if (!layerDrawn_.back()) return;
    // The clip is saved before it grows, so the pop restores the one outside the layer.
    clipBelow_.push_back(clip_);
    growClip(reach);
    if (plan_) {
        DrawPlan::Op& op = planned(reach < 0 ? DrawPlan::OpKind::Mask
                            : (processed ? DrawPlan::OpKind::ProcessedLayer : DrawPlan::OpKind::Layer));
        // count carries the reach, which is -1 for a mask.
        op.count = reach;
        return;
    }
    dirtyBelow_.push_back(dirty_);
    // The layer holds only the rows that can be drawn in it: those of the clip.
    const PixelRect box = boxOf(clip_);
    // The layer is taken for the clip box's rows, and drawing goes there until the pop.
    enterSurface(takeSurface(box.y0, box.y1));
    dirty_ = {};
}

// The surface below is pushed with its top and row counts. A layer is as wide as the target, so
// left_ is 0 and stride_ is width_.
void RenderTarget::enterSurface(Layer&& layer) {
    layers_.push_back({std::move(pixels_), top_, 0, rowsUsed_, rowsHeld_});
    pixels_ = std::move(layer.pixels);
    top_ = layer.top;
    left_ = 0;
    stride_ = static_cast<std::size_t>(width_);
    rowsUsed_ = layer.rowsUsed;
    rowsHeld_ = layer.rowsHeld;
}

// left_ and stride_ are reset only when returning to the target's own surface, since every layer
// already uses 0 and width_.
RenderTarget::Layer RenderTarget::leaveSurface() {
    Layer left{std::move(pixels_), top_, 0, rowsUsed_, rowsHeld_};
    Layer& below = layers_.back();
    pixels_ = std::move(below.pixels);
    top_ = below.top;
    rowsUsed_ = below.rowsUsed;
    rowsHeld_ = below.rowsHeld;
    layers_.pop_back();
    if (layers_.empty()) {
        // Back on the target's own surface, which may hold only a window.
        left_ = window_.x0;
        stride_ = static_cast<std::size_t>(window_.x1 - window_.x0);
    }
    return left;
}

RenderTarget::Layer RenderTarget::takeSurface(int y0, int y1) {
    Layer layer;
    // The most recently kept surface is reused first.
    if (!pool_.empty()) {
        layer = std::move(pool_.back());
        pool_.pop_back();
    } else {
        // Room for the whole target, though only the rows drawn take memory:
        // the surface serves any rows in the frames to come.
        layer.pixels = SurfacePixels(static_cast<std::size_t>(width_) * height_, SurfacePixels::Pages::Own);
    }
    // The top is clamped so that the rows fit within the target; e.g. rows 10..40 of a 100-row
    // target give top 10 and 30 rows.
    layer.top = std::clamp(y0, 0, std::max(0, height_ - std::max(0, y1 - y0)));
    const int rows = std::clamp(y1 - layer.top, 0, height_);
    // Both counts only grow here; endFrame trims them.
    layer.rowsUsed = std::max(layer.rowsUsed, rows);
    layer.rowsHeld = std::max(layer.rowsHeld, rows);
    return layer;
}

void RenderTarget::keepSurface(Layer&& layer) {
    // The frame stamp decides when endFrame drops the surface.
    layer.lastUse = frame_;
    pool_.push_back(std::move(layer));
}

void RenderTarget::endFrame() {
    ++frame_;
    // A buffer last used in frame 10 counts as idle once frame_ reaches 41.
    auto idle = [this](std::uint64_t used) { return used + kIdleFrames < frame_; };
    pool_.erase(std::remove_if(pool_.begin(), pool_.end(), [&](const Layer& l) { return idle(l.lastUse); }),
                pool_.end());
    // Every kIdleFrames frames, rows beyond the most that any use asked for are given back, and
    // rowsUsed restarts so that the next period is measured afresh.
    if (frame_ % kIdleFrames == 0) {
        // Cleared rows read as zero once given back.
        const auto w = static_cast<std::size_t>(width_);
        for (Layer& l : pool_) {
            // rowsHeld shrinks only when giveBack succeeds; e.g. 200 held and 50 used gives back
            // rows 50..199.
            if (l.rowsHeld > l.rowsUsed &&
                l.pixels.giveBack(static_cast<std::size_t>(l.rowsUsed) * w,
                                  static_cast<std::size_t>(l.rowsHeld - l.rowsUsed) * w))
                l.rowsHeld = l.rowsUsed;
            l.rowsUsed = 0;
        }
    }
    // Swapping with an empty vector releases made_'s capacity, not just its size.
    if (idle(scratchUse_)) std::vector<std::uint32_t>().swap(made_);
    if (idle(workspaceUse_)) workspace_.reset();
}

std::size_t RenderTarget::keptPixels() const {
    std::size_t n = made_.capacity();
    for (const Layer& l : pool_)
        n += std::min(l.pixels.size(), static_cast<std::size_t>(l.rowsHeld) * static_cast<std::size_t>(width_));
    if (workspace_) n += workspace_->pixels();
    return n;
}

void RenderTarget::endRecordedLayer(BlendMode blend, const ColorTransform& ct, bool composited) {
    // A pop with no recorded layer open is ignored.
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
    // Each value is mixed in by xor and then multiply, so the digest depends on the order of the
    // records as well as their values.
    std::uint64_t inner = 1469598103934665603ull;
    auto mix = [&inner](std::uint64_t v) { inner = (inner ^ v) * 1099511628211ull; };
    mix(opened.inner);
    // Every record after the opening one was made inside this layer, nested layers included, so
    // the bounds gather all of them.
    for (std::size_t i = at + 1; i < recorder_->size(); ++i) {
        const DrawRecord& r = (*recorder_)[i];
        bounds = bounds.united(r.bounds);
        if (!whole) continue;
        mix(r.object);
        mix(r.index);
        mix(r.version);
        mix(r.inner);
        mix(static_cast<std::uint64_t>(r.blend));
        // Two coordinates are packed per value, one in the high 32 bits and one in the low 32
        // bits.
        mix(static_cast<std::uint64_t>(r.bounds.x0) << 32 | static_cast<std::uint32_t>(r.bounds.y0));
        mix(static_cast<std::uint64_t>(r.bounds.x1) << 32 | static_cast<std::uint32_t>(r.bounds.y1));
        // The six matrix fields from a, and the eight colour transform fields from redMultiplier,
        // are read as consecutive doubles.
        const double* m = &r.matrix.a;
        for (int k = 0; k < 6; ++k) mix(std::hash<double>()(m[k]));
        const double* t = &r.colorTransform.redMultiplier;
        for (int k = 0; k < 8; ++k) mix(std::hash<double>()(t[k]));
    }
    DrawRecord& layer = (*recorder_)[at];
    layer.colorTransform = ct;
    layer.blend = blend;
    // A processed layer's pixels may spread by its reach; e.g. reach 3 turns {10,10,20,20} into
    // {7,7,23,23}, cut to the target.
    if (layer.reach > 0 && !bounds.empty()) {
        const int g = layer.reach;
        bounds = PixelRect{bounds.x0 - g, bounds.y0 - g, bounds.x1 + g, bounds.y1 + g}.intersected(
            {0, 0, width_, height_});
    }
    layer.bounds = bounds;
    // Layers that are not drawn again whole keep a digest of 0.
    layer.inner = whole ? inner : 0;
}

void RenderTarget::popLayer(const ColorTransform& ct, BlendMode blend) { popLayer(ct, blend, nullptr); }

void RenderTarget::popLayer(const ColorTransform& given, BlendMode asked, const LayerProcess& process) {
    // Within a mask a group is only the shape of what it holds.
    static const ColorTransform kIdentity;
    const ColorTransform& ct = coverageOnly() ? kIdentity : given;
    const BlendMode blend = coverageOnly() ? BlendMode::NORMAL : asked;
    // A group is recorded as composited, so its blend and transform decide whether it gets a
    // digest.
    if (recorder_) {
        endRecordedLayer(blend, ct, true);
        return;
    }
    // False when the opening was not drawn, or when there is neither a plan nor an entered
    // surface.
    if (!endDrawnLayer()) return;
    if (plan_) {
        DrawPlan::Op& op = planned(DrawPlan::OpKind::PopLayer);
        op.ct = given;
        op.blend = asked;
        op.process = process;
        // While planning, no surface or dirty area was entered, so only the clip is restored.
        clip_ = std::move(clipBelow_.back());
        clipBelow_.pop_back();
        return;
    }
    PixelRect cleared;  // beyond the clip, what the process may have written
    // Under a mask, the process is skipped just as the colour and blend are.
    if (process && !coverageOnly()) {
        // Only the results within the clip are shown: the process needs to
        // work out no others, and the layer holds no rows beyond it.
        const PixelRect wanted = boxOf(clip_);
        PixelRect drawn = dirty_;
        if (!workspace_) workspace_ = std::make_unique<filters::Workspace>();
        workspaceUse_ = frame_;
        process(LayerRows{pixels_.data(), width_, height_, top_}, drawn, wanted, *workspace_);
        // The process may spread the drawn part, which is then cut to the target.
        dirty_ = drawn.intersected({0, 0, width_, height_});
        // What the process wrote within wanted is cleared at the end, including parts beyond the
        // outer clip that the loop below does not reach.
        cleared = dirty_.intersected(wanted);
    }
    Layer layer = leaveSurface();
    const PixelRect drawn = dirty_;
    dirty_ = dirtyBelow_.back();
    dirtyBelow_.pop_back();
    clip_ = std::move(clipBelow_.back());
    clipBelow_.pop_back();

    // The layer is composited and cleared only where it was drawn, one outer clip rectangle at a
    // time.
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
        // The surface below is marked over the layer's whole drawn area, not just the clipped
        // parts.
        if (shows) markDrawn(drawn);
    }
    clearSurface(layer, cleared);
    keepSurface(std::move(layer));
}

void RenderTarget::popMaskLayer() {
    // The depth drops even when the mask's opening was not drawn, matching pushMaskLayer, which
    // always raises it.
    if (maskDepth_ > 0) --maskDepth_;
    if (recorder_) {
        // A mask is recorded as not composited and never processed, so its record gets no digest.
        endRecordedLayer(BlendMode::ALPHA, ColorTransform{}, false);
        return;
    }
    if (!endDrawnLayer()) return;
    if (plan_) {
        planned(DrawPlan::OpKind::PopMask);
        clip_ = std::move(clipBelow_.back());
        clipBelow_.pop_back();
        return;
    }
    const PixelRect covered = dirty_;
    Layer mask = leaveSurface();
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
                std::uint32_t* d = at(0, y);  // a layer: the target's width
                const std::uint32_t* m = mask.pixels.data() + static_cast<std::size_t>(y - mask.top) * width_;
                const bool inside = y >= covered.y0 && y < covered.y1;
                for (int x = area.x0; x < area.x1; ++x) {
                    // k is the mask's alpha inside the area it drew and 0 outside it. Only a k
                    // below 255 rewrites the pixel.
                    const std::uint32_t k = inside && x >= covered.x0 && x < covered.x1 ? m[x] >> 24 : 0;
                    if (k != 255) d[x] = pixel::overPremultiplied(0, d[x], k);
                }
            }
        }
        // Outside what the mask drew, nothing of the layer remains, so its dirty area shrinks to
        // match.
        dirty_ = dirty_.intersected(covered);
    }
    // The mask surface is cleared within the outer clip where the mask was drawn, ready for reuse.
    for (const PixelRect& c : clip_) clearSurface(mask, covered.intersected(c));
    keepSurface(std::move(mask));
}

bool RenderTarget::endDrawnLayer() {
    // The flag is popped even for a layer that was not drawn, keeping it paired with its push.
    if (layerDrawn_.empty()) return false;
    const bool drawn = layerDrawn_.back();
    layerDrawn_.pop_back();
    return drawn && (plan_ || !layers_.empty());
}

void RenderTarget::clearSurface(Layer& surface, const PixelRect& area) const {
    // Rows are counted from the surface's top, and each row is as wide as the target.
    for (int y = area.y0; y < area.y1; ++y)
        std::fill_n(surface.pixels.data() + static_cast<std::size_t>(y - surface.top) * width_ + area.x0,
                    area.x1 - area.x0, 0u);
}

void RenderTarget::compositeLayer(const Layer& layer, const PixelRect& area, const ColorTransform& ct,
                                  BlendMode blend) {
    // The source starts at the area's corner in the layer, whose rows are width_ pixels apart.
    blendPremultiplied(layer.pixels.data() + static_cast<std::size_t>(area.y0 - layer.top) * width_ + area.x0,
                       static_cast<std::size_t>(width_), area, ct, blend);
}

void RenderTarget::blendPremultiplied(const std::uint32_t* src, std::size_t stride, const PixelRect& area,
                                      const ColorTransform& ct, BlendMode blend) {
    const int n = area.x1 - area.x0;
    std::uint32_t scales = 0;
    // Over with a transform that reduces to per-channel scales stays premultiplied in one kernel
    // call per row.
    const bool scaled = pixel::premultipliedScalesOf(ct, scales);
    const ColorTransformF ctf(ct);
    std::uint32_t* scratch = scratchRow();
    for (int y = area.y0; y < area.y1; ++y) {
        const std::uint32_t* s = src + static_cast<std::size_t>(y - area.y0) * stride;
        std::uint32_t* d = at(area.x0, y);
        if (BlendModes::isOver(blend) && scaled) {
            BlendKernels::overPremultipliedScaled(d, s, n, scales);
            continue;
        }
        // Offsets and colour multipliers act on straight colour.
        for (int i = 0; i < n; ++i) scratch[i] = pixel::unpremultiply(s[i]);
        // The transform runs in place on the unpremultiplied row, with no alpha or-ed in.
        BlendKernels::colorTransform(scratch, scratch, n, ctf, 0);
        if (BlendModes::isOver(blend)) {
            BlendKernels::overStraight(d, scratch, n, 255, 0);
        } else {
            for (int i = 0; i < n; ++i) d[i] = BlendModes::blend(d[i], pixel::premultiply(scratch[i]), blend);
        }
    }
}

}  // namespace platform
