#include "platform/display/FrameCompositor.h"

#include <algorithm>
#include <unordered_map>

#include "platform/display/DisplayRenderer.h"
#include "platform/display/Stage.h"
#include "platform/render/BlendModes.h"

namespace platform {

namespace {

// The (object, index) of the layer a record was drawn into; (0, 0) for none.
std::pair<std::uint64_t, std::uint32_t> layerOf(const std::vector<DrawRecord>& records, const DrawRecord& r) {
    if (r.layer < 0) return {0, 0};
    const DrawRecord& layer = records[static_cast<std::size_t>(r.layer)];
    return {layer.object, layer.index};
}

// Everything but the picture's version: two records that agree here and in
// the version put the same pixels in the same place.
bool sameLook(const DrawRecord& a, const DrawRecord& b) {
    if (a.picture != b.picture || !(a.matrix == b.matrix) || !(a.colorTransform == b.colorTransform) ||
        a.blend != b.blend || a.smoothing != b.smoothing)
        return false;
    // A layer composited with a blend that acts where the group left nothing
    // reaches as far as its bounds.
    if (a.kind == DrawRecord::Kind::LAYER && !BlendModes::transparentIsNoOp(a.blend) && !(a.bounds == b.bounds))
        return false;
    // A layer processed as a whole (a filter) spreads any change within it:
    // it counts as changed all over when anything drawn into it changed,
    // or when its bounds (what the process works on) did.
    if (a.processed != b.processed || a.reach != b.reach || a.inner != b.inner ||
        (a.processed && !(a.bounds == b.bounds)))
        return false;
    return true;
}

}  // namespace

std::size_t FrameCompositor::RecordKeyHash::operator()(const RecordKey& k) const {
    return std::hash<std::uint64_t>()(k.object * 1000003u + k.index * 2u + (k.kind == DrawRecord::Kind::LAYER));
}

FrameCompositor::FrameCompositor() { lows_.fill(kNone); }

const std::vector<PixelRect>& FrameCompositor::update(const Stage& stage) {
    const int w = stage.stageWidth(), h = stage.stageHeight();
    const PixelRect whole{0, 0, w, h};
    if (!frame_ || frame_->width() != w || frame_->height() != h) {
        frame_ = std::make_unique<RenderTarget>(w, h);
        whole_ = true;
    }
    const std::uint32_t color = 0xFF000000u | (stage.color & 0xFFFFFF);
    if (color != color_) whole_ = true;
    color_ = color;

    current_.clear();
    frame_->setRecorder(&current_);
    renderStage(stage, *frame_);
    frame_->setRecorder(nullptr);
    top_.resize(current_.size());
    for (std::size_t i = 0; i < current_.size(); ++i)
        top_[i] = current_[i].layer < 0 ? i : top_[static_cast<std::size_t>(current_[i].layer)];

    damage_.clear();
    changes_.clear();
    const bool redrawAll = whole_;
    whole_ = false;
    if (redrawAll) {
        damage_.add(whole);
    } else {
        findChanges(whole);
        for (const Change& c : changes_) damage_.add(c.area);
        lows_[lowsAt_++ % kHistory] = lowestChange();
    }
    const std::size_t cut = chooseCut(whole);
    findStillDamage(cut, redrawAll);
    previous_.swap(current_);
    cut_ = cut;

    // The still surface first, where it changed, then the frame from a copy
    // of it. A walk that does not make the drawing calls its recording made
    // cannot be cut in two: the frame is then drawn whole, the plain way.
    stillRects_ = stillDamage_.simplify(whole);
    if (!stillRects_.empty()) {
        frame_->swapPixels(still_);
        frame_->setClip(stillRects_);
        frame_->drawOnly(0, cut_);
        renderStage(stage, *frame_);
        const bool same = frame_->callsCounted() == previous_.size();
        frame_->drawEverything();
        frame_->setClip({});
        frame_->swapPixels(still_);
        if (!same) {
            drawWhole(stage, whole);
            return damage_.rects();
        }
    }
    const std::vector<PixelRect>& rects = damage_.simplify(whole);
    if (!rects.empty()) {
        frame_->setClip(rects);
        if (cut_ > 0) {
            frame_->copyPixels(still_);
            frame_->drawOnly(cut_, kNone);
        }
        renderStage(stage, *frame_);
        const bool same = cut_ == 0 || frame_->callsCounted() == previous_.size();
        frame_->drawEverything();
        frame_->setClip({});
        if (!same) drawWhole(stage, whole);
    }
    return damage_.rects();
}

void FrameCompositor::drawWhole(const Stage& stage, const PixelRect& whole) {
    still_ = SurfacePixels();
    cut_ = 0;
    // The cut is chosen afresh from changes to come, not tried again at once.
    lows_.fill(kNone);
    stillRects_.clear();
    frame_->setClip({});
    frame_->drawEverything();
    renderStage(stage, *frame_);
    damage_.clear();
    damage_.add(whole);
    damage_.simplify(whole);
}

void FrameCompositor::findChanges(const PixelRect& whole) {
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& before = before_;
    before.clear();
    for (std::size_t i = 0; i < previous_.size(); ++i) {
        // An object drawn twice under one name cannot be matched: it counts
        // as changed wherever it is.
        auto [it, fresh] = before.emplace(keyOf(previous_[i]), i);
        if (!fresh) {
            changes_.push_back({previous_[i].bounds, i, kNone});
            changes_.push_back({previous_[it->second].bounds, it->second, kNone});
        }
    }
    std::vector<bool>& matched = matched_;
    matched.assign(previous_.size(), false);
    matchOf_.assign(current_.size(), kNone);
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& seen = seen_;
    seen.clear();
    // The latest place in the previous frame among the records matched so
    // far: a record found earlier than that was drawn before one it now
    // follows, so where the two overlap the order changed.
    std::size_t latest = 0;
    bool any = false;
    for (std::size_t i = 0; i < current_.size(); ++i) {
        const DrawRecord& now = current_[i];
        const RecordKey key = keyOf(now);
        auto found = before.find(key);
        if (found == before.end() || !seen.emplace(key, 0).second) {
            changes_.push_back({now.bounds, kNone, i});  // new, or drawn twice under one name
            continue;
        }
        const std::size_t p = found->second;
        const DrawRecord& then = previous_[p];
        matched[p] = true;
        matchOf_[i] = p;
        const bool reordered = any && p < latest;
        if (!any || p > latest) latest = p;
        any = true;
        // A layer's bounds follow what is drawn into it, whose changes are
        // found on their own; a picture's follow its place.
        const bool moved = now.kind == DrawRecord::Kind::PICTURE && !(then.bounds == now.bounds);
        if (reordered || moved || !sameLook(then, now) || layerOf(previous_, then) != layerOf(current_, now)) {
            changes_.push_back({then.bounds, p, i});
            changes_.push_back({now.bounds, p, i});
            continue;
        }
        if (then.version == now.version) continue;
        // The same picture in the same place with some of its pixels changed:
        // only those areas, as they land on the frame. Pictures that are not
        // bitmaps keep no such account.
        scratch_.clear();
        if (!now.picture || !now.picture->changesSince(then.version, scratch_)) {
            changes_.push_back({now.bounds, p, i});
            continue;
        }
        // Smoothing mixes each changed pixel into its neighbours too.
        const double grow = now.smoothing ? 1 : 0;
        for (const PixelRect& area : scratch_) {
            Rectangle r{area.x0 - grow, area.y0 - grow, area.x1 - area.x0 + 2 * grow, area.y1 - area.y0 + 2 * grow};
            changes_.push_back(
                {PixelRect::covering(now.matrix.transformRect(r)).intersected(now.bounds).intersected(whole), p, i});
        }
    }
    // Each previous record's place in this frame: its own when matched,
    // else just after the last matched record before it.
    placeOf_.resize(previous_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < current_.size(); ++i)
        if (matchOf_[i] != kNone) placeOf_[matchOf_[i]] = i;
    for (std::size_t p = 0; p < previous_.size(); ++p) {
        if (matched[p]) {
            next = placeOf_[p] + 1;
            continue;
        }
        placeOf_[p] = next;
        changes_.push_back({previous_[p].bounds, p, kNone});
    }
}

std::size_t FrameCompositor::lowestChange() const {
    std::size_t low = kNone;
    for (const Change& c : changes_) {
        if (c.area.empty()) continue;
        std::size_t at = c.now != kNone ? c.now : placeOf_[c.then];
        if (at < top_.size()) at = top_[at];
        low = std::min(low, at);
    }
    return low;
}

std::size_t FrameCompositor::chooseCut(const PixelRect& whole) {
    // The second lowest of the recent updates' lowest changes: a drawing
    // that changed once does not move the cut, one that keeps changing does.
    std::size_t first = kNone, second = kNone;
    for (std::size_t low : lows_) {
        if (low < first) {
            second = first;
            first = low;
        } else if (low < second) {
            second = low;
        }
    }
    if (second >= current_.size()) return 0;
    const std::size_t cut = top_[second];
    // Worth a surface only when more than a frame's worth of pictures lies
    // below: one picture over the background draws about as fast as a copy.
    long long below = 0;
    for (std::size_t i = 0; i < cut; ++i)
        if (current_[i].kind == DrawRecord::Kind::PICTURE) below += current_[i].bounds.area();
    return below > whole.area() ? cut : 0;
}

void FrameCompositor::findStillDamage(std::size_t cut, bool whole) {
    stillDamage_.clear();
    if (cut == 0) {
        still_ = SurfacePixels();
        return;
    }
    const std::size_t size = static_cast<std::size_t>(frame_->width()) * frame_->height();
    if (still_.size() != size) {
        still_ = SurfacePixels(size, SurfacePixels::Pages::Own);
        whole = true;
    }
    if (whole) {
        stillDamage_.add({0, 0, frame_->width(), frame_->height()});
        return;
    }
    // What changed below the cut, in either frame, and what crossed it
    // (the cut moved, or drawings moved across it).
    for (const Change& c : changes_)
        if ((c.then != kNone && c.then < cut_) || (c.now != kNone && c.now < cut)) stillDamage_.add(c.area);
    for (std::size_t i = 0; i < current_.size(); ++i) {
        const std::size_t p = matchOf_[i];
        if (p != kNone && (p < cut_) != (i < cut)) {
            stillDamage_.add(previous_[p].bounds);
            stillDamage_.add(current_[i].bounds);
        }
    }
}

}  // namespace platform
